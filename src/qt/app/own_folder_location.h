// Where pref.ini may live on a system shared with other users: beside the
// program only in a folder of the user's own, that no one else may write to.
#pragma once

#include "settings/settings_storage.h"

namespace tolvanix::qt {

class OwnFolderLocation : public settings::SettingsLocation {
public:
    // A regular file (or a link to one) that belongs to the user, in a folder
    // of the user's own, the file at the end of the link too.
    bool FileExists(const std::string& path) override;
    // A folder of the user's own that takes a new file: a probe of a random
    // name, made exclusively and without following links, then removed.
    bool CanCreateFilesIn(const std::string& dir) override;
    // The user's settings folder, for the user alone (0700).
    void CreateDirectories(const std::string& dir) override;
};

}  // namespace tolvanix::qt
