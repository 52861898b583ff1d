// The window's native controls, made from the rows of the layout table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "window/layout.h"

namespace tolvanix::win32 {

// A control of the layout and the native window that shows it.
struct NativeControl {
    const window::ControlLayout* layout;
    HWND hwnd;
};

// Every shown control of `layout` as a child of `parent`, with its class,
// style, caption and fixed properties, at no size yet. Z order is focus
// order: the focusable controls by their tab index, then labels, lines and
// the picture, the frames last.
std::vector<NativeControl> CreateControls(HWND parent, HINSTANCE instance,
                                          const window::WindowLayout& layout, bool webdings);

// What a caption shows: without Webdings, the expand button's "6" and "5"
// become the triangles they stand for.
std::wstring DisplayCaption(const window::ControlLayout& c, const std::string& text, bool webdings);

// The font a control draws with: the layout's, unless that needs Webdings
// and this system lacks it.
window::Font ControlFont(const window::ControlLayout& c, bool webdings);

// A tool tip for each control whose layout has one; null when none has.
HWND AddToolTips(HWND parent, HINSTANCE instance, const std::vector<NativeControl>& controls,
                 UINT dpi);
// The tool tips' line width at `dpi`.
void SetToolTipWidth(HWND toolTip, UINT dpi);

}  // namespace tolvanix::win32
