// The main window's life: made with its controls, placed at its DPI, bound
// to the model, and closed.
#include "ui/main_window.h"

#include <commctrl.h>

#include "ports/text.h"
#include "res/resource.h"
#include "ui/control_ids.h"
#include "ui/geometry.h"

namespace tolvanix::win32 {
namespace {

using window::ControlId;

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

// Sets closed_ before destroying so handlers reached during destruction (OnCommand, tray events,
// WM_SIZE) leave the model alone; the model's close steps are not run from here.
MainWindow::~MainWindow() {
    if (hwnd_) {
        closed_ = true;
        DestroyWindow(hwnd_);
    }
}

// Registers the class, then creates the window with this as its creation parameter, then reads the
// DPI and builds fonts, picture and controls before sizing the window for that DPI.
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
    // Passing this lets Procedure attach the object at WM_NCCREATE, so messages sent while
    // CreateWindowExW runs already reach OnMessage; the size is 0 by 0 because the real size
    // depends on the DPI, known only once the window exists, and the style has no WS_VISIBLE, so
    // it stays hidden.
    hwnd_ = CreateWindowExW(kMainWindowExStyle, kMainWindowClass, caption.c_str(), kMainWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance_, this);
    if (!hwnd_) return nullptr;
    dpi_ = GetDpiForWindow(hwnd_);
    // 96 is the default logical DPI, so twips then convert as at 100% scale.
    if (dpi_ == 0) dpi_ = 96;
    webdings_ = FontSet::Installed(L"Webdings");
    picture_ = std::make_unique<Picture>(instance_, IDR_HOME_PAGE_PICTURE);

    // Every process gets the same number for the same name, and 0 on failure, which OnMessage
    // checks before matching it.
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Also when the program runs elevated, Explorer's restart reaches it.
    ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);

    controls_ = CreateControls(hwnd_, instance_, window::MainWindowLayout(), webdings_);
    // Subclass id 1 is the one AddressBoxProcedure removes at WM_NCDESTROY.
    if (NativeControl* address = Find(ControlId::AddressBox))
        SetWindowSubclass(address->hwnd, &AddressBoxProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    // Seeds the control OnActivate returns the focus to on the first activation.
    if (NativeControl* first = Find(window::MainWindowLayout().firstFocus))
        lastFocus_ = first->hwnd;
    ApplyFonts();
    // The controls take their places in Bind, once their texts are in (a
    // label is as wide as its text): placing them here too would only
    // delay the first frame.
    const SIZE size = OuterSize();
    // Before Bind, form_ is null, so this size comes from the layout's client height.
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return hwnd_;
}

SIZE MainWindow::OuterSize() const {
    // Once bound, the model's client height wins over the layout's fixed one.
    return win32::OuterSize(form_ ? form_->ClientHeight() : window::MainWindowLayout().clientHeight,
                            dpi_);
}

void MainWindow::LayOut() {
    for (NativeControl& n : controls_) PlaceControl(n.hwnd, *n.layout, dpi_);
}

// Fonts come first so LayOut and the list's remeasure work with text drawn at the new DPI; the
// window keeps the suggested position but takes its own size, computed from the layout.
void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    ApplyFonts();
    fonts_.Retain(dpi_);
    LayOut();
    if (NativeControl* list = Find(ControlId::LogList); list && form_) RemeasureList(*list);
    if (toolTip_) SetToolTipWidth(toolTip_, dpi_);
    const SIZE size = OuterSize();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

NativeControl* MainWindow::Find(ControlId id) {
    for (NativeControl& n : controls_)
        if (n.layout->id == id) return &n;
    return nullptr;
}

NativeControl* MainWindow::FindByHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (NativeControl& n : controls_)
        if (n.hwnd == hwnd) return &n;
    return nullptr;
}

// The combo's items go in before ApplyAll, so its CB_SETCURSEL has items to select; LayOut follows
// ApplyAll so labels are placed after taking their texts; the observer is set last.
void MainWindow::Bind(window::WindowModel& form, NotifyIcon& tray, ClipboardText& clipboard) {
    form_ = &form;
    tray_ = &tray;
    clipboard_ = &clipboard;
    if (NativeControl* combo = Find(ControlId::BalloonTimeList)) {
        // The temporary from Widen lives to the end of the full expression, so the pointer stays
        // valid while SendMessageW copies it.
        for (const std::string& item : form.BalloonTimeList.Items())
            SendMessageW(combo->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    }
    ApplyAll();
    LayOut();
    form.SetObserver(this);
}

void MainWindow::Start() {
    // From here WM_SIZE reaches the model and ApplyWindow acts.
    started_ = true;
    ApplyWindow();
    if (IsWindowVisible(hwnd_) && lastFocus_) SetFocus(lastFocus_);
}

void MainWindow::FirstFrameDrawn() {
    // No pointer rests on a control before the window is there to see.
    if (!toolTip_) toolTip_ = AddToolTips(hwnd_, instance_, controls_, dpi_);
}

// closed_ keeps a later Close from running the model's close steps a second time.
void MainWindow::ProgramClosed() {
    // The model has run its close steps already.
    closed_ = true;
    if (hwnd_) DestroyWindow(hwnd_);
}

void MainWindow::Close() {
    // The model's close steps run at most once, however many of WM_CLOSE, WM_ENDSESSION and
    // ProgramClosed arrive.
    if (!closed_) {
        closed_ = true;
        if (form_) form_->RunCloseSteps();  // never refused
    }
    if (hwnd_) DestroyWindow(hwnd_);
}

}  // namespace tolvanix::win32
