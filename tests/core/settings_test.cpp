#include <gtest/gtest.h>

#include "fakes.h"
#include "settings/ini_file.h"
#include "settings/passwords.h"
#include "settings/settings_storage.h"
#include "settings/stored_text.h"

namespace tolvanix::settings {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::Utf8Codec;
using testing::WriteFile;

TEST(IniText, ReadsAsTheProfileFunctionsDo) {
    const IniText ini(
        "; comment=ignored\r\n"
        "[Form]\r\n"
        "  MinOrNorm  =  1  \r\n"
        "Visible=\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Half=\"open\r\n"
        "Eq=a=b\r\n"
        "[ prox ]\n"
        "ProxyName=proxy:3128\n"
        "[Form]\r\n"
        "MinOrNorm=2\r\n");
    const std::pair<std::pair<const char*, const char*>, std::optional<std::string>> cases[] = {
        {{"Form", "MinOrNorm"}, "1"},
        {{"FORM", "minornorm"}, "1"},  // names match without regard to case; the first wins
        {{"Form", "Visible"}, ""},     // present but empty
        {{"Form", "Quoted"}, "  spaced  "},
        {{"Form", "Half"}, "\"open"},
        {{"Form", "Eq"}, "a=b"},
        {{"Prox", "ProxyName"}, "proxy:3128"},
        {{"Form", "Missing"}, std::nullopt},
        {{"Auzh", "AuzhName"}, std::nullopt},
        {{"Form", "; comment"}, std::nullopt},
    };
    for (const auto& [where, value] : cases) {
        SCOPED_TRACE(std::string(where.first) + "/" + where.second);
        EXPECT_EQ(ini.Get(where.first, where.second), value);
    }
}

TEST(IniText, WritesOnlyWhatChanges) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"", "Form", "AutoSize", "1", "[Form]\r\nAutoSize=1\r\n"},
        {"[Form]\r\nAutoSize=0\r\n", "form", "autosize", "1", "[Form]\r\nAutoSize=1\r\n"},
        {"[Form]\r\n  AutoSize = 0 ; note\r\nX=1\r\n", "Form", "AutoSize", "1",
         "[Form]\r\nAutoSize=1\r\nX=1\r\n"},
        {"[Form]\nA=1\n\n[Prox]\nP=2\n", "Form", "B", "x", "[Form]\nA=1\nB=x\r\n\n[Prox]\nP=2\n"},
        {"; keep me\r\n[Form]\r\nA=1\r\n", "Auzh", "AuzhName", "me",
         "; keep me\r\n[Form]\r\nA=1\r\n[Auzh]\r\nAuzhName=me\r\n"},
        {"[Form]\r\nA=1", "Form", "B", "2", "[Form]\r\nA=1\r\nB=2\r\n"},
        {"[Form]\r\nA=1", "Prox", "P", "", "[Form]\r\nA=1\r\n[Prox]\r\nP=\r\n"},
        {"[Form]\r\n", "Form", "A", "1", "[Form]\r\nA=1\r\n"},
        // A last line ending in a bare CR keeps its value.
        {"[Form]\r\nA=1\r", "Form", "B", "2", "[Form]\r\nA=1\r\nB=2\r\n"},
        {"[Form]\r\nA=1\r", "Prox", "P", "x", "[Form]\r\nA=1\r\n[Prox]\r\nP=x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        IniText ini(c.before);
        ini.Set(c.section, c.key, c.value);
        EXPECT_EQ(ini.Bytes(), c.after);
        EXPECT_EQ(ini.Get(c.section, c.key), c.value);
    }
}

class SettingsFileTest : public ::testing::Test {
protected:
    TempDir dir;
    Utf8Codec codec;
    PortableProfileStore store{codec};
    FileSystemLocation location;
    ProgramPaths paths{dir.Path(), "tolvanix", "", '/', "1.5.75"};
    SettingsStorage module{store, paths, location};
};

TEST_F(SettingsFileTest, LivesBesideTheProgramAndStartsWithDefaults) {
    EXPECT_EQ(module.AppDir(), dir.Path() + "/");
    EXPECT_EQ(module.SettingsFile(), dir.Path() + "/pref.ini");
    EXPECT_EQ(module.ReadIni(module.SettingsFile(), "Prox", "ProxyName", "localhost:8080"),
              "localhost:8080");
    EXPECT_EQ(module.ReadIni(module.SettingsFile(), "Form", "MessageTime", "3000 "), "3000");
}

