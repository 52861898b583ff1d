// The settings file: where it is, and reading and writing one value.
#pragma once

#include <string>

#include "ports.h"

namespace tolvanix::settings {

inline constexpr const char* kSettingsFileName = "pref.ini";
inline constexpr std::size_t kMaxValueLength = 254;

// `dir` with exactly one separator at its end.
std::string WithTrailingSeparator(const std::string& dir, char separator);

// Where pref.ini lives: beside the executable (portable use) when it is
// there already or that folder takes new files; otherwise in the user's
// own settings folder, so that settings are never lost to a read-only folder.
// Where other users share the machine, a location takes the program's
// folder only when it is the user's own: a pref.ini someone else could plant
// or swap would send the logins through a proxy of theirs.
class SettingsLocation {
public:
    virtual ~SettingsLocation() = default;
    // Whether a settings file the program may rely on is at `path`.
    virtual bool FileExists(const std::string& path) = 0;
    // Whether the program may keep new files in `dir`; nothing already in it
    // is opened or removed to find out.
    virtual bool CanCreateFilesIn(const std::string& dir) = 0;
    // Makes the user's own settings folder.
    virtual void CreateDirectories(const std::string& dir) = 0;
};

class SettingsStorage {
public:
    SettingsStorage(ProfileStore& store, const ProgramPaths& paths, SettingsLocation& location);

    // The executable's folder, ending in the separator.
    std::string AppDir() const;
    // The full path of pref.ini, chosen once.
    const std::string& SettingsFile() const { return settingsFile_; }

    // At most kMaxValueLength characters come back.
    std::string ReadIni(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback);
    // CR and LF never reach the file: every value stays on its line.
    void WriteIni(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

private:
    ProfileStore& store_;
    const ProgramPaths& paths_;
    std::string settingsFile_;
};

}  // namespace tolvanix::settings
