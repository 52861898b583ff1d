// A line control: one pixel wide, between two points of its container.
#pragma once

#include <QColor>
#include <QWidget>

namespace tolvanix::qt {

class LineWidget : public QWidget {
public:
    // `from` and `to` in the container's pixels.
    LineWidget(QPoint from, QPoint to, QWidget* parent);
    void SetColor(const QColor& color);
    QColor Color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from_, to_;
    QColor color_;
};

}  // namespace tolvanix::qt
