/*
 * Draws a one-pixel line between two container points inside a widget that covers just their
 * bounding box.
 */
#include "view/line_widget.h"

#include <QPainter>

namespace tolvanix::qt {

LineWidget::LineWidget(QPoint from, QPoint to, QWidget* parent)
    : QWidget(parent), from_(from), to_(to) {
    const QRect bounds = QRect(from, to).normalized();
    setGeometry(bounds.adjusted(0, 0, 1, 1));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void LineWidget::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void LineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(color_, 1));
    const QPoint origin = geometry().topLeft();
    // Subtracting the widget's top-left turns container pixels into this widget's own coordinates.
    painter.drawLine(from_ - origin, to_ - origin);
}

}  // namespace tolvanix::qt
