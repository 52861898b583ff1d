// Folders that only this user can change: where the program keeps what no
// one else may plant, swap or move (its settings file, its instance lock).
#pragma once

#include <string>

namespace tolvanix::qt {

// Whether `dir` is a folder, not a link to one, that belongs to this user
// and that no one else may write to, and whether every folder above it
// keeps others from moving it away (it belongs to the user or to root, and
// others may not write to it, or only under the sticky bit, as in /tmp).
bool IsOwnFolder(const std::string& dir);

// Makes `dir` and the missing folders above it, each one for this user only
// (0700). True when `dir` is a folder afterwards.
bool CreatePrivateFolders(const std::string& dir);

}  // namespace tolvanix::qt
