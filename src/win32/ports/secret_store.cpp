/*
 * Encrypts passwords with DPAPI for the current user and keeps them as the protected prefix plus
 * the Base64 of the blob, reversing this on retrieval; an empty password stays an empty string
 * both ways.
 */
#include "ports/secret_store.h"

#include <windows.h>
#include <dpapi.h>

#include "ports/text.h"
#include "query/base64.h"
#include "settings/passwords.h"

namespace tolvanix::win32 {
namespace {

std::string TakeBlob(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    // The block is wiped before LocalFree hands it back to the system, so the returned copy is
    // what remains.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

}  // namespace

std::optional<std::string> DpapiSecretStore::Store(const std::string& name,
                                                   const std::string& secret) {
    if (secret.empty()) return std::string();
    // The password's UTF-8 bytes: nothing is lost to the code page.
    DATA_BLOB in{DWORD(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB out{};
    const std::wstring description = Widen(name);
    // UI_FORBIDDEN makes the call fail instead of showing a prompt; the name becomes the blob's
    // description.
    if (!CryptProtectData(&in, description.c_str(), nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return std::string(settings::kProtectedPrefix) + query::Base64Encode(TakeBlob(out));
}

std::optional<std::string> DpapiSecretStore::Retrieve(const std::string&, const std::string& stored) {
    if (stored.empty()) return std::string();
    const std::string prefix = settings::kProtectedPrefix;
    // A value without the prefix is not a DPAPI blob and is refused.
    if (stored.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string blob = query::Base64Decode(stored.substr(prefix.size()));
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    return TakeBlob(out);
}

}  // namespace tolvanix::win32
