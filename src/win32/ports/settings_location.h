// Where pref.ini lives on Windows: beside the program when that folder takes
// files, which a probe asks without touching anything already there.
#pragma once

#include "settings/settings_storage.h"

namespace tolvanix::win32 {

// On the Win32 file API alone: the standard library's file system would
// bring its locale machinery along, several hundred kilobytes of the
// program.
class SettingsFolderLocation : public settings::SettingsLocation {
public:
    // A file, or a link that ends in one; not a folder.
    bool FileExists(const std::string& path) override;
    // A probe of a random name, made only if nothing has that name
    // (CREATE_NEW) and gone when its handle closes.
    bool CanCreateFilesIn(const std::string& dir) override;
    // The folder and any missing above it.
    void CreateDirectories(const std::string& dir) override;
};

}  // namespace tolvanix::win32
