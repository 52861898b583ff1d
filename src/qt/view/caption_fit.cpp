#include "view/caption_fit.h"

#include <QFont>
#include <QWidget>

namespace tolvanix::qt {

namespace {
constexpr int kNarrowest = QFont::Condensed;  // 75 % of the normal width
constexpr int kStep = 5;
}  // namespace

void FitCaption(QWidget* widget) {
    const QFont normal = widget->font();
    QFont font = normal;
    int previousWidth = -1;
    for (int stretch = QFont::Unstretched; stretch >= kNarrowest; stretch -= kStep) {
        font.setStretch(stretch);
        widget->setFont(font);
        const int wanted = widget->sizeHint().width();
        if (wanted <= widget->width()) return;
        if (wanted == previousWidth) {
            // A narrower caption did not make the control want less room: its
            // width is the style's minimum (a push button's), not the
            // caption's, which keeps its normal width. Each new width is
            // another font to load, so this is also where the search ends.
            widget->setFont(normal);
            return;
        }
        previousWidth = wanted;
    }
}

}  // namespace tolvanix::qt
