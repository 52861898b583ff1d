#include "desktop/buffer.h"

#include "text/ascii.h"
#include "window/form1.h"

namespace tolvanix::desktop {

bool IsHttpLink(const std::string& text) { return text::StartsWithIgnoreCase(text, "http://"); }

void Buffer::HookUp() {
    const auto text = clipboard_.Text();
    if (text && IsHttpLink(*text)) form_.Text1.SetText(*text);
    clipboard_.Watch();
}

void Buffer::ClipboardWndProc() {
    const auto text = clipboard_.Text();
    if (!text || *text == form_.Text1.Text() || !IsHttpLink(*text)) return;
    // Kept whole, line breaks and all: the query refuses what it cannot send.
    form_.Text1.SetText(*text);
    if (form_.Check1.Value() == 1 && form_.Check6.Value() != 1) form_.ExternalTool();
    if (form_.Check6.Value() == 1) form_.Command1_Click();
}

}  // namespace tolvanix::desktop
