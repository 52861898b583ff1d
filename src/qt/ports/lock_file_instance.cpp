#include "ports/lock_file_instance.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/own_folder.h"

namespace tolvanix::qt {

namespace {
constexpr char kLockName[] = "/tolvanix.lock";

// $XDG_RUNTIME_DIR when it is what the desktop promises: an absolute path
// to a folder of the user's own, for the user alone (0700).
std::string RuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return {};
    struct stat info {};
    if (::stat(dir, &info) != 0 || (info.st_mode & 07777) != 0700 || !IsOwnFolder(dir)) return {};
    return dir;
}

// $XDG_CACHE_HOME/tolvanix, or ~/.cache/tolvanix; relative paths do not
// count, as the XDG rules say: a lock must not move with the current folder.
std::string CacheFolder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    return base + "/tolvanix";
}

std::string ErrorText(QLockFile::LockError error) {
    switch (error) {
    case QLockFile::PermissionError:
        return "нет прав";
    case QLockFile::UnknownError:
    default:
        return "неизвестная ошибка";
    }
}
}  // namespace

bool LockFileInstance::AnotherInstanceRunning() {
    if (lock_ && lock_->isLocked()) return false;
    lock_.reset();
    path_.clear();
    problem_.clear();

    std::string folder = RuntimeFolder();
    if (folder.empty()) {
        folder = CacheFolder();
        if (folder.empty() || !CreatePrivateFolders(folder) || !IsOwnFolder(folder)) {
            // The program runs on: a lock in a place others control, or that
            // moves with the current folder, would be no lock at all.
            problem_ = "нет папки для файла блокировки: " +
                       (folder.empty() ? std::string("~/.cache/tolvanix") : folder);
            return false;
        }
    }
    path_ = QString::fromStdString(folder + kLockName);
    lock_ = std::make_unique<QLockFile>(path_);
    // A lock is stale when its process has gone, however old it is: a
    // program that runs for days keeps its lock.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return false;
    // Only a lock that a live process holds means another instance; a lock
    // that cannot be made must not keep the program from starting.
    if (lock_->error() == QLockFile::LockFailedError) return true;
    problem_ = "файл блокировки не создан: " + path_.toStdString() + " (" +
               ErrorText(lock_->error()) + ")";
    return false;
}

}  // namespace tolvanix::qt
