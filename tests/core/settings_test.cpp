/*
 * Tests the settings layer against real files in throwaway folders: IniText parsing and editing in
 * memory, PortableProfileStore writing pref.ini by way of a temporary name, SettingsStorage
 * choosing where pref.ini lives and reading values through it, and the parsers for stored numbers,
 * truth values and passwords. SettingsFileTest gives each test its own folder as the program
 * folder, so the settings file is that folder's pref.ini. The POSIX-only tests plant symbolic
 * links and then check which files changed and which folder entries remain.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"
#include "settings/ini_file.h"
#include "settings/passwords.h"
#include "settings/file_system_location.h"
#include "settings/settings_storage.h"
#include "settings/stored_text.h"

namespace tolvanix::settings {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::Utf8Codec;
using testing::WriteFile;
namespace fs = std::filesystem;

// Links and POSIX permissions: the files of the Linux program.
#ifdef _WIN32
#define SKIP_WITHOUT_POSIX_FILES() GTEST_SKIP() << "no POSIX links or permissions here"
#else
// Without Windows the macro expands to a statement that does nothing, so it still takes the
// semicolon after it.
#define SKIP_WITHOUT_POSIX_FILES() static_cast<void>(0)
#endif

// The names in `dir`, sorted.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(dir)))
        names.push_back(entry.path().filename().u8string());
    // directory_iterator gives no set order, so the names are sorted before they are compared with
    // expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IniText, ReadsAsTheProfileFunctionsDo) {
    // CR LF and bare LF line ends are mixed on purpose, and the second [Form] section repeats
    // MinOrNorm so the lookup can show that the first occurrence wins.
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
    // Spaces around names, values and section names are trimmed, quotes are removed only when a
    // value both opens and closes with one, and the value runs from the first '='. nullopt means
    // absent; an empty string means present with no value.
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
    // Set leaves every other line byte for byte, but rewrites the changed line as Key=value with
    // CR LF, dropping its old spacing and trailing "; note". A new key goes after its section's
    // last entry, before any blank line. A new section is appended at the end, and a last line
    // that lacked a line end gets one first.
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
        // Get right after Set must return the value just written, so every form Set writes also
        // reads back.
        EXPECT_EQ(ini.Get(c.section, c.key), c.value);
    }
}

class SettingsFileTest : public ::testing::Test {
protected:
    TempDir dir;
    Utf8Codec codec;
    PortableProfileStore store{codec};
    FileSystemLocation location;
    // In the fallback test below, the third field holds the user's folder; it is empty here, and
    // the temporary program folder is writable.
    ProgramPaths paths{dir.Path(), "tolvanix", "", '/', "1.5.75"};
    SettingsStorage module{store, paths, location};
};

TEST_F(SettingsFileTest, LivesBesideTheProgramAndStartsWithDefaults) {
    EXPECT_EQ(module.AppDir(), dir.Path() + "/");
    EXPECT_EQ(module.SettingsFile(), dir.Path() + "/pref.ini");
    EXPECT_EQ(module.ReadIni(module.SettingsFile(), "Prox", "ProxyName", "localhost:8080"),
              "localhost:8080");
    // The trailing space of the default "3000 " comes back trimmed.
    EXPECT_EQ(module.ReadIni(module.SettingsFile(), "Form", "MessageTime", "3000 "), "3000");
}

TEST_F(SettingsFileTest, WritesAtomicallyAndKeepsEveryValueOnItsLine) {
    const std::string file = module.SettingsFile();
    // The CR LF inside the value is removed, so a value can never add a line to the file. An empty
    // value is still written, and it reads back as empty instead of as the default.
    module.WriteIni(file, "Prox", "ProxyName", "ab\r\ncd");
    module.WriteIni(file, "Prox", "Empty", "");
    EXPECT_EQ(ReadFile(file), "[Prox]\r\nProxyName=abcd\r\nEmpty=\r\n");
    EXPECT_EQ(module.ReadIni(file, "Prox", "Empty", "default"), "");
    // The write uses a temporary name beside the file, and that name is gone afterwards; the
    // folder holds pref.ini alone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(file + ".tmp")));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"pref.ini"});
}

TEST_F(SettingsFileTest, WritesNothingThroughALinkPlantedUnderATemporaryName) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir elsewhere;
    const std::string victim = elsewhere.File("victim");
    WriteFile(victim, "another file of the user's");
    const std::string file = module.SettingsFile();
    // A symbolic link already sits under the temporary name, pointing at a file in another folder.
    // The write must neither write through it nor remove it.
    fs::create_symlink(fs::u8path(victim), fs::u8path(file + ".tmp"));

    EXPECT_TRUE(store.Write(file, "Prox", "ProxyName", "p:1"));
    EXPECT_EQ(ReadFile(victim), "another file of the user's");
    // pref.ini ends up as a plain file, not as the planted link moved into place.
    EXPECT_FALSE(fs::is_symlink(fs::u8path(file)));
    EXPECT_EQ(ReadFile(file), "[Prox]\r\nProxyName=p:1\r\n");
    // No temporary file is left; the planted link is not the program's to remove.
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"pref.ini", "pref.ini.tmp"}));
}

TEST(FileSystemLocation, ProbesTheFolderWithoutTouchingWhatIsInIt) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir dir, elsewhere;
    const std::string victim = elsewhere.File("victim");
    WriteFile(victim, "another file of the user's");
    // The probe's file name is taken by a link to another folder's file. CanCreateFilesIn must
    // still answer true, and leave both that file and this folder unchanged.
    fs::create_symlink(fs::u8path(victim), fs::u8path(dir.File(".tolvanix-write-test")));

    EXPECT_TRUE(FileSystemLocation().CanCreateFilesIn(dir.Path()));
    EXPECT_EQ(ReadFile(victim), "another file of the user's");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{".tolvanix-write-test"});
}

TEST(PortableProfileStore, ReplacesTheFileAtTheEndOfItsLinksAndKeepsItsPermissions) {
    SKIP_WITHOUT_POSIX_FILES();
    struct Case {
        fs::perms mode;
        int links;  // 1: pref.ini leads to the file; 2: through a relative link beside it
    };
    // With no links pref.ini is the plain file. With one it is an absolute link to kept.ini in
    // another folder. With two it is a relative link to middle.ini, which links on to kept.ini.
    const Case cases[] = {
        {fs::perms(0600), 0}, {fs::perms(0644), 0}, {fs::perms(0600), 1}, {fs::perms(0640), 2},
    };
    Utf8Codec codec;
    PortableProfileStore store(codec);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.links << " links, mode " << std::oct << int(c.mode));
        TempDir programDir, targetDir;
        const fs::path file = fs::u8path(programDir.File("pref.ini"));
        const fs::path target = c.links ? fs::u8path(targetDir.File("kept.ini")) : file;
        WriteFile(target.u8string(), "[Form]\r\nA=1\r\n");
        fs::permissions(target, c.mode);
        if (c.links == 1) fs::create_symlink(target, file);
        if (c.links == 2) {
            fs::create_symlink(target, fs::u8path(programDir.File("middle.ini")));
            fs::create_symlink("middle.ini", file);
        }

        // Write must follow the whole chain and replace only the final file: the target gains B=2
        // and keeps its mode, and each link still points where it did.
        ASSERT_TRUE(store.Write(file.u8string(), "Form", "B", "2"));
        EXPECT_EQ(ReadFile(target.u8string()), "[Form]\r\nA=1\r\nB=2\r\n");
        EXPECT_EQ(int(fs::status(target).permissions()), int(c.mode));
        EXPECT_EQ(fs::is_symlink(file), c.links > 0);
        if (c.links) {
            EXPECT_EQ(Entries(targetDir.Path()), std::vector<std::string>{"kept.ini"});
            EXPECT_EQ(fs::read_symlink(file), c.links == 1 ? target : fs::path("middle.ini"));
        }
        // The program folder holds pref.ini, plus middle.ini when there are two links; no
        // temporary file is left in either folder.
        EXPECT_EQ(Entries(programDir.Path()).size(), std::size_t(c.links == 2 ? 2 : 1));
    }
}

TEST_F(SettingsFileTest, ReadsAtMost254Characters) {
    const std::string file = module.SettingsFile();
    WriteFile(file, "[Prox]\r\nProxyName=" + std::string(300, 'x') + "\r\n");
    // A value is cut to 254 characters, so 300 x's read back as 254.
    EXPECT_EQ(module.ReadIni(file, "Prox", "ProxyName", ""), std::string(254, 'x'));
    // Cyrillic text is cut by characters, never inside one.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    WriteFile(file, "[Auzh]\r\nAuzhName=" + cyrillic + "\r\n");
    // Each "ж" is two UTF-8 bytes, so 254 characters are 508 bytes, and the cut falls between
    // characters.
    EXPECT_EQ(module.ReadIni(file, "Auzh", "AuzhName", ""), cyrillic.substr(0, 254 * 2));
}

TEST(AppDir, AddsExactlyOneSeparator) {
    // A path that already ends in the separator, such as a drive root, gets none added.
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
    // The program folder's pref.ini is used when that folder is writable, or when the file already
    // exists there. Only when both fail does the path move to the user's folder.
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
    // A half rounds to the even neighbour: 0.5 gives 0, 1.5 and 2.5 give 2, and 3.5 gives 4, but
    // 2.51 gives 3. A comma as decimal mark, an empty string or a lone "." give nothing, while
    // "1." and ".5" are numbers.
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
    // Any nonzero number reads as true, including -1 and 0.4. True and False match in any letter
    // case after trimming, and other words are not truth values.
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
    // Text without the "protected:" prefix is taken as older plain Base64 and decoded; prefixed
    // text goes to the secret store, whose fake reverses it.
    EXPECT_EQ(RestorePassword(secrets, codec, "AuzhPass", "c2VjcmV0"), "secret");
    EXPECT_EQ(RestorePassword(secrets, codec, "AuzhPass", "protected:terces"), "secret");
    EXPECT_EQ(RestorePassword(secrets, codec, "AuzhPass", ""), "");
    EXPECT_EQ(ProtectPassword(secrets, "AuzhPass", "secret"), "protected:terces");
    secrets.available = false;
    // With the store unavailable, ProtectPassword gives an empty string, so nothing of the
    // password is returned for saving.
    EXPECT_EQ(ProtectPassword(secrets, "AuzhPass", "secret"), "");
}

}  // namespace
}  // namespace tolvanix::settings
