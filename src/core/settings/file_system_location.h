// Where pref.ini may live, asked of the standard library's file system.
// A file of its own: the standard library's file system and streams bring
// its locale machinery along (hundreds of kilobytes in a static build),
// which a program on its own platform's file API need not carry.
#pragma once

#include <string>

#include "settings/settings_storage.h"

namespace tolvanix::settings {

// SettingsLocation on the standard library's file system, for platforms
// where the program's folder is the user's concern alone.
class FileSystemLocation : public SettingsLocation {
public:
    bool FileExists(const std::string& path) override;
    bool CanCreateFilesIn(const std::string& dir) override;
    void CreateDirectories(const std::string& dir) override;
};

}  // namespace tolvanix::settings
