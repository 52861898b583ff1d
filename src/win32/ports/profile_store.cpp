/*
 * Reads and writes INI values through the ANSI private-profile functions, converting section, key
 * and value with the codec between UTF-8 and the system code page. AnsiPath turns the path into
 * one those functions open; when it cannot, Read returns the fallback and Write false.
 */
#include "ports/profile_store.h"

#include <windows.h>

#include <vector>

#include "ports/services.h"
#include "ports/text.h"

namespace tolvanix::win32 {

std::optional<std::string> PrivateProfileStore::AnsiPath(const std::string& utf8Path) {
    const std::wstring wide = Widen(utf8Path);
    std::string ansi;
    if (ToAnsiExactly(wide, ansi)) return ansi;

    const auto slash = wide.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::nullopt;
    // Only the folder is shortened: GetShortPathNameW needs an existing path, and the file may not
    // exist yet.
    const std::wstring folder = wide.substr(0, slash + 1);
    std::string name;
    if (!ToAnsiExactly(wide.substr(slash + 1), name)) return std::nullopt;
    const DWORD size = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring shortFolder(size, L'\0');
    const DWORD length = GetShortPathNameW(folder.c_str(), shortFolder.data(), size);
    // The first call counts the terminating NUL, the second does not; a length not below the size
    // means the folder changed between calls.
    if (length == 0 || length >= size) return std::nullopt;
    shortFolder.resize(length);
    std::string ansiFolder;
    if (!ToAnsiExactly(shortFolder, ansiFolder)) return std::nullopt;
    if (!ansiFolder.empty() && ansiFolder.back() != '\\' && ansiFolder.back() != '/')
        ansiFolder += '\\';
    return ansiFolder + name;
}

std::string PrivateProfileStore::Read(const std::string& file, const std::string& section,
                                      const std::string& key, const std::string& fallback) {
    const auto path = AnsiPath(file);
    const std::string ansiFallback = codec_.ToSystem(fallback);
    if (!path) {
        // As the profile functions treat a default: without trailing blanks.
        return fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    }
    const std::string ansiSection = codec_.ToSystem(section);
    const std::string ansiKey = codec_.ToSystem(key);
    // The whole value, however long: the caller cuts it.
    std::vector<char> buffer(256);
    for (;;) {
        const DWORD copied =
            GetPrivateProfileStringA(ansiSection.c_str(), ansiKey.c_str(), ansiFallback.c_str(),
                                     buffer.data(), DWORD(buffer.size()), path->c_str());
        // A value that filled the buffer comes back as size minus one, so only a shorter count
        // proves it whole; the buffer grows 256, 1024, 4096 up to 1048576 characters, where a
        // longer value is returned cut.
        if (copied + 1 < buffer.size() || buffer.size() >= (1u << 20))
            return codec_.FromSystem(std::string(buffer.data(), copied));
        buffer.resize(buffer.size() * 4);
    }
}

bool PrivateProfileStore::Write(const std::string& file, const std::string& section,
                                const std::string& key, const std::string& value) {
    const auto path = AnsiPath(file);
    if (!path) return false;
    return WritePrivateProfileStringA(codec_.ToSystem(section).c_str(), codec_.ToSystem(key).c_str(),
                                      codec_.ToSystem(value).c_str(), path->c_str()) != 0;
}

}  // namespace tolvanix::win32
