#include "settings/passwords.h"

#include "query/base64.h"

namespace tolvanix::settings {

std::string RestorePassword(SecretStore& secrets, Codec& codec, const std::string& name,
                            const std::string& stored) {
    const bool legacy = !stored.empty() && stored.rfind(kProtectedPrefix, 0) != 0;
    if (legacy) return codec.FromSystem(query::Base64Decode(stored));
    return secrets.Retrieve(name, stored).value_or("");
}

std::string ProtectPassword(SecretStore& secrets, const std::string& name,
                            const std::string& password) {
    return secrets.Store(name, password).value_or("");
}

}  // namespace tolvanix::settings
