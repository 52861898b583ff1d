// The main window's keyboard focus: the dialog keys, Enter in the address
// box, and where the focus goes when its control is disabled or the window
// is activated again.
#include "ui/main_window.h"

#include <commctrl.h>

namespace tolvanix::win32 {

bool MainWindow::TranslateDialogKeys(MSG& message) {
    return hwnd_ && IsDialogMessageW(hwnd_, &message);
}

void MainWindow::LendOrReturnFocus(NativeControl& n, bool enabled, bool hadFocus) {
    if (!enabled && hadFocus) {
        // A disabled control cannot keep the keyboard: the next one takes
        // it, and gives it back when the control is enabled again ("Get
        // Size !" during a query) unless the user moved it meanwhile.
        if (HWND next = GetNextDlgTabItem(hwnd_, n.hwnd, FALSE)) {
            SetFocus(next);
            // Passed on again (the address box goes right after the
            // button): it still goes back to the first.
            if (n.hwnd != focusLentTo_) focusLentBy_ = n.hwnd;
            focusLentTo_ = next;
        }
    } else if (enabled && n.hwnd == focusLentBy_) {
        if (GetFocus() == focusLentTo_) SetFocus(n.hwnd);
        focusLentBy_ = focusLentTo_ = nullptr;
    }
}

void MainWindow::OnNextDialogControl(WPARAM wParam, LPARAM lParam) {
    // A multi-line edit hands Tab and Shift+Tab to its parent this
    // way; only dialogs act on it by themselves.
    HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(hwnd_, GetFocus(), wParam != 0);
    if (target) {
        SetFocus(target);
        // As a dialog does: an edit reached by Tab has its text selected.
        if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessageW(target, EM_SETSEL, 0, -1);
    }
}

bool MainWindow::OnActivate(WORD state) {
    if (state == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        return false;
    }
    // Back where it was, or, if that control is disabled now,
    // on the next one that takes it.
    HWND target = lastFocus_;
    if (!target || !IsWindowEnabled(target)) target = GetNextDlgTabItem(hwnd_, target, FALSE);
    if (!target) return false;
    SetFocus(target);
    return true;
}

LRESULT CALLBACK MainWindow::AddressBoxProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<MainWindow*>(data);
    switch (message) {
        case WM_GETDLGCODE: {
            // Enter belongs to the box: the dialog keys would make it IDOK.
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN)
                return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
            break;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                if (self->form_ && !self->closed_) self->form_->AddressEntered();
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r') return 0;  // a single-line edit would beep
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, &AddressBoxProcedure, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace tolvanix::win32
