// The clipboard link watcher: http links copied anywhere land in the
// address box, and are announced or queried as the check boxes say.
#pragma once

#include "ports.h"

namespace tolvanix::window {
class WindowModel;
}

namespace tolvanix::desktop {

class ClipboardWatcher {
public:
    ClipboardWatcher(window::WindowModel& form, Clipboard& clipboard)
        : form_(form), clipboard_(clipboard) {}

    // At start: a link already on the clipboard only fills the address box;
    // then the watch begins.
    void StartWatching();
    // After each change of the clipboard. Running it twice for one change
    // does nothing more than running it once.
    void ClipboardChanged();

private:
    window::WindowModel& form_;
    Clipboard& clipboard_;
};

bool IsHttpLink(const std::string& text);

}  // namespace tolvanix::desktop
