// The main window's controls showing the model: enabled, shown, their
// texts, check marks and the log list, and the fonts and colours they draw
// with.
#include "ui/main_window.h"

#include <algorithm>

#include "ports/text.h"
#include "ui/geometry.h"
#include "ui/text_measure.h"

namespace tolvanix::win32 {
namespace {

using window::ControlId;
using window::ControlKind;
using window::ControlLayout;

// Edit controls break lines at CR LF only.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone LF gains a CR, one already after a CR does not: "a\nb" becomes "a\r\nb", while
        // "a\r\nb" stays as it is.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

}  // namespace

void MainWindow::ApplyFonts() {
    for (NativeControl& n : controls_) {
        const window::Font font = ControlFont(*n.layout, webdings_);
        // The font handle is taken from fonts_ for this DPI; TRUE has each control redraw with it
        // at once.
        SendMessageW(n.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Get(font, dpi_)), TRUE);
    }
}

void MainWindow::ControlChanged(ControlId id) {
    // Window changes are posted and applied later, and repeated changes before then share one
    // posted message; other controls follow the model at once.
    if (id == ControlId::Window) {
        ScheduleWindowUpdate();
        return;
    }
    if (NativeControl* n = Find(id)) Apply(*n);
}

void MainWindow::ApplyAll() {
    for (NativeControl& n : controls_) Apply(n);
}

void MainWindow::Apply(NativeControl& n) {
    if (!form_) return;
    const ControlId id = n.layout->id;
    window::Control* model = form_->Find(id);
    // Runs even when the model has no such control, falling back on the layout's enabled flag.
    ApplyEnabled(n);
    if (!model) return;
    // Compares the style bit with the model and calls ShowWindow only on a change; SW_SHOWNA shows
    // without activating.
    if (bool(GetWindowLongW(n.hwnd, GWL_STYLE) & WS_VISIBLE) != model->Visible())
        ShowWindow(n.hwnd, model->Visible() ? SW_SHOWNA : SW_HIDE);
    switch (n.layout->kind) {
        case ControlKind::CheckBox:
            if (const window::CheckBox* box = form_->FindCheckBox(id)) {
                const int value = box->Value();
                // 1 is checked, 2 is indeterminate, and any other value (0, say) is unchecked.
                const WPARAM state = value == 1   ? BST_CHECKED
                                     : value == 2 ? BST_INDETERMINATE
                                                  : BST_UNCHECKED;
                SendMessageW(n.hwnd, BM_SETCHECK, state, 0);
            }
            break;
        case ControlKind::ListBox:
            ApplyList(n);
            break;
        case ControlKind::ComboList:
            // Combo boxes treat a -1 index as no selection, so a ListIndex of -1 clears the box.
            SendMessageW(n.hwnd, CB_SETCURSEL, WPARAM(form_->BalloonTimeList.ListIndex()), 0);
            break;
        case ControlKind::Frame:
            // What the frame holds follows it.
            for (NativeControl& inner : controls_)
                if (inner.layout->container == id) ApplyEnabled(inner);
            // A frame with an empty model text keeps its layout caption.
            ApplyText(n, model->Text().empty() ? n.layout->caption : model->Text());
            break;
        default:
            ApplyText(n, model->Text());
            break;
    }
    // A label's colour is asked for at painting time.
    if (n.layout->kind == ControlKind::Label) InvalidateRect(n.hwnd, nullptr, TRUE);
}

// Looks at the direct container only: top-level controls, and every control before Bind, count as
// enabled; otherwise the frame's model state decides, or its layout flag when the model has no
// such frame.
bool MainWindow::ContainerEnabled(const ControlLayout& c) const {
    if (c.container == ControlId::Window || !form_) return true;
    if (window::Control* frame = form_->Find(c.container)) return frame->Enabled();
    return window::MainWindowLayout().Of(c.container).enabled;
}

void MainWindow::ApplyEnabled(NativeControl& n) {
    window::Control* model = form_ ? form_->Find(n.layout->id) : nullptr;
    const bool own = model ? model->Enabled() : n.layout->enabled;
    const bool enabled = own && ContainerEnabled(*n.layout);
    // Returns when nothing changes, so LendOrReturnFocus runs only on a real enable or disable.
    if (bool(IsWindowEnabled(n.hwnd)) == enabled) return;
    // Read before EnableWindow, since disabling the control takes the focus off it.
    const bool hadFocus = GetFocus() == n.hwnd;
    EnableWindow(n.hwnd, enabled);
    LendOrReturnFocus(n, enabled, hadFocus);
}

