#include "view/frame_box.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tolvanix::qt {

FrameBox::FrameBox(const QString& caption, QWidget* parent) : QGroupBox(parent) {
    SetCaption(caption);
}

void FrameBox::SetCaption(const QString& caption) {
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame edge;
    edge.initFrom(this);
    edge.lineWidth = 1;
    edge.midLineWidth = 0;
    // The group box has no title of its own: the style draws the edge
    // of an untitled box, close to the top.
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &edge, &painter, this);

    if (caption_.isEmpty()) return;
    const QFontMetrics metrics(font());
    const int padding = 2;
    const QRect caption(metrics.averageCharWidth(), 0,
                        metrics.horizontalAdvance(caption_) + 2 * padding, metrics.height());
    painter.fillRect(caption, palette().brush(QPalette::Window));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

}  // namespace tolvanix::qt
