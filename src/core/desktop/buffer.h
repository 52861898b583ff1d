// The clipboard link watcher: http links copied anywhere land in the
// address box, and are announced or queried as the check boxes say.
#pragma once

#include "ports.h"

namespace tolvanix::window {
class Form1;
}

namespace tolvanix::desktop {

class Buffer {
public:
    Buffer(window::Form1& form, Clipboard& clipboard) : form_(form), clipboard_(clipboard) {}

    // At start: a link already on the clipboard only fills the address box;
    // then the watch begins.
    void HookUp();
    // After each change of the clipboard. Running it twice for one change
    // does nothing more than running it once.
    void ClipboardWndProc();

private:
    window::Form1& form_;
    Clipboard& clipboard_;
};

bool IsHttpLink(const std::string& text);

}  // namespace tolvanix::desktop
