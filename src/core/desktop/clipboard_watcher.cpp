/*
 * Fills the window's address box with http or https links read from the clipboard. At start this
 * is all it does before watching begins; on each later change a new link may also be announced in
 * a balloon or passed to GetSize, as two check boxes say.
 */
#include "desktop/clipboard_watcher.h"

#include "text/ascii.h"
#include "window/window_model.h"

namespace tolvanix::desktop {

bool IsHttpLink(const std::string& text) {
    return text::StartsWithIgnoreCase(text, "http://") ||
           text::StartsWithIgnoreCase(text, "https://");
}

void ClipboardWatcher::StartWatching() {
    const auto text = clipboard_.Text();
    if (text && IsHttpLink(*text)) form_.AddressBox.SetText(*text);
    clipboard_.Watch();
}

void ClipboardWatcher::ClipboardChanged() {
    const auto text = clipboard_.Text();
    // A text equal to the box's own returns here, so a repeated notice for one change neither
    // announces nor calls GetSize again.
    if (!text || *text == form_.AddressBox.Text() || !IsHttpLink(*text)) return;
    // Kept whole, line breaks and all: the query refuses what it cannot send.
    form_.AddressBox.SetText(*text);
    if (form_.CaughtLinkMessageCheck.Value() == 1 && form_.SizeOnTheFlyCheck.Value() != 1)
        form_.AnnounceCaughtLink();
    if (form_.SizeOnTheFlyCheck.Value() == 1) form_.GetSize();
}

}  // namespace tolvanix::desktop