void MainWindow::ApplyText(NativeControl& n, const std::string& text) {
    std::wstring wide = DisplayCaption(*n.layout, text, webdings_);
    if (n.layout->multiLine) wide = WithCrLf(wide);
    // Set only what differs: the edit would otherwise report a change that
    // came from the model as the user's.
    if (WindowText(n.hwnd) == wide) return;
    SetWindowTextW(n.hwnd, wide.c_str());
    // Only after a real change, so a label is resized only when its text differs.
    if (n.layout->kind == ControlKind::Label) SizeLabelToText(n.hwnd, *n.layout, dpi_);
}

void MainWindow::ApplyList(NativeControl& n) {
    // Only the new lines: a server that drips its answer adds a line per
    // arrival, and redrawing the whole list for each would cost the square.
    const window::ListBoxUpdate update = logView_.CatchUp(form_->LogList);
    // Redraw is off while lines go in and out, and the list is repainted once at the end.
    SendMessageW(n.hwnd, WM_SETREDRAW, FALSE, 0);
    if (update.clear) {
        SendMessageW(n.hwnd, LB_RESETCONTENT, 0, 0);
        logWidest_ = 0;
    }
    {
        const TextMeasure measure(n.hwnd);
        // Each line goes in at index 0, so later lines land above earlier ones: with onTop holding
        // A then B, B ends up first, A second, then the older lines.
        for (const std::string* line : update.onTop) {
            const std::wstring wide = Widen(*line);
            SendMessageW(n.hwnd, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            logWidest_ = std::max(logWidest_, measure.Extent(wide).cx);
        }
    }
    // Trims from the bottom until no more than keep lines remain: with 105 lines and keep 100,
    // indexes 104 down to 100 go; logWidest_ is not lowered, so the extent still covers the widest
    // line since the last clear.
    for (LRESULT count = SendMessageW(n.hwnd, LB_GETCOUNT, 0, 0);
         count > 0 && std::size_t(count) > update.keep; --count)
        SendMessageW(n.hwnd, LB_DELETESTRING, WPARAM(count - 1), 0);
    // 90 twips of margin, which is 6 pixels at 96 DPI, so the widest line is not cut off at the
    // right edge.
    SendMessageW(n.hwnd, LB_SETHORIZONTALEXTENT, WPARAM(logWidest_ + Pixels(90, dpi_)), 0);
    SendMessageW(n.hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(n.hwnd, nullptr, TRUE);
}

// Measures the model's lines with the list's current font, not the list box's own strings.
void MainWindow::RemeasureList(NativeControl& n) {
    // The font changed size: every line is as wide as it now draws.
    logWidest_ = 0;
    {
        const TextMeasure measure(n.hwnd);
        for (const std::string& line : form_->LogList.Items())
            logWidest_ = std::max(logWidest_, measure.Extent(Widen(line)).cx);
    }
    SendMessageW(n.hwnd, LB_SETHORIZONTALEXTENT, WPARAM(logWidest_ + Pixels(90, dpi_)), 0);
}

LRESULT MainWindow::OnControlColor(HDC dc, HWND control, bool edit) {
    NativeControl* n = FindByHandle(control);
    if (!n)
        return DefWindowProcW(hwnd_, edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                              reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const ControlLayout& c = *n->layout;
    // A line has no text: it is painted entirely with the brush of its fore colour.
    if (c.kind == ControlKind::Line)
        return reinterpret_cast<LRESULT>(brushes_.Get(ToColorRef(*c.foreColor)));

    const COLORREF back = BackgroundColor(c, edit);
    SetTextColor(dc, TextColor(c, form_ ? form_->Find(c.id) : nullptr, edit));
    SetBkColor(dc, back);
    // The brush comes from brushes_, which keeps it alive past this paint and is emptied on
    // WM_SYSCOLORCHANGE.
    return reinterpret_cast<LRESULT>(brushes_.Get(back));
}

}  // namespace tolvanix::win32
