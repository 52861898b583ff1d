#include "ui/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

#include "ports/clipboard.h"
#include "ports/text.h"
#include "ports/tray.h"
#include "res/resource.h"
#include "ui/control_ids.h"

namespace tolvanix::win32 {
namespace {

using window::ControlId;
using window::ControlKind;
using window::ControlLayout;

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = 0;

// Posted to itself, so the window follows the model once the model's
// handler has run to its end, not in the middle of it.
constexpr UINT kUpdateWindowMessage = WM_APP + 2;
constexpr UINT_PTR kClipboardRetryTimer = 1;
constexpr UINT kClipboardRetryMs = 100;
constexpr int kClipboardRetries = 5;

const window::Font kTriangleFont{"MS Sans Serif", 11.25, true, false, 0};

COLORREF ToColorRef(window::Color color) {
    if (color.kind == window::Color::Kind::System) return GetSysColor(int(color.value));
    return RGB((color.value >> 16) & 0xFF, (color.value >> 8) & 0xFF, color.value & 0xFF);
}

int Brightness(COLORREF c) {
    return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
}

std::wstring WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(std::size_t(got > 0 ? got : 0));
    return text;
}

// Edit controls break lines at CR LF only.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

bool IsFocusable(const ControlLayout& c) { return c.tabIndex >= 0; }

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

MainWindow::~MainWindow() {
    if (hwnd_) {
        closed_ = true;
        DestroyWindow(hwnd_);
    }
    for (auto& entry : brushes_) DeleteObject(entry.second);
}

HWND MainWindow::Create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = instance_;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TOLVANIX), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TOLVANIX),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExW(&wc);

    const std::wstring caption = Widen(window::MainWindowLayout().caption);
    hwnd_ = CreateWindowExW(kWindowExStyle, kMainWindowClass, caption.c_str(), kWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance_, this);
    if (!hwnd_) return nullptr;
    dpi_ = GetDpiForWindow(hwnd_);
    if (dpi_ == 0) dpi_ = 96;
    webdings_ = FontSet::Installed(L"Webdings");
    picture_ = std::make_unique<Picture>(instance_, IDR_IMAGE1);

    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Also when the program runs elevated, Explorer's restart reaches it.
    ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);

    CreateControls();
    AddToolTips();
    ApplyFonts();
    LayOut();
    const SIZE size = OuterSize();
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return hwnd_;
}

