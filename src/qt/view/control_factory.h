// Native widgets from the rows of the layout table.
#pragma once

#include <QRect>
#include <QWidget>

#include "window/layout.h"

namespace tolvanix::qt {

// Twips to this screen's pixels: 1440 twips to the logical inch.
class TwipScale {
public:
    explicit TwipScale(double dotsPerInch) : dpi_(dotsPerInch) {}
    int operator()(int twips) const { return window::TwipsToPixels(twips, dpi_); }
    QRect Rect(const window::ControlLayout& c) const {
        return {(*this)(c.left), (*this)(c.top), (*this)(c.width), (*this)(c.height)};
    }
    double DotsPerInch() const { return dpi_; }

private:
    double dpi_;
};

// The widget for one control, placed in `container` with the row's
// position, size, font, colours, caption and fixed properties; nullptr for
// a control that is not shown (the socket).
QWidget* CreateControl(const window::ControlLayout& control, const window::WindowLayout& form,
                       const TwipScale& scale, QWidget* container);

}  // namespace tolvanix::qt
