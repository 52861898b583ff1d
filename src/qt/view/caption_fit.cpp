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
    for (int stretch = QFont::Unstretched; stretch >= kNarrowest; stretch -= kStep) {
        font.setStretch(stretch);
        widget->setFont(font);
        if (widget->sizeHint().width() <= widget->width()) return;
    }
}

}  // namespace tolvanix::qt
