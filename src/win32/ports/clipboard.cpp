/*
 * Reads the clipboard's Unicode text as UTF-8 for the owner window, and registers that window for
 * change notices, unregistering it on destruction.
 */
#include "ports/clipboard.h"

#include <cwchar>

#include "ports/text.h"

namespace tolvanix::win32 {

ClipboardText::~ClipboardText() {
    if (watching_) RemoveClipboardFormatListener(owner_);
}

void ClipboardText::Watch() {
    // Registers at most once; a failed attempt leaves watching_ false, so a later call tries
    // again.
    if (!watching_) watching_ = AddClipboardFormatListener(owner_) != FALSE;
}

std::optional<std::string> ClipboardText::Text() {
    busy_ = false;
    // No text on the clipboard is a plain absence, not a busy clipboard.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
    if (!OpenClipboard(owner_)) {
        busy_ = true;
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Never past the block, whether or not the text ends in a NUL.
            const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
            text = Narrow(std::wstring_view(chars, wcsnlen(chars, limit)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace tolvanix::win32
