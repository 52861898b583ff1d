// How the main window's native controls and private messages are named:
// the program and its test driver share this header.
#pragma once

#include <windows.h>

#include "window/controls.h"

namespace tolvanix::win32 {

// Every control's id (GetDlgItem) is derived from the core's ControlId.
inline constexpr int kFirstControlId = 1000;
constexpr int NativeControlId(window::ControlId id) { return kFirstControlId + int(id); }

inline constexpr wchar_t kMainWindowClass[] = L"Tolvanix.MainWindow";

// The tray icon's events, NOTIFYICON_VERSION_4 style: LOWORD(lParam) holds
// the event (WM_LBUTTONDOWN, NIN_BALLOONUSERCLICK, ...).
inline constexpr UINT kTrayMessage = WM_APP + 1;

}  // namespace tolvanix::win32
