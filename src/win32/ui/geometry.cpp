// Twips to pixels, and the controls placed and sized from the layout table.
#include "ui/geometry.h"

#include <algorithm>

#include "ui/text_measure.h"

namespace tolvanix::win32 {

using window::ControlId;
using window::ControlKind;
using window::ControlLayout;

int Pixels(int twips, UINT dpi) {
    return window::TwipsToPixels(twips, double(dpi));
}

RECT PixelRect(const ControlLayout& c, UINT dpi) {
    int x = c.left;
    int y = c.top;
    if (c.container != ControlId::Window) {
        const ControlLayout& frame = window::MainWindowLayout().Of(c.container);
        x += frame.left;
        y += frame.top;
    }
    if (c.kind == ControlKind::Line) {
        // Its two ends; a line as thick as 15 twips, one pixel at 96 DPI.
        const int thickness = std::max(1, Pixels(15, dpi));
        const int x2 = x + (c.width - c.left);
        const int y2 = y + (c.height - c.top);
        if (c.top == c.height)
            return {Pixels(x, dpi), Pixels(y, dpi), Pixels(x2, dpi), Pixels(y, dpi) + thickness};
        return {Pixels(x, dpi), Pixels(y, dpi), Pixels(x, dpi) + thickness, Pixels(y2, dpi)};
    }
    // Both edges from twips, so that neighbours meet exactly.
    return {Pixels(x, dpi), Pixels(y, dpi), Pixels(x + c.width, dpi), Pixels(y + c.height, dpi)};
}

SIZE OuterSize(int clientHeight, UINT dpi) {
    RECT r{0, 0, Pixels(window::MainWindowLayout().clientWidth, dpi), Pixels(clientHeight, dpi)};
    AdjustWindowRectExForDpi(&r, kMainWindowStyle, FALSE, kMainWindowExStyle, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

void PlaceControl(HWND control, const ControlLayout& c, UINT dpi) {
    RECT r = PixelRect(c, dpi);
    if (c.kind == ControlKind::ComboList) {
        // The height given is the closed box's; the list drops below it.
        const int item = int(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
        const int items = std::max(1, int(SendMessageW(control, CB_GETCOUNT, 0, 0)));
        r.bottom += std::max(item, 1) * items + Pixels(60, dpi);
    }
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.kind == ControlKind::Label) SizeLabelToText(control, c, dpi);
}

void SizeLabelToText(HWND label, const ControlLayout& c, UINT dpi) {
    // A label that sizes itself grows to its text. So does one with a fixed
    // text that this system's font draws wider than the box was made for,
    // as far as the window allows, leftwards when it must.
    if (!c.autoSize && c.caption.empty()) return;
    RECT r = PixelRect(c, dpi);
    const SIZE extent = TextMeasure(label).Extent(WindowText(label));
    const int width = std::max<int>(r.right - r.left, extent.cx + 1);
    const int height = std::max<int>(r.bottom - r.top, extent.cy);
    if (!c.autoSize && c.container == ControlId::Window) {
        const int clientRight =
            Pixels(window::MainWindowLayout().clientWidth, dpi) - Pixels(45, dpi);
        if (r.left + width > clientRight) r.left = std::max(0, clientRight - width);
    }
    SetWindowPos(label, nullptr, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tolvanix::win32
