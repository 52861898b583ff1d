// The layout table's fonts and colours, as this desktop has them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "window/controls.h"
#include "window/layout.h"

namespace tolvanix::qt {

// The nearest face the desktop has: the sans faces (MS Sans Serif, Arial,
// and Webdings, whose triangles the captions turn into Unicode) become the
// desktop's general font, Courier New its fixed-width font.
QFont DesktopFont(const window::Font& font, const window::Font& windowFont);

// An RGB colour, or a classic system colour by the palette role that plays
// its part on this desktop.
QColor DesktopColor(window::Color color, const QPalette& palette);

// What a caption shows: Webdings draws "6" and "5" as triangles.
QString DisplayCaption(const window::ControlLayout& layout, const std::string& caption);

}  // namespace tolvanix::qt
