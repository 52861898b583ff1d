/*
 * Answers the settings store's file questions on the Win32 API. It checks whether a path is a
 * file, following a link to its target. It makes a folder with any missing parents. It tests
 * whether a folder takes new files by creating a hidden, delete-on-close probe under a random
 * name. Only a name collision retries the probe.
 */
#include "ports/settings_location.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <random>

#include "ports/text.h"

namespace tolvanix::win32 {

bool SettingsFolderLocation::FileExists(const std::string& path) {
    const std::wstring wide = Widen(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what it leads to counts, if anything.
        const HANDLE target = CreateFileW(wide.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // CreateFileW without FILE_FLAG_OPEN_REPARSE_POINT opens the link's target; a target that
        // cannot be opened counts as no file.
        if (target == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool read = GetFileInformationByHandle(target, &info) != FALSE;
        CloseHandle(target);
        if (!read) return false;
        attributes = info.dwFileAttributes;
    }
    // Only a target that is neither a folder nor a device counts as a file.
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

void SettingsFolderLocation::CreateDirectories(const std::string& dir) {
    // A folder that cannot be made shows when pref.ini is written there.
    SHCreateDirectoryExW(nullptr, Widen(dir).c_str(), nullptr);
}

bool SettingsFolderLocation::CanCreateFilesIn(const std::string& dir) {
    std::wstring folder = Widen(dir);
    // Adds a separator only when one is missing; an empty dir gives a bare name, relative to the
    // current folder.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::random_device random;
    // Each attempt draws 64 random bits for the name. Only an existing name leads to another try.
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
    // Eight collisions in a row count as a folder that does not take files.
    return false;
}

}  // namespace tolvanix::win32
