// tolvanix.exe: the window, the tray icon and the clipboard watch on Win32.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "app/program_info.h"
#include "ports/autorun_store.h"
#include "ports/clipboard.h"
#include "ports/desktop_services.h"
#include "ports/profile_store.h"
#include "ports/secret_store.h"
#include "ports/services.h"
#include "ports/settings_location.h"
#include "ports/socket.h"
#include "ports/tray.h"
#include "res/resource.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"
#include "window/window_model.h"

using namespace tolvanix;

namespace {

int RunProgram(HINSTANCE instance) {
    win32::MainWindow view(instance);
    HWND hwnd = view.Create();
    if (!hwnd) {
        MessageBoxW(nullptr, L"The main window could not be created.", L"Tolvanix", MB_ICONERROR);
        return 1;
    }

    HICON trayIcon = nullptr;
    LoadIconMetric(instance, MAKEINTRESOURCEW(IDI_TOLVANIX), LIM_SMALL, &trayIcon);
    win32::NotifyIcon tray(hwnd, win32::kTrayMessage, trayIcon);
    win32::ClipboardText clipboard(hwnd);
    win32::OwnerWindow owner;
    owner.Set(hwnd);
    win32::ShellOpener shell(owner);
    win32::MessageBoxes dialogs(owner);
    win32::SessionMutex instanceLock(win32::kInstanceMutexName);
    win32::AnsiCodec codec;
    win32::PrivateProfileStore profiles(codec);
    win32::RunKeyStore autorun;
    win32::DpapiSecretStore secrets;
    win32::SettingsFolderLocation location;
    win32::WinsockSocket socket;
    win32::TickClock clock;
    win32::WindowTimer timer;
    win32::UserLocale locale;

    const window::DesktopPorts desktop{clipboard, shell,    profiles, autorun,
                                       secrets,   instanceLock, dialogs, location,
                                       win32::CurrentProgramPaths()};
    window::WindowModel form(window::QueryPorts{socket, tray, clock, timer, locale, codec},
                             &desktop);
    view.Bind(form, tray, clipboard);
    // The tray icon is the model's to ask for during start-up, but the
    // shell's answer comes after the window's first frame.
    tray.HoldIcon();
    // Another instance runs: the model has said so; this one ends untouched.
    if (!form.StartUp()) return 0;
    view.Start();

    MSG message;
    bool firstFrameDrawn = false;
    for (;;) {
        // The queue runs dry once the window has painted what it shows.
        if (!firstFrameDrawn && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            firstFrameDrawn = true;
            tray.AddHeldIcon();
            view.FirstFrameDrawn();
            continue;
        }
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
        if (view.TranslateDialogKeys(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    form.SetObserver(nullptr);
    if (trayIcon) DestroyIcon(trayIcon);
    return int(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Shell calls and the picture decoder want COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const int status = RunProgram(instance);
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
