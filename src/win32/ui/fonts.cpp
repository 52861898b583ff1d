/*
 * Makes GDI fonts from the layout's font descriptions and caches each handle by its name, size,
 * weight, underline, character set and DPI, so every Get with the same description shares one
 * handle until Clear or Retain deletes it. Get builds a LOGFONTW from the points and the DPI and
 * puts the TrueType face in place of the bitmap MS Sans Serif. Retain drops the fonts made for
 * other DPIs, and Installed asks GDI whether a family exists.
 */
#include "ui/fonts.h"

#include <cmath>
#include <cwchar>
#include <string_view>

#include "ports/text.h"

namespace tolvanix::win32 {
namespace {

// MS Sans Serif is a bitmap font that scales badly; Microsoft Sans Serif
// is its TrueType twin, with the metrics the layout was made for.
std::wstring FaceOf(const std::string& name) {
    if (name.empty() || name == "MS Sans Serif") return L"Microsoft Sans Serif";
    return Widen(name);
}

void SetFace(LOGFONTW& lf, std::wstring_view face) {
    // At most LF_FACESIZE - 1 characters are copied, so the terminator always fits.
    const std::size_t count = face.size() < LF_FACESIZE ? face.size() : LF_FACESIZE - 1;
    std::wmemcpy(lf.lfFaceName, face.data(), count);
    lf.lfFaceName[count] = L'\0';
}

int CALLBACK FoundFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Returning 0 stops the enumeration at the first match, which is all Installed needs.
    return 0;
}

}  // namespace

HFONT FontSet::Get(const window::Font& requested, UINT dpi) {
    window::Font font = requested;
    if (font.name.empty()) font = window::MainWindowLayout().font;
    const Key key{font.name, font.points, font.bold, font.underline, font.charset, dpi};
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;

    LOGFONTW lf{};
    // A negative height asks for the character height rather than the cell's. Example: 8.25 points
    // at 96 DPI is 8.25 * 96 / 72 = 11, so -11.
    lf.lfHeight = -LONG(std::lround(font.points * dpi / 72.0));
    lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = font.underline ? TRUE : FALSE;
    // The text is Unicode: only a symbol font needs its own character set.
    lf.lfCharSet = font.charset == SYMBOL_CHARSET ? SYMBOL_CHARSET : DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    SetFace(lf, FaceOf(font.name));
    HFONT handle = CreateFontIndirectW(&lf);
    // A failed CreateFontIndirectW is cached as null too; Clear and Retain skip null handles.
    fonts_.emplace(key, handle);
    return handle;
}

void FontSet::Clear() {
    for (auto& entry : fonts_)
        if (entry.second) DeleteObject(entry.second);
    fonts_.clear();
}

void FontSet::Retain(UINT dpi) {
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        // Element 5 of the key is the DPI.
        if (std::get<5>(it->first) == dpi) {
            ++it;
            continue;
        }
        if (it->second) DeleteObject(it->second);
        it = fonts_.erase(it);
    }
}

bool FontSet::Installed(const wchar_t* family) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    SetFace(lf, family);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, FoundFont, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

}  // namespace tolvanix::win32
