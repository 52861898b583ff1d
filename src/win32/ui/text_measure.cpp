// Reads a control's text and measures texts in its font.
#include "ui/text_measure.h"

namespace tolvanix::win32 {

std::wstring WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // One extra character for the terminator that GetWindowTextW writes.
    std::wstring text(std::size_t(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    // A result of 0 gives an empty string; otherwise the terminator is trimmed, along with any
    // room left if the text shrank between the two calls.
    text.resize(std::size_t(got > 0 ? got : 0));
    return text;
}

TextMeasure::TextMeasure(HWND control)
    : control_(control),
      dc_(GetDC(control)),
      oldFont_(
          SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)))) {}

// Puts the DC's original font back before the DC is released.
TextMeasure::~TextMeasure() {
    SelectObject(dc_, oldFont_);
    ReleaseDC(control_, dc_);
}

SIZE TextMeasure::Extent(const std::wstring& text) const {
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc_, text.c_str(), int(text.size()), &extent);
    return extent;
}

}  // namespace tolvanix::win32
