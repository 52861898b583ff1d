// Message boxes.
#pragma once

#include "ports.h"

namespace tolvanix::qt {

// Dialogs shown as modal message boxes in plain text, raised above other windows.
class MessageBoxes : public Dialogs {
public:
    void Error(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
};

}  // namespace tolvanix::qt
