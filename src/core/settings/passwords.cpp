/*
 * Converts passwords between their settings-file form and the SecretStore.
 */
#include "settings/passwords.h"

#include "query/base64.h"

namespace tolvanix::settings {

bool IsProtectedForm(const std::string& stored) { return stored.rfind(kProtectedPrefix, 0) == 0; }

std::optional<std::string> RestorePassword(SecretStore& secrets, Codec& codec,
                                           const std::string& name, const std::string& stored) {
    // A non-empty value without kProtectedPrefix is the older form: Base64 decoded, then converted
    // from the system code page.
    const bool legacy = !stored.empty() && !IsProtectedForm(stored);
    if (legacy) return codec.FromSystem(query::Base64Decode(stored));
    const auto secret = secrets.Retrieve(name, stored);
    // Nothing in the file and nothing to be had: simply no password.
    if (!secret && stored.empty()) return std::string();
    return secret;
}

std::string ProtectPassword(SecretStore& secrets, const std::string& name,
                            const std::string& password) {
    return secrets.Store(name, password).value_or("");
}

}  // namespace tolvanix::settings
