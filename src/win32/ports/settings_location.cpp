#include "ports/settings_location.h"

#include <windows.h>

#include <cwchar>
#include <random>

#include "ports/text.h"

namespace tolvanix::win32 {

bool SettingsFolderLocation::CanCreateFilesIn(const std::string& dir) {
    std::wstring folder = Widen(dir);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        wchar_t name[40];
        std::swprintf(name, 40, L".tolvanix-write-test.%08x%08x", unsigned(random()),
                      unsigned(random()));
        const HANDLE probe = CreateFileW(
            (folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            return true;
        }
        // Anything else (no access, a read-only medium, no such folder) is
        // the folder's answer.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

}  // namespace tolvanix::win32
