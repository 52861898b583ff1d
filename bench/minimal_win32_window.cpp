// The smallest Win32 window: the start-up floor for the Windows program.
#include <windows.h>

// Only WM_DESTROY is handled. It posts WM_QUIT so that the loop in WinMain ends, and every other
// message gets the default handling.
static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSW type = {};
    type.lpfnWndProc = Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursor(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = L"TolvanixFloor";
    RegisterClassW(&type);
    HWND window = CreateWindowW(L"TolvanixFloor", L"Tolvanix floor",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                CW_USEDEFAULT, CW_USEDEFAULT, 537, 437, nullptr, nullptr, instance,
                                nullptr);
    ShowWindow(window, show);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on failure, so "> 0" ends the loop in both cases
    // rather than spinning on an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
