// One instance per user: a lock file in a fixed place of the user's own,
// the runtime folder or else a private folder in the user's cache. The lock
// goes with the process, so a crash leaves no stale lock behind.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

#include "ports.h"

namespace tolvanix::qt {

class LockFileInstance : public InstanceLock {
public:
    bool AnotherInstanceRunning() override;
    std::string LockProblem() override { return problem_; }

    // The lock file the last AnotherInstanceRunning() chose; empty when it
    // found no place for one.
    const QString& Path() const { return path_; }

private:
    QString path_;
    std::string problem_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace tolvanix::qt
