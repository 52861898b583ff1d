#include "app/own_folder_location.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/own_folder.h"

namespace tolvanix::qt {

namespace {
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

bool OwnFolderLocation::FileExists(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != ::getuid() || !IsOwnFolder(FolderOf(path))) return false;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    const std::string target(resolved);
    std::free(resolved);
    return IsOwnFolder(FolderOf(target));
}

bool OwnFolderLocation::CanCreateFilesIn(const std::string& dir) {
    if (!IsOwnFolder(dir)) return false;
    // A pref.ini already there that FileExists turned down (someone else's,
    // or a link into a folder others can write) would be read and written
    // all the same: the folder is no place for settings then.
    struct stat existing {};
    if (::lstat((settings::WithTrailingSeparator(dir, '/') + settings::kSettingsFileName).c_str(),
                &existing) == 0)
        return false;
    // Still ask the folder: it is the only test that also holds for ACLs and
    // read-only mounts.
    for (int attempt = 0; attempt < 8; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".tolvanix-write-test.%016llx",
                      static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
        const std::string probe = settings::WithTrailingSeparator(dir, '/') + name;
        const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                              0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    return false;
}

void OwnFolderLocation::CreateDirectories(const std::string& dir) { CreatePrivateFolders(dir); }

}  // namespace tolvanix::qt
