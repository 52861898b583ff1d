#include "ports/autorun_store.h"

#include <string_view>
#include <vector>

#include "ports/text.h"
#include "settings/autostart_entry.h"

namespace tolvanix::win32 {
namespace {

// The Run key is only ever opened: on a system without one, nothing is
// written.
class RunKey {
public:
    explicit RunKey(REGSAM access) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~RunKey() {
        if (key_) RegCloseKey(key_);
    }
    RunKey(const RunKey&) = delete;
    RunKey& operator=(const RunKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::string RunKeyStore::Read(const std::string& name) {
    const RunKey key(KEY_QUERY_VALUE);
    if (!key.get()) return {};
    const std::wstring valueName = Widen(name);
    // The value may change between the two calls: ask again while it grows.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = DWORD(data.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS || type != REG_SZ) return {};
        // Up to the first NUL; a value written without one is taken whole.
        const std::wstring_view text(data.data(), got / sizeof(wchar_t));
        return Narrow(text.substr(0, text.find(L'\0')));
    }
    return {};
}

void RunKeyStore::Write(const std::string& name, const std::string& programDir,
                        const std::string& programName) {
    const RunKey key(KEY_SET_VALUE);
    if (!key.get()) return;
    const std::wstring command = Widen(settings::RunKeyCommand(programDir, programName));
    // The size counts the terminating NUL: a reader that relies on it finds
    // the string's end.
    RegSetValueExW(key.get(), Widen(name).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(command.c_str()),
                   DWORD((command.size() + 1) * sizeof(wchar_t)));
}

void RunKeyStore::Remove(const std::string& name) {
    const RunKey key(KEY_SET_VALUE);
    if (key.get()) RegDeleteValueW(key.get(), Widen(name).c_str());
}

}  // namespace tolvanix::win32
