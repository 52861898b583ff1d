// The clipboard's text, and the notice of its changes
// (AddClipboardFormatListener: WM_CLIPBOARDUPDATE to the owner window).
#pragma once

#include <windows.h>

#include "ports.h"

namespace tolvanix::win32 {

class ClipboardText : public Clipboard {
public:
    explicit ClipboardText(HWND owner) : owner_(owner) {}
    ~ClipboardText() override;

    std::optional<std::string> Text() override;
    void Watch() override;

    // The last Text() found the clipboard held open by another program:
    // worth asking again a moment later.
    bool WasBusy() const { return busy_; }

private:
    HWND owner_;
    bool watching_ = false;
    bool busy_ = false;
};

}  // namespace tolvanix::win32
