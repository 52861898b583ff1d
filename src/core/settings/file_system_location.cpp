/*
 * Answers SettingsLocation's questions with std::filesystem, using the error_code overloads so
 * that failures come back as false or are ignored rather than thrown.
 */
#include "settings/file_system_location.h"

#include <cstdio>
#include <filesystem>

#include "settings/ini_file.h"

namespace tolvanix::settings {

bool FileSystemLocation::FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

bool FileSystemLocation::CanCreateFilesIn(const std::string& dir) {
    // Asking the folder is the only test that also holds for ACLs and
    // read-only mounts.
    std::filesystem::path probe;
    // The probe gets a random suffix and exclusive creation, so no file already in the folder is
    // opened.
    std::FILE* file =
        CreateUniqueFile(std::filesystem::u8path(dir) / ".tolvanix-write-test", probe);
    if (!file) return false;
    std::fclose(file);
    std::error_code error;
    // A probe that cannot be removed still counts as success.
    std::filesystem::remove(probe, error);
    return true;
}

void FileSystemLocation::CreateDirectories(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(dir), error);
}

}  // namespace tolvanix::settings
