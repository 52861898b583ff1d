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

std::vector<std::wstring> Entries(const std::filesystem::path& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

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
        c.plant(dir);
        const auto before = Entries(dir.Path());

        SettingsFolderLocation location;
        EXPECT_TRUE(location.CanCreateFilesIn(dir.Path().u8string()));
        EXPECT_EQ(Entries(dir.Path()), before);
        if (std::filesystem::is_regular_file(dir.File(oldProbe))) {
            EXPECT_EQ(ReadBytes(dir.File(oldProbe)), "kept");
            SetFileAttributesW(dir.File(oldProbe).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    TempDir dir;
    EXPECT_FALSE(SettingsFolderLocation().CanCreateFilesIn((dir.Path() / L"missing").u8string()));
}

}  // namespace
}  // namespace tolvanix::win32
