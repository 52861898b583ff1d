#include "ports/own_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanix::qt {

namespace {
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Nobody but the user and root can rename entries of this folder.
bool KeepsEntriesInPlace(const struct stat& folder, uid_t user) {
    if (folder.st_uid != user && folder.st_uid != 0) return false;
    return !(folder.st_mode & kOthersWrite) || (folder.st_mode & S_ISVTX);
}
}  // namespace

bool IsOwnFolder(const std::string& dirIn) {
    // Without its closing slashes, lstat sees a link as a link.
    std::string dir = dirIn;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const uid_t user = ::getuid();
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != user || (info.st_mode & kOthersWrite)) return false;

    // Above it, the folders as the kernel walks them, links resolved.
    char* resolved = ::realpath(dir.c_str(), nullptr);
    if (!resolved) return false;
    std::string path(resolved);
    std::free(resolved);
    while (path != "/") {
        const auto slash = path.rfind('/');
        path.resize(slash == 0 ? 1 : slash);
        if (::stat(path.c_str(), &info) != 0 || !KeepsEntriesInPlace(info, user)) return false;
    }
    return true;
}

bool CreatePrivateFolders(const std::string& dir) {
    if (dir.empty() || dir[0] != '/') return false;
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string folder = dir.substr(0, slash);
        if (!folder.empty() && folder.back() != '/' && ::mkdir(folder.c_str(), 0700) != 0 &&
            errno != EEXIST)
            return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tolvanix::qt
