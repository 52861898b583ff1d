// Passwords between the settings file and the secret store.
#pragma once

#include <optional>
#include <string>

#include "ports.h"

namespace tolvanix::settings {

// Marks a value that the secret store protected (DPAPI on Windows), as
// opposed to the plain Base64 that older versions stored.
inline constexpr const char* kProtectedPrefix = "protected:";

// The password for a stored value: a protected one through the secret
// store, an older plain Base64 one decoded, an empty one looked up in the
// secret store (where the secret lives outside the file). Empty optional
// when a value the file holds cannot be read back: it must then be kept.
std::optional<std::string> RestorePassword(SecretStore& secrets, Codec& codec,
                                           const std::string& name, const std::string& stored);

// Whether a stored value is the program's own protected form, which is read
// whole: unlike the other values it is longer than a settings line keeps.
bool IsProtectedForm(const std::string& stored);

// What the settings file should hold for a password; empty when the store
// cannot keep it (the password is then lost at the end of the run rather
// than written in the clear).
std::string ProtectPassword(SecretStore& secrets, const std::string& name,
                            const std::string& password);

}  // namespace tolvanix::settings
