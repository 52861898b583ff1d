// Where pref.ini lives on Windows: beside the program when that folder takes
// files, which a probe asks without touching anything already there.
#pragma once

#include "settings/settings_storage.h"

namespace tolvanix::win32 {

class SettingsFolderLocation : public settings::FileSystemLocation {
public:
    // A probe of a random name, made only if nothing has that name
    // (CREATE_NEW) and gone when its handle closes.
    bool CanCreateFilesIn(const std::string& dir) override;
};

}  // namespace tolvanix::win32
