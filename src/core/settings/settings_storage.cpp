/*
 * Picks pref.ini's place once, at construction, and filters values on their way to and from the
 * ProfileStore: reads are cut to kMaxValueLength characters, writes lose CR and LF.
 */
#include "settings/settings_storage.h"

namespace tolvanix::settings {
namespace {

// Cuts UTF-8 text after `count` characters, never inside one.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) do not start a character; with count 2, "hé!" is cut at
        // the '!' (index 3), keeping "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == count) return text.substr(0, i);
        ++characters;
    }
    // Text of count characters or fewer comes back whole.
    return text;
}

}  // namespace

std::string WithTrailingSeparator(const std::string& dir, char separator) {
    if (!dir.empty() && dir.back() == separator) return dir;
    return dir + separator;
}

SettingsStorage::SettingsStorage(ProfileStore& store, const ProgramPaths& paths,
                                 SettingsLocation& location)
    : store_(store), paths_(paths) {
    const std::string besideProgram = AppDir() + kSettingsFileName;
    // A file already beside the program wins even in a read-only folder; with no user folder
    // known, the program's folder is taken regardless.
    if (location.FileExists(besideProgram) || location.CanCreateFilesIn(AppDir()) ||
        paths.userSettingsDir.empty()) {
        settingsFile_ = besideProgram;
    } else {
        location.CreateDirectories(paths.userSettingsDir);
        settingsFile_ =
            WithTrailingSeparator(paths.userSettingsDir, paths.separator) + kSettingsFileName;
    }
}

std::string SettingsStorage::AppDir() const {
    return WithTrailingSeparator(paths_.executableDir, paths_.separator);
}

std::string SettingsStorage::ReadIni(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& fallback) {
    return FirstCharacters(store_.Read(file, section, key, fallback), kMaxValueLength);
}

void SettingsStorage::WriteIni(const std::string& file, const std::string& section,
                               const std::string& key, const std::string& value) {
    std::string cleaned;
    // Dropping CR and LF rather than escaping them means they are gone when the value is read
    // back.
    for (char c : value)
        if (c != '\r' && c != '\n') cleaned += c;
    store_.Write(file, section, key, cleaned);
}

}  // namespace tolvanix::settings
