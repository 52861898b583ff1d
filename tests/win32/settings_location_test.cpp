// Whether the program's folder takes pref.ini, asked of the real file
// system: the probe is a new file of its own, never one already there.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ports/settings_location.h"
#include "temp_dir.h"

namespace tolvanix::win32 {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Returns sorted file names, so that two listings compare equal whatever order the directory
// returns them in.
std::vector<std::wstring> Entries(const std::filesystem::path& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case plants something under the oldProbe name. CanCreateFilesIn must still succeed and
// leave the folder's listing exactly as it was.
TEST(SettingsFolderLocation, ProbesWithANewFileAndLeavesNothingBehind) {
    const std::wstring oldProbe = L".tolvanix-write-test";
    struct Case {
        const char* what;
        void (*plant)(const TempDir& dir);
    };
    const Case cases[] = {
        {"an empty folder", [](const TempDir&) {}},
        {"a read-only file under the old probe's name",
         [](const TempDir& dir) {
             WriteBytes(dir.File(L".tolvanix-write-test"), "kept");
             SetFileAttributesW(dir.File(L".tolvanix-write-test").c_str(),
                                FILE_ATTRIBUTE_READONLY);
         }},
        {"a folder under the old probe's name",
         [](const TempDir& dir) {
             std::filesystem::create_directory(dir.File(L".tolvanix-write-test"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A snapshot is taken after planting, so the comparison covers only what the probe itself
        // does.
        c.plant(dir);
        const auto before = Entries(dir.Path());

        SettingsFolderLocation location;
        EXPECT_TRUE(location.CanCreateFilesIn(dir.Path().u8string()));
        EXPECT_EQ(Entries(dir.Path()), before);
        if (std::filesystem::is_regular_file(dir.File(oldProbe))) {
            // A planted read-only file must keep its contents as well as its name.
            EXPECT_EQ(ReadBytes(dir.File(oldProbe)), "kept");
            // Clearing the read-only attribute lets the file be deleted afterwards.
            SetFileAttributesW(dir.File(oldProbe).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    TempDir dir;
    // A folder that does not exist cannot take files.
    EXPECT_FALSE(SettingsFolderLocation().CanCreateFilesIn((dir.Path() / L"missing").u8string()));
}

// FileExists is true for a regular file, even an empty one. It is false for a folder, a missing
// file, or a file inside a missing folder.
TEST(SettingsFolderLocation, FindsOnlyAFileUnderTheName) {
    TempDir dir;
    WriteBytes(dir.File(L"pref.ini"), "[Form]\r\n");
    WriteBytes(dir.File(L"empty pref.ini"), "");
    // A folder with an .ini name checks that existence alone is not enough.
    std::filesystem::create_directory(dir.File(L"folder.ini"));
    const struct {
        std::wstring name;
        bool exists;
    } cases[] = {
        {L"pref.ini", true},
        {L"empty pref.ini", true},
        {L"folder.ini", false},
        {L"missing.ini", false},
        {L"missing\\pref.ini", false},
    };
    SettingsFolderLocation location;
    for (const auto& c : cases) {
        SCOPED_TRACE(dir.File(c.name).u8string());
        EXPECT_EQ(location.FileExists(dir.File(c.name).u8string()), c.exists);
    }
}

// CreateDirectories makes all missing levels in one call. Calling it on an existing folder leaves
// that folder's contents alone, which the file written in between shows.
TEST(SettingsFolderLocation, MakesTheFolderWithThoseAboveIt) {
    TempDir dir;
    const auto nested = dir.Path() / L"AppData" / L"Roaming" / L"Tolvanix";
    SettingsFolderLocation location;
    location.CreateDirectories(nested.u8string());
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    WriteBytes(nested / L"pref.ini", "kept");
    location.CreateDirectories(nested.u8string());  // already there: left as it is
    EXPECT_EQ(ReadBytes(nested / L"pref.ini"), "kept");
}

}  // namespace
}  // namespace tolvanix::win32
