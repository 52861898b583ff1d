// One instance per user: a lock file in the user's runtime folder. The
// lock goes with the process, so a crash leaves no stale lock behind.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

#include "ports.h"

namespace tolvanix::qt {

class LockFileInstance : public InstanceLock {
public:
    // `path`: the lock file; empty for the user's runtime folder's.
    explicit LockFileInstance(QString path = {});
    bool AnotherInstanceRunning() override;

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace tolvanix::qt
