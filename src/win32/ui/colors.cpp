// Colours from the layout table and the model, readable on this system.
#include "ui/colors.h"

#include <cstdlib>

namespace tolvanix::win32 {

COLORREF ToColorRef(window::Color color) {
    if (color.kind == window::Color::Kind::System) return GetSysColor(int(color.value));
    return RGB((color.value >> 16) & 0xFF, (color.value >> 8) & 0xFF, color.value & 0xFF);
}

int Brightness(COLORREF c) {
    return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
}

COLORREF TextColor(const window::ControlLayout& c, const window::Control* model, bool edit) {
    if (const auto color = window::TextColorOf(c, model)) return ToColorRef(*color);
    return GetSysColor(edit ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
}

COLORREF BackgroundColor(const window::ControlLayout& c, bool edit) {
    if (!c.backColor) return GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE);
    const COLORREF back = ToColorRef(*c.backColor);
    // A system colour meant for something else (the caption's text) may be
    // as dark as the text on some systems: keep the box readable.
    if (edit && std::abs(Brightness(back) - Brightness(GetSysColor(COLOR_WINDOWTEXT))) < 100)
        return GetSysColor(COLOR_WINDOW);
    return back;
}

HBRUSH BrushCache::Get(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH brush = CreateSolidBrush(color);
    brushes_.emplace(color, brush);
    return brush;
}

void BrushCache::Clear() {
    for (auto& entry : brushes_) DeleteObject(entry.second);
    brushes_.clear();
}

}  // namespace tolvanix::win32
