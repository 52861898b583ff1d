// A control's text, and the room the control's font needs to draw a text.
#pragma once

#include <windows.h>

#include <string>

namespace tolvanix::win32 {

// The text a window or control holds now.
std::wstring WindowText(HWND hwnd);

// Measures texts in the font a control draws with, for as long as it lives:
// one device context for any number of texts.
class TextMeasure {
public:
    explicit TextMeasure(HWND control);
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // Width and height of `text` on one line, in pixels.
    SIZE Extent(const std::wstring& text) const;

private:
    HWND control_;
    HDC dc_;
    HGDIOBJ oldFont_;
};

}  // namespace tolvanix::win32
