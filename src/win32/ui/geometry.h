// Where the window and its controls go, in pixels at the window's DPI.
#pragma once

#include <windows.h>

#include "window/layout.h"

namespace tolvanix::win32 {

// The main window's frame: a title bar with a minimise box, never resized
// by the user.
inline constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
inline constexpr DWORD kMainWindowExStyle = 0;

// Twips to pixels at `dpi`.
int Pixels(int twips, UINT dpi);

// A control's rectangle in the window's client area; for a line, the thin
// box between its two ends.
RECT PixelRect(const window::ControlLayout& c, UINT dpi);

// The window's size with its frame, for a client area of the layout's width
// and `clientHeight` twips.
SIZE OuterSize(int clientHeight, UINT dpi);

// Puts a control where the layout says; a combo box with room for its
// list, a label with room for its text.
void PlaceControl(HWND control, const window::ControlLayout& c, UINT dpi);

// A label that sizes itself, or holds a fixed text, grows to fit the text
// it shows now.
void SizeLabelToText(HWND label, const window::ControlLayout& c, UINT dpi);

}  // namespace tolvanix::win32