TEST_F(SettingsFileTest, WritesAtomicallyAndKeepsEveryValueOnItsLine) {
    const std::string file = module.SettingsFile();
    module.WriteIni(file, "Prox", "ProxyName", "ab\r\ncd");
    module.WriteIni(file, "Prox", "Empty", "");
    EXPECT_EQ(ReadFile(file), "[Prox]\r\nProxyName=abcd\r\nEmpty=\r\n");
    EXPECT_EQ(module.ReadIni(file, "Prox", "Empty", "default"), "");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(file + ".tmp")));
}

TEST_F(SettingsFileTest, ReadsAtMost254Characters) {
    const std::string file = module.SettingsFile();
    WriteFile(file, "[Prox]\r\nProxyName=" + std::string(300, 'x') + "\r\n");
    EXPECT_EQ(module.ReadIni(file, "Prox", "ProxyName", ""), std::string(254, 'x'));
    // Cyrillic text is cut by characters, never inside one.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    WriteFile(file, "[Auzh]\r\nAuzhName=" + cyrillic + "\r\n");
    EXPECT_EQ(module.ReadIni(file, "Auzh", "AuzhName", ""), cyrillic.substr(0, 254 * 2));
}

TEST(AppDir, AddsExactlyOneSeparator) {
    EXPECT_EQ(WithTrailingSeparator("C:\\", '\\'), "C:\\");
    EXPECT_EQ(WithTrailingSeparator("D:\\Tools", '\\'), "D:\\Tools\\");
    EXPECT_EQ(WithTrailingSeparator("/opt/tolvanix", '/'), "/opt/tolvanix/");
}

class FakeLocation : public SettingsLocation {
public:
    bool FileExists(const std::string& path) override { return path == existing; }
    bool CanCreateFilesIn(const std::string&) override { return writable; }
    void CreateDirectories(const std::string& dir) override { created = dir; }
    std::string existing, created;
    bool writable = true;
};

TEST(SettingsLocation, FallsBackToTheUsersFolderOnlyWhenTheProgramsIsClosed) {
    Utf8Codec codec;
    PortableProfileStore store(codec);
    const ProgramPaths paths{"/opt/t", "tolvanix", "/home/u/.config/tolvanix", '/', "1.5.75"};
    struct Case {
        bool writable;
        const char* existing;
        const char* expected;
    };
    const Case cases[] = {
        {true, "", "/opt/t/pref.ini"},
        {false, "/opt/t/pref.ini", "/opt/t/pref.ini"},
        {false, "", "/home/u/.config/tolvanix/pref.ini"},
    };
    for (const auto& c : cases) {
        FakeLocation location;
        location.writable = c.writable;
        location.existing = c.existing;
        EXPECT_EQ(SettingsStorage(store, paths, location).SettingsFile(), c.expected);
    }
}

TEST(StoredText, RoundsHalvesToEven) {
    const std::pair<const char*, std::optional<long>> cases[] = {
        {"0", 0},   {" 1 ", 1}, {"2", 2},     {"1.5", 2},   {"2.5", 2},  {"2.51", 3},
        {"0.5", 0}, {"-1", -1}, {"-0.4", 0},  {"7", 7},     {"abc", std::nullopt},
        {"", std::nullopt},     {"1,5", std::nullopt},      {".", std::nullopt},
        {"1.", 1},  {".5", 0},  {"3.5", 4},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadRoundedNumber(text), value);
    }
}

TEST(StoredText, ReadsTruthValues) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"True", true}, {"False", false}, {"true", true}, {" FALSE ", false}, {"0", false},
        {"1", true},    {"-1", true},     {"0.4", true},  {"yes", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadTruthValue(text), value);
    }
}

TEST(Passwords, OlderPlainBase64IsReadProtectedFormsGoThroughTheStore) {
    testing::FakeSecrets secrets;
    Utf8Codec codec;
    EXPECT_EQ(RestorePassword(secrets, codec, "AuzhPass", "c2VjcmV0"), "secret");
    EXPECT_EQ(RestorePassword(secrets, codec, "AuzhPass", "protected:terces"), "secret");
    EXPECT_EQ(RestorePassword(secrets, codec, "AuzhPass", ""), "");
    EXPECT_EQ(ProtectPassword(secrets, "AuzhPass", "secret"), "protected:terces");
    secrets.available = false;
    EXPECT_EQ(ProtectPassword(secrets, "AuzhPass", "secret"), "");
}

}  // namespace
}  // namespace tolvanix::settings
