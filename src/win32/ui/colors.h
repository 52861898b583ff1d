// The layout's and the model's colours as GDI colours and brushes.
#pragma once

#include <windows.h>

#include <map>

#include "window/controls.h"
#include "window/layout.h"

namespace tolvanix::win32 {

// An RGB colour as it is; a system colour as this system has it now.
COLORREF ToColorRef(window::Color color);

// How bright a colour looks, 0 (black) to 255 (white).
int Brightness(COLORREF color);

// The text colour a control draws with: the core's choice, else the usual
// one for an edit (`edit`) or for the other kinds.
COLORREF TextColor(const window::ControlLayout& c, const window::Control* model, bool edit);

// The background a control draws on: the layout's, else the usual one.
COLORREF BackgroundColor(const window::ControlLayout& c, bool edit);

// Solid brushes by colour, made once and kept until the system's colours
// change.
class BrushCache {
public:
    BrushCache() = default;
    ~BrushCache() { Clear(); }
    BrushCache(const BrushCache&) = delete;
    BrushCache& operator=(const BrushCache&) = delete;

    HBRUSH Get(COLORREF color);
    void Clear();

private:
    std::map<COLORREF, HBRUSH> brushes_;
};

}  // namespace tolvanix::win32
