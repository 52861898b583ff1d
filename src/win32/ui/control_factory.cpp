// Native window classes, styles and Z order for the layout table's controls.
#include "ui/control_factory.h"

#include <commctrl.h>

#include "ports/text.h"
#include "ui/control_ids.h"

namespace tolvanix::win32 {
namespace {

using window::ControlId;
using window::ControlKind;
using window::ControlLayout;

// The expand button's font when Webdings is missing, for the triangle characters DisplayCaption
// puts in its caption; the name goes through FaceOf like any other.
const window::Font kTriangleFont{"MS Sans Serif", 11.25, true, false, 0};

// A negative tab index keeps a control out of the tab order, and CreateControls then places it
// after the focusable ones.
bool IsFocusable(const ControlLayout& c) {
    return c.tabIndex >= 0;
}

// The defaults are a visible, sibling-clipped STATIC, which the Label, Picture and Line kinds keep
// and only add styles to.
struct WindowClass {
    const wchar_t* name = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
};

WindowClass ClassOf(const ControlLayout& c) {
    WindowClass wc;
    // Each focusable control starts a group of its own.
    if (IsFocusable(c)) wc.style |= WS_TABSTOP | WS_GROUP;
    switch (c.kind) {
        case ControlKind::CheckBox:
            wc.name = L"BUTTON";
            wc.style |= BS_3STATE;  // value 2 shows greyed
            break;
        case ControlKind::Frame:
            wc.name = L"BUTTON";
            wc.style |= BS_GROUPBOX;
            break;
        case ControlKind::Button:
            wc.name = L"BUTTON";
            wc.style |= BS_PUSHBUTTON;
            break;
        case ControlKind::TextBox:
            wc.name = L"EDIT";
            wc.exStyle |= WS_EX_CLIENTEDGE;
            wc.style |= ES_AUTOHSCROLL;
            if (c.alignment == window::Alignment::Center) wc.style |= ES_CENTER;
            if (c.alignment == window::Alignment::Right) wc.style |= ES_RIGHT;
            if (c.password) wc.style |= ES_PASSWORD;
            // ES_NOHIDESEL keeps the selection shown while the box lacks the focus.
            if (c.multiLine) wc.style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
            if (c.scrollBars) wc.style |= WS_HSCROLL | WS_VSCROLL;
            if (c.locked) wc.style |= ES_READONLY;
            break;
        case ControlKind::Label:
            // One line; a text too long for the box ends in "...".
            wc.style |= SS_NOPREFIX | SS_ENDELLIPSIS;
            if (c.alignment == window::Alignment::Right) wc.style |= SS_RIGHT;
            if (c.alignment == window::Alignment::Center) wc.style |= SS_CENTER;
            // A static without SS_NOTIFY is transparent to the mouse, so neither clicks nor a
            // cursor of its own would reach it; only a label with a pointer of its own asks for
            // them.
            if (c.pointer != window::Pointer::Default) wc.style |= SS_NOTIFY;
            break;
        case ControlKind::Picture:
            // The picture is drawn by its parent (owner-draw) and reports clicks.
            wc.style |= SS_OWNERDRAW | SS_NOTIFY;
            break;
        case ControlKind::Line:
            break;
        case ControlKind::ComboList:
            wc.name = L"COMBOBOX";
            wc.style |= CBS_DROPDOWNLIST | WS_VSCROLL;
            break;
        case ControlKind::ListBox:
            wc.name = L"LISTBOX";
            wc.exStyle |= WS_EX_CLIENTEDGE;
            wc.style |= LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL;
            break;
        // A socket gets no window: CreateControls skips it.
        case ControlKind::Socket:
            break;
    }
    if (!c.enabled) wc.style |= WS_DISABLED;
    return wc;
}

}  // namespace

std::vector<NativeControl> CreateControls(HWND parent, HINSTANCE instance,
                                          const window::WindowLayout& layout, bool webdings) {
    // The dialog manager moves the focus in Z order, and siblings that
    // overlap paint in it: focusable controls first, by their tab order;
    // then labels, lines and the picture; the frames at the bottom, so
    // that what lies on them (SiteLoginCheck, UseProxyCheck) stays in view.
    std::vector<const ControlLayout*> order = window::FocusOrder(layout);
    // Non-focusable controls other than frames keep the layout table's order among themselves.
    for (const auto& c : layout.controls)
        if (!IsFocusable(c) && c.kind != ControlKind::Frame && c.kind != ControlKind::Socket)
            order.push_back(&c);
    for (const auto& c : layout.controls)
        if (c.kind == ControlKind::Frame) order.push_back(&c);

    std::vector<NativeControl> controls;
    // The first control goes to the top of the siblings; each later one goes right below the
    // control made before it, so the Z order follows `order`.
    HWND previous = HWND_TOP;
    for (const ControlLayout* c : order) {
        if (c->kind == ControlKind::Socket) continue;
        const WindowClass wc = ClassOf(*c);
        std::wstring text = DisplayCaption(*c, c->caption, webdings);
        // The picture is owner-drawn and the line is a bare static, so neither shows a caption.
        if (c->kind == ControlKind::Picture || c->kind == ControlKind::Line) text.clear();
        HWND hwnd = CreateWindowExW(wc.exStyle, wc.name, text.c_str(), wc.style, 0, 0, 0, 0, parent,
                                    reinterpret_cast<HMENU>(INT_PTR(NativeControlId(c->id))),
                                    instance, nullptr);
        // A control whose window cannot be made is left out of the result, and the next one goes
        // below the last one that was made.
        if (!hwnd) continue;
        // A new child normally lands below its siblings, in the order wanted
        // already; moving each one anyway costs a round of messages apiece.
        const HWND above = GetWindow(hwnd, GW_HWNDPREV);
        // GW_HWNDPREV gives null for the topmost child, which is what the first control is
        // compared with; for the others SetWindowPos runs only when the control made before is not
        // directly above. Example: A, then B; if B's previous sibling is already A, no call is
        // made.
        if (above != (previous == HWND_TOP ? nullptr : previous))
            SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
        if (c->kind == ControlKind::TextBox) {
            SendMessageW(hwnd, EM_SETLIMITTEXT, WPARAM(c->maxLength), 0);  // 0: no limit
            // With ES_PASSWORD the box masks its text; this sets the mask to '*'.
            if (c->password) SendMessageW(hwnd, EM_SETPASSWORDCHAR, L'*', 0);
        }
        controls.push_back({c, hwnd});
    }
    return controls;
}

std::wstring DisplayCaption(const ControlLayout& c, const std::string& text, bool webdings) {
    // Only the expand button's caption is ever replaced, and only without Webdings; any other text
    // is widened as it is.
    if (c.id != ControlId::ExpandButton || webdings) return Widen(text);
    // Without Webdings, the triangles its "6" and "5" stand for.
    if (text == "5") return L"\u25B2";
    if (text == "6") return L"\u25BC";
    return Widen(text);
}

window::Font ControlFont(const ControlLayout& c, bool webdings) {
    // Goes with DisplayCaption: the triangles it puts in need an ordinary face, not the layout's
    // font.
    if (c.id == ControlId::ExpandButton && !webdings) return kTriangleFont;
    return c.font;
}

HWND AddToolTips(HWND parent, HINSTANCE instance, const std::vector<NativeControl>& controls,
                 UINT dpi) {
    // A single tool tip window serves every control; it is made on the first control with a tip,
    // so none is made when no control has one.
    HWND toolTip = nullptr;
    for (const NativeControl& n : controls) {
        if (n.layout->toolTip.empty()) continue;
        if (!toolTip) {
            toolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr,
                                      instance, nullptr);
            // When the tool tip window cannot be made, no tips are added and null is returned.
            if (!toolTip) return nullptr;
        }
        std::wstring text = Widen(n.layout->toolTip);
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        // TTF_IDISHWND makes uId the control's window, so the tip covers its whole area;
        // TTF_SUBCLASS lets the tool tip watch that window's mouse messages itself.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = parent;
        info.uId = reinterpret_cast<UINT_PTR>(n.hwnd);
        info.lpszText = text.data();
        SendMessageW(toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    if (toolTip) SetToolTipWidth(toolTip, dpi);
    return toolTip;
}

void SetToolTipWidth(HWND toolTip, UINT dpi) {
    // 360 pixels at 96 DPI, scaled: at 144 DPI MulDiv(360, 144, 96) gives 540; longer tips wrap.
    SendMessageW(toolTip, TTM_SETMAXTIPWIDTH, 0, MulDiv(360, int(dpi), 96));
}

}  // namespace tolvanix::win32
