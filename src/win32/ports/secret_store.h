// Passwords protected with DPAPI for the current user: pref.ini holds
// "protected:" and the Base64 of the blob, never the password.
#pragma once

#include "ports.h"

namespace tolvanix::win32 {

class DpapiSecretStore : public SecretStore {
public:
    bool Available() override { return true; }
    std::optional<std::string> Store(const std::string& name, const std::string& secret) override;
    std::optional<std::string> Retrieve(const std::string& name, const std::string& stored) override;
};

}  // namespace tolvanix::win32
