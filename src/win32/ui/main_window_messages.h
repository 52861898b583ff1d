// The main window's message to itself and its timer, shared by the files
// that define its members.
#pragma once

#include <windows.h>

namespace tolvanix::win32 {

// Posted to itself, so the window follows the model once the model's
// handler has run to its end, not in the middle of it.
inline constexpr UINT kUpdateWindowMessage = WM_APP + 2;
inline constexpr UINT_PTR kClipboardRetryTimer = 1;

}  // namespace tolvanix::win32
