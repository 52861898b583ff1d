// The layout table's fonts and colours, as this desktop has them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "window/controls.h"
#include "window/layout.h"

namespace tolvanix::qt {

// The nearest face this machine has to the layout's: the face is asked for
// by name, so fontconfig's metric twins stand in (Liberation Mono for
// Courier New, Liberation Sans for Arial), and a style hint picks a
// monospace or sans face where there is no twin (MS Sans Serif). Webdings is
// never asked for: the captions turn its triangles into Unicode, which the
// window's own face draws.
QFont DesktopFont(const window::Font& font, const window::Font& windowFont);

// An RGB colour, or a classic system colour by the palette role that plays
// its part on this desktop.
QColor DesktopColor(window::Color color, const QPalette& palette);

// What a caption shows: Webdings draws "6" and "5" as triangles.
QString DisplayCaption(const window::ControlLayout& layout, const std::string& caption);

}  // namespace tolvanix::qt
