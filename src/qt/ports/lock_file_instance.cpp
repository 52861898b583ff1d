#include "ports/lock_file_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace tolvanix::qt {

LockFileInstance::LockFileInstance(QString path) : path_(std::move(path)) {
    if (path_.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        path_ = QDir(dir).filePath(QStringLiteral("tolvanix.lock"));
    }
}

bool LockFileInstance::AnotherInstanceRunning() {
    if (lock_ && lock_->isLocked()) return false;
    lock_ = std::make_unique<QLockFile>(path_);
    // A lock is stale when its process has gone, however old it is: a
    // program that runs for days keeps its lock.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return false;
    // Only a lock that a live process holds means another instance; a
    // folder we cannot write must not keep the program from starting.
    return lock_->error() == QLockFile::LockFailedError;
}

}  // namespace tolvanix::qt