void MainWindow::CreateControls() {
    const auto& layout = window::MainWindowLayout();
    // The dialog manager moves the focus in Z order, and siblings that
    // overlap paint in it: focusable controls first, by their tab order;
    // then labels, lines and the picture; the frames at the bottom, so
    // that what lies on them (Check4, chkUseProxy) stays in view.
    std::vector<const ControlLayout*> order;
    for (const auto& c : layout.controls)
        if (IsFocusable(c)) order.push_back(&c);
    std::sort(order.begin(), order.end(),
              [](const ControlLayout* a, const ControlLayout* b) { return a->tabIndex < b->tabIndex; });
    for (const auto& c : layout.controls)
        if (!IsFocusable(c) && c.kind != ControlKind::Frame && c.kind != ControlKind::Socket)
            order.push_back(&c);
    for (const auto& c : layout.controls)
        if (c.kind == ControlKind::Frame) order.push_back(&c);

    HWND previous = HWND_TOP;
    for (const ControlLayout* c : order) {
        const wchar_t* className = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        std::wstring text = Widen(c->caption);
        if (IsFocusable(*c)) style |= WS_TABSTOP | WS_GROUP;
        switch (c->kind) {
            case ControlKind::CheckBox:
                className = L"BUTTON";
                style |= BS_3STATE;  // value 2 shows greyed
                break;
            case ControlKind::Frame:
                className = L"BUTTON";
                style |= BS_GROUPBOX;
                break;
            case ControlKind::Button:
                className = L"BUTTON";
                style |= BS_PUSHBUTTON;
                if (c->id == ControlId::Command2) text = Command2Caption(c->caption);
                break;
            case ControlKind::TextBox:
                className = L"EDIT";
                exStyle |= WS_EX_CLIENTEDGE;
                style |= ES_AUTOHSCROLL;
                if (c->alignment == window::Alignment::Center) style |= ES_CENTER;
                if (c->alignment == window::Alignment::Right) style |= ES_RIGHT;
                if (c->password) style |= ES_PASSWORD;
                if (c->multiLine) style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
                if (c->scrollBars) style |= WS_HSCROLL | WS_VSCROLL;
                if (c->locked) style |= ES_READONLY;
                break;
            case ControlKind::Label:
                // One line; a text too long for the box ends in "...".
                style |= SS_NOPREFIX | SS_ENDELLIPSIS;
                if (c->alignment == window::Alignment::Right) style |= SS_RIGHT;
                if (c->alignment == window::Alignment::Center) style |= SS_CENTER;
                if (c->pointer != window::Pointer::Default) style |= SS_NOTIFY;
                break;
            case ControlKind::Picture:
                style |= SS_OWNERDRAW | SS_NOTIFY;
                text.clear();
                break;
            case ControlKind::Line:
                text.clear();
                break;
            case ControlKind::ComboList:
                className = L"COMBOBOX";
                style |= CBS_DROPDOWNLIST | WS_VSCROLL;
                break;
            case ControlKind::ListBox:
                className = L"LISTBOX";
                exStyle |= WS_EX_CLIENTEDGE;
                style |= LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL;
                break;
            case ControlKind::Socket:
                continue;
        }
        if (!c->enabled) style |= WS_DISABLED;
        HWND hwnd = CreateWindowExW(exStyle, className, text.c_str(), style, 0, 0, 0, 0, hwnd_,
                                    reinterpret_cast<HMENU>(INT_PTR(NativeControlId(c->id))),
                                    instance_, nullptr);
        if (!hwnd) continue;
        SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
        if (c->kind == ControlKind::TextBox) {
            SendMessageW(hwnd, EM_SETLIMITTEXT, WPARAM(c->maxLength), 0);  // 0: no limit
            if (c->password) SendMessageW(hwnd, EM_SETPASSWORDCHAR, L'*', 0);
        }
        controls_.push_back({c, hwnd});
    }
    if (Native* first = Find(window::MainWindowLayout().firstFocus)) lastFocus_ = first->hwnd;
}

void MainWindow::AddToolTips() {
    for (const Native& n : controls_) {
        if (n.layout->toolTip.empty()) continue;
        if (!toolTip_) {
            toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                       instance_, nullptr);
            if (!toolTip_) return;
        }
        std::wstring text = Widen(n.layout->toolTip);
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = hwnd_;
        info.uId = reinterpret_cast<UINT_PTR>(n.hwnd);
        info.lpszText = text.data();
        SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    if (toolTip_) SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(360, int(dpi_), 96));
}

int MainWindow::Pixels(int twips) const { return window::TwipsToPixels(twips, double(dpi_)); }

RECT MainWindow::PixelRect(const ControlLayout& c) const {
    int x = c.left;
    int y = c.top;
    if (c.container != ControlId::Form1) {
        const ControlLayout& frame = window::MainWindowLayout().Of(c.container);
        x += frame.left;
        y += frame.top;
    }
    if (c.kind == ControlKind::Line) {
        // Its two ends; a line as thick as 15 twips, one pixel at 96 DPI.
        const int thickness = std::max(1, Pixels(15));
        const int x2 = x + (c.width - c.left);
        const int y2 = y + (c.height - c.top);
        if (c.top == c.height) return {Pixels(x), Pixels(y), Pixels(x2), Pixels(y) + thickness};
        return {Pixels(x), Pixels(y), Pixels(x) + thickness, Pixels(y2)};
    }
    // Both edges from twips, so that neighbours meet exactly.
    return {Pixels(x), Pixels(y), Pixels(x + c.width), Pixels(y + c.height)};
}

SIZE MainWindow::OuterSize() const {
    const auto& layout = window::MainWindowLayout();
    RECT r{0, 0, Pixels(layout.clientWidth),
           Pixels(form_ ? form_->ClientHeight() : layout.clientHeight)};
    AdjustWindowRectExForDpi(&r, kWindowStyle, FALSE, kWindowExStyle, dpi_);
    return {r.right - r.left, r.bottom - r.top};
}

