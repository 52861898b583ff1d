// The layout's fonts as GDI fonts for one DPI.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "window/layout.h"

namespace tolvanix::win32 {

class FontSet {
public:
    FontSet() = default;
    ~FontSet() { Clear(); }
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The font for `font` at `dpi`; the layout's window font when it names none.
    HFONT Get(const window::Font& font, UINT dpi);
    void Clear();
    // Deletes the fonts made for any other DPI.
    void Retain(UINT dpi);

    // Whether a font of this family is installed.
    static bool Installed(const wchar_t* family);

private:
    using Key = std::tuple<std::string, double, bool, bool, int, UINT>;
    std::map<Key, HFONT> fonts_;
};

}  // namespace tolvanix::win32
