#include "view/caption_fit.h"

#include <QFont>
#include <QWidget>

namespace tolvanix::qt {

namespace {
constexpr int kNarrowest = QFont::Condensed;  // 75 % of the normal width
constexpr int kStep = 5;
}  // namespace

void FitCaption(QWidget* widget) {
    QFont font = widget->font();
    int previousWidth = -1;
    for (int stretch = QFont::Unstretched; stretch >= kNarrowest; stretch -= kStep) {
        font.setStretch(stretch);
        widget->setFont(font);
        const int wanted = widget->sizeHint().width();
        if (wanted <= widget->width()) return;
        if (wanted == previousWidth) {
            // A narrower caption no longer makes the control want less room:
            // what it wants is the style's minimum (a push button's), which
            // the caption reached a step before. Narrower is no better, and
            // each new width is another font to load.
            font.setStretch(stretch + kStep);
            widget->setFont(font);
            return;
        }
        previousWidth = wanted;
    }
}

}  // namespace tolvanix::qt
