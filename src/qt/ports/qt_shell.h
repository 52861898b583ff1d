// Opens an address with the desktop's default handler.
#pragma once

#include "ports.h"

namespace tolvanix::qt {

class QtShell : public Shell {
public:
    void Open(const std::string& address) override;
};

}  // namespace tolvanix::qt