void MainWindow::LayOut() {
    for (Native& n : controls_) {
        RECT r = PixelRect(*n.layout);
        if (n.layout->kind == ControlKind::ComboList) {
            // The height given is the closed box's; the list drops below it.
            const int item = int(SendMessageW(n.hwnd, CB_GETITEMHEIGHT, 0, 0));
            const int items = std::max(1, int(SendMessageW(n.hwnd, CB_GETCOUNT, 0, 0)));
            r.bottom += std::max(item, 1) * items + Pixels(60);
        }
        SetWindowPos(n.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (n.layout->kind == ControlKind::Label) SizeLabelToText(n);
    }
}

void MainWindow::SizeLabelToText(Native& n) {
    // A label that sizes itself grows to its text. So does one with a fixed
    // text that this system's font draws wider than the box was made for,
    // as far as the window allows, leftwards when it must.
    const ControlLayout& c = *n.layout;
    if (!c.autoSize && c.caption.empty()) return;
    RECT r = PixelRect(c);
    const std::wstring text = WindowText(n.hwnd);
    HDC dc = GetDC(n.hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(n.hwnd, WM_GETFONT, 0, 0)));
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(n.hwnd, dc);
    const int width = std::max<int>(r.right - r.left, extent.cx + 1);
    const int height = std::max<int>(r.bottom - r.top, extent.cy);
    if (!c.autoSize && c.container == ControlId::Form1) {
        const int clientRight = Pixels(window::MainWindowLayout().clientWidth) - Pixels(45);
        if (r.left + width > clientRight) r.left = std::max(0, clientRight - width);
    }
    SetWindowPos(n.hwnd, nullptr, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::ApplyFonts() {
    for (Native& n : controls_) {
        window::Font font = n.layout->font;
        if (n.layout->id == ControlId::Command2 && !webdings_) font = kTriangleFont;
        SendMessageW(n.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Get(font, dpi_)), TRUE);
    }
}

std::wstring MainWindow::Command2Caption(const std::string& modelText) const {
    if (webdings_) return Widen(modelText);
    // Without Webdings, the triangles its "6" and "5" stand for.
    if (modelText == "5") return L"\u25B2";
    if (modelText == "6") return L"\u25BC";
    return Widen(modelText);
}

MainWindow::Native* MainWindow::Find(ControlId id) {
    for (Native& n : controls_)
        if (n.layout->id == id) return &n;
    return nullptr;
}

MainWindow::Native* MainWindow::FindByHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (Native& n : controls_)
        if (n.hwnd == hwnd) return &n;
    return nullptr;
}

void MainWindow::Bind(window::Form1& form, NotifyIcon& tray, ClipboardText& clipboard) {
    form_ = &form;
    tray_ = &tray;
    clipboard_ = &clipboard;
    if (Native* combo = Find(ControlId::Combo1)) {
        for (const std::string& item : form.Combo1.Items())
            SendMessageW(combo->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    }
    ApplyAll();
    LayOut();
    form.SetObserver(this);
}

void MainWindow::ApplyAll() {
    for (Native& n : controls_) Apply(n);
}

bool MainWindow::ContainerEnabled(const ControlLayout& c) const {
    if (c.container == ControlId::Form1 || !form_) return true;
    if (window::Control* frame = form_->Find(c.container)) return frame->Enabled();
    return window::MainWindowLayout().Of(c.container).enabled;
}

void MainWindow::ApplyEnabled(Native& n) {
    window::Control* model = form_ ? form_->Find(n.layout->id) : nullptr;
    const bool own = model ? model->Enabled() : n.layout->enabled;
    const bool enabled = own && ContainerEnabled(*n.layout);
    if (bool(IsWindowEnabled(n.hwnd)) == enabled) return;
    const bool hadFocus = GetFocus() == n.hwnd;
    EnableWindow(n.hwnd, enabled);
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

void MainWindow::ApplyText(Native& n, const std::string& text) {
    std::wstring wide = Widen(text);
    if (n.layout->id == ControlId::Command2) wide = Command2Caption(text);
    if (n.layout->multiLine) wide = WithCrLf(wide);
    // Set only what differs: the edit would otherwise report a change that
    // came from the model as the user's.
    if (WindowText(n.hwnd) == wide) return;
    SetWindowTextW(n.hwnd, wide.c_str());
    if (n.layout->kind == ControlKind::Label) SizeLabelToText(n);
}

void MainWindow::ApplyList(Native& n) {
    SendMessageW(n.hwnd, WM_SETREDRAW, FALSE, 0);
    SendMessageW(n.hwnd, LB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(n.hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(n.hwnd, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (const std::string& item : form_->List1.Items()) {
        const std::wstring wide = Widen(item);
        SendMessageW(n.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        SIZE extent{0, 0};
        GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &extent);
        widest = std::max(widest, extent.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(n.hwnd, dc);
    SendMessageW(n.hwnd, LB_SETHORIZONTALEXTENT, WPARAM(widest + Pixels(90)), 0);
    SendMessageW(n.hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(n.hwnd, nullptr, TRUE);
}

void MainWindow::Apply(Native& n) {
    if (!form_) return;
    const ControlId id = n.layout->id;
    window::Control* model = form_->Find(id);
    ApplyEnabled(n);
    if (!model) return;
    if (bool(GetWindowLongW(n.hwnd, GWL_STYLE) & WS_VISIBLE) != model->Visible())
        ShowWindow(n.hwnd, model->Visible() ? SW_SHOWNA : SW_HIDE);
    switch (n.layout->kind) {
        case ControlKind::CheckBox: {
            const int value = static_cast<window::CheckBox*>(model)->Value();
            const WPARAM state = value == 1 ? BST_CHECKED : value == 2 ? BST_INDETERMINATE : BST_UNCHECKED;
            SendMessageW(n.hwnd, BM_SETCHECK, state, 0);
            break;
        }
        case ControlKind::ListBox:
            ApplyList(n);
            break;
        case ControlKind::ComboList:
            SendMessageW(n.hwnd, CB_SETCURSEL, WPARAM(form_->Combo1.ListIndex()), 0);
            break;
        case ControlKind::Frame:
            // What the frame holds follows it.
            for (Native& inner : controls_)
                if (inner.layout->container == id) ApplyEnabled(inner);
            ApplyText(n, model->Text().empty() ? n.layout->caption : model->Text());
            break;
        default:
            ApplyText(n, model->Text());
            break;
    }
    // A label's colour is asked for at painting time.
    if (n.layout->kind == ControlKind::Label) InvalidateRect(n.hwnd, nullptr, TRUE);
}

void MainWindow::ControlChanged(ControlId id) {
    if (id == ControlId::Form1) {
        ScheduleWindowUpdate();
        return;
    }
    if (Native* n = Find(id)) Apply(*n);
}

void MainWindow::ScheduleWindowUpdate() {
    if (windowUpdatePending_ || !hwnd_) return;
    windowUpdatePending_ = PostMessageW(hwnd_, kUpdateWindowMessage, 0, 0) != FALSE;
}

void MainWindow::FocusRequested() {
    focusPending_ = true;
    ScheduleWindowUpdate();
}

void MainWindow::Start() {
    started_ = true;
    ApplyWindow();
    if (IsWindowVisible(hwnd_) && lastFocus_) SetFocus(lastFocus_);
}

void MainWindow::ApplyWindow() {
    windowUpdatePending_ = false;
    if (!started_ || closed_ || !form_) return;

    const SIZE size = OuterSize();
    RECT now{};
    GetWindowRect(hwnd_, &now);
    if (!IsIconic(hwnd_) && (now.right - now.left != size.cx || now.bottom - now.top != size.cy))
        SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    if (!form_->Visible()) {
        if (IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);  // and off the taskbar
    } else if (form_->State() == window::WindowState::Minimized) {
        if (!IsIconic(hwnd_) || !IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOWMINNOACTIVE);
    } else if (IsIconic(hwnd_)) {
        ShowWindow(hwnd_, SW_RESTORE);
    } else if (!IsWindowVisible(hwnd_)) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
    }

    if (focusPending_) {
        focusPending_ = false;
        if (IsWindowVisible(hwnd_)) {
            SetForegroundWindow(hwnd_);
            if (lastFocus_ && IsWindowEnabled(lastFocus_)) SetFocus(lastFocus_);
        }
    }
}

bool MainWindow::TranslateDialogKeys(MSG& message) {
    return hwnd_ && IsDialogMessageW(hwnd_, &message);
}

void MainWindow::Unloaded() {
    // The model has run its close steps already.
    closed_ = true;
    if (hwnd_) DestroyWindow(hwnd_);
}

void MainWindow::Close() {
    if (!closed_) {
        closed_ = true;
        if (form_) form_->Form_QueryUnload();  // never refused
    }
    if (hwnd_) DestroyWindow(hwnd_);
}

void MainWindow::OnCommand(int id, int code, HWND control) {
    Native* n = FindByHandle(control);
    if (!n || !form_ || closed_ || id != NativeControlId(n->layout->id)) return;
    switch (n->layout->kind) {
        case ControlKind::Button:
            if (code != BN_CLICKED) return;
            if (n->layout->id == ControlId::Command1) form_->Command1_Click();
            if (n->layout->id == ControlId::Command2) form_->Command2_Click();
            return;
        case ControlKind::CheckBox:
            if (code != BN_CLICKED) return;
            if (auto* box = static_cast<window::CheckBox*>(form_->Find(n->layout->id))) {
                // A click checks an unchecked box and clears any other.
                box->SetValue(box->Value() == 0 ? 1 : 0);
                Apply(*n);  // shows the model's value, whatever it made of the click
            }
            return;
        case ControlKind::TextBox:
            if (code != EN_CHANGE || n->layout->locked) return;
            if (window::Control* model = form_->Find(n->layout->id)) {
                const std::string text = Narrow(WindowText(control));
                if (text != model->Text()) model->SetText(text);
            }
            return;
        case ControlKind::ComboList:
            if (code == CBN_SELCHANGE) {
                const LRESULT index = SendMessageW(control, CB_GETCURSEL, 0, 0);
                const auto& items = form_->Combo1.Items();
                if (index >= 0 && std::size_t(index) < items.size())
                    form_->Combo1.Select(items[std::size_t(index)]);
            }
            return;
        case ControlKind::Label:
        case ControlKind::Picture:
            if (code != STN_CLICKED) return;
            if (n->layout->id == ControlId::Label5) form_->Label5_Click();
            if (n->layout->id == ControlId::Image1) form_->Image1_Click();
            return;
        default:
            return;
    }
}

// The shell's numbers are the core's.
static_assert(NIN_BALLOONTIMEOUT == tray_event::kBalloonTimedOut);
static_assert(NIN_BALLOONUSERCLICK == tray_event::kBalloonClicked);
static_assert(WM_LBUTTONDOWN == tray_event::kLeftButtonDown);
static_assert(WM_RBUTTONDOWN == tray_event::kRightButtonDown);

void MainWindow::OnTrayEvent(UINT event) {
    if (!form_ || closed_) return;
    switch (event) {
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONUSERCLICK:
            form_->oTrayIcon_BalloonClick(int(event));
            return;
        case NIN_KEYSELECT:  // Enter or Space on the icon: as a left click
        case WM_LBUTTONDOWN:
            form_->oTrayIcon_TrayMouseEvent(WM_LBUTTONDOWN);
            return;
        case WM_RBUTTONDOWN:
            // One question at a time, however often the icon is clicked.
            if (askingToClose_) return;
            askingToClose_ = true;
            form_->oTrayIcon_TrayMouseEvent(WM_RBUTTONDOWN);
            askingToClose_ = false;
            return;
        default:
            return;
    }
}

void MainWindow::OnClipboardUpdate() {
    if (!form_ || closed_) return;
    form_->ClipboardChanged();
    // Another program may still hold the clipboard open for a moment.
    if (clipboard_ && clipboard_->WasBusy() && clipboardRetries_ < kClipboardRetries) {
        ++clipboardRetries_;
        SetTimer(hwnd_, kClipboardRetryTimer, kClipboardRetryMs, nullptr);
    }
}

HBRUSH MainWindow::Brush(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH brush = CreateSolidBrush(color);
    brushes_.emplace(color, brush);
    return brush;
}

LRESULT MainWindow::OnControlColor(HDC dc, HWND control, bool edit) {
    Native* n = FindByHandle(control);
    if (!n) return DefWindowProcW(hwnd_, edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                  reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const ControlLayout& c = *n->layout;
    if (c.kind == ControlKind::Line) return reinterpret_cast<LRESULT>(Brush(ToColorRef(*c.foreColor)));

    COLORREF back = GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE);
    if (c.backColor) {
        back = ToColorRef(*c.backColor);
        // A system colour meant for something else (the caption's text)
        // may be as dark as the text on some systems: keep the box readable.
        if (edit && std::abs(Brightness(back) - Brightness(GetSysColor(COLOR_WINDOWTEXT))) < 100)
            back = GetSysColor(COLOR_WINDOW);
    }
    window::Control* model = form_ ? form_->Find(c.id) : nullptr;
    const window::Color normal = window::Color::System(window::system_color::ButtonText);
    if (model && model->ForeColor() != normal)
        SetTextColor(dc, ToColorRef(model->ForeColor()));
    else if (c.foreColor)
        SetTextColor(dc, ToColorRef(*c.foreColor));
    else
        SetTextColor(dc, GetSysColor(edit ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, back);
    return reinterpret_cast<LRESULT>(Brush(back));
}

LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT result = self->OnMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (lParam) OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;

        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: {
            HWND control = reinterpret_cast<HWND>(lParam);
            Native* n = FindByHandle(control);
            // Read-only and disabled edits ask as statics, yet draw as edits.
            const bool edit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ||
                              (n && n->layout->kind == ControlKind::TextBox);
            if (message == WM_CTLCOLORLISTBOX && !n) break;
            return OnControlColor(reinterpret_cast<HDC>(wParam), control, edit);
        }

        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == UINT(NativeControlId(ControlId::Image1)) && picture_) {
                FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
                picture_->Draw(item->hDC, item->rcItem);
                return TRUE;
            }
            break;
        }

        case WM_SETCURSOR: {
            Native* n = FindByHandle(reinterpret_cast<HWND>(wParam));
            if (n && n->layout->pointer == window::Pointer::ArrowQuestion && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_HELP));
                return TRUE;
            }
            break;
        }

        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
            } else {
                // Back where it was, or, if that control is disabled now,
                // on the next one that takes it.
                HWND target = lastFocus_;
                if (!target || !IsWindowEnabled(target))
                    target = GetNextDlgTabItem(hwnd_, target, FALSE);
                if (target) {
                    SetFocus(target);
                    return 0;
                }
            }
            break;

        case WM_SIZE:
            if (form_ && started_ && !closed_) {
                if (wParam == SIZE_MINIMIZED)
                    form_->SetState(window::WindowState::Minimized);
                else if (wParam == SIZE_RESTORED)
                    form_->SetState(window::WindowState::Normal);
                form_->Form_Resize();
            }
            return 0;

        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            ApplyFonts();
            fonts_.Retain(dpi_);
            LayOut();
            if (Native* list = Find(ControlId::List1); list && form_) ApplyList(*list);
            if (toolTip_) SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(360, int(dpi_), 96));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            const SIZE size = OuterSize();
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;
        }

        case WM_SYSCOLORCHANGE:
            for (const Native& n : controls_) SendMessageW(n.hwnd, WM_SYSCOLORCHANGE, wParam, lParam);
            for (auto& entry : brushes_) DeleteObject(entry.second);
            brushes_.clear();
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;

        case WM_CLIPBOARDUPDATE:
            clipboardRetries_ = 0;
            OnClipboardUpdate();
            return 0;

        case WM_TIMER:
            if (wParam == kClipboardRetryTimer) {
                KillTimer(hwnd_, kClipboardRetryTimer);
                OnClipboardUpdate();
                return 0;
            }
            break;

        case kTrayMessage:
            OnTrayEvent(LOWORD(lParam));
            return 0;

        case kUpdateWindowMessage:
            ApplyWindow();
            return 0;

        case WM_CLOSE:
            Close();
            return 0;

        case WM_QUERYENDSESSION:
            return TRUE;  // closing is never refused

        case WM_ENDSESSION:
            if (wParam) Close();  // the session ends: now or never
            return 0;

        case WM_DESTROY:
            closed_ = true;
            KillTimer(hwnd_, kClipboardRetryTimer);
            PostQuitMessage(0);
            return 0;

        default:
            if (message == taskbarCreated_ && taskbarCreated_ != 0) {
                if (tray_) tray_->TaskbarCreated();
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace tolvanix::win32
