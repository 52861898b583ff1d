// The core's own INI reader and writer (used where the system has no
// private-profile functions) held against the real ones: the same files
// read alike, and the same writes give the same bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "temp_dir.h"

namespace tolvanix::win32 {
namespace {

using settings::IniText;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Files as users have them: written by the program, edited by hand, moved
// between systems. `systemForm`: laid out as the system's writer lays out
// what it writes (CRLF, no blank lines, no blanks around names).
struct Fixture {
    const char* name;
    std::string bytes;
    bool systemForm = false;
};

const std::vector<Fixture>& Fixtures() {
    static const std::vector<Fixture> fixtures = {
        {"written by the program",
         "[Form]\r\nCachedLinkMessage=1\r\nConnectingMessage=1\r\nMinOrNorm=0\r\nVisible=True\r\n"
         "[Prox]\r\nProxyName=localhost:8080\r\n[Auzh]\r\nAuzhName=\r\nAuzhPass=\r\n",
         true},
        {"blank lines between sections",
         "[Form]\r\nAutoSize=1\r\n\r\n[Prox]\r\nProxyName=proxy:3128\r\n\r\n[Auzh]\r\nAuzhName=me\r\n"},
        {"hand-edited: spaces, tabs, comments",
         "; settings\r\n[Form]\r\n  MinOrNorm  =  1  \r\n\tAutoSize\t=\t1\t\r\n; AutoSize=0\r\n"
         "# UseProxy=1\r\nMessageTime = 5000 ; ms\r\n"},
        {"quotes",
         "[Prox]\r\nProxyName=\"proxy:3128\"\r\nSingle='x y'\r\nHalf=\"open\r\nInner=a\"b\"c\r\n"
         "Spaced=\"  two  \"\r\n"},
        {"case and repeats",
         "[FORM]\r\nautosize=1\r\nAutoSize=0\r\n[form]\r\nMinOrNorm=2\r\n[Form]\r\nVisible=False\r\n"},
        {"odd lines",
         "garbage before any section\r\n[Form]\r\nno equals sign\r\n=no key\r\nEq=a=b\r\n"
         "Empty=\r\n  [ Prox ]  \r\nProxyName=p:1\r\n[Auzh] trailing words\r\nAuzhName=n\r\n"
         "[Broken\r\nX=1\r\n"},
        {"Unix line ends, no final one",
         "[Form]\nAutoSize=1\nMinOrNorm=1\n[Prox]\nProxyName=p:2"},
        {"Cyrillic in the ANSI code page",
         "[Auzh]\r\nAuzhName=\xcf\xf0\xee\xea\xf1\xe8\r\n[\xd0\xe0\xe7\xe4\xe5\xeb]\r\n"
         "\xca\xeb\xfe\xf7=\xc7\xed\xe0\xf7\xe5\xed\xe8\xe5\r\n",
         true},
        {"a long value", "[Prox]\r\nProxyName=" + std::string(300, 'x') + "\r\n", true},
        {"empty file", "", true},
    };
    return fixtures;
}

struct Where {
    std::string section;
    std::string key;
};

const std::vector<Where>& Keys() {
    static const std::vector<Where> keys = {
        {"Form", "CachedLinkMessage"}, {"Form", "AutoSize"},  {"Form", "MinOrNorm"},
        {"Form", "Visible"},           {"Form", "MessageTime"}, {"Form", "UseProxy"},
        {"form", "autosize"},          {"Form", "Eq"},        {"Form", "Empty"},
        {"Form", "no equals sign"},    {"Prox", "ProxyName"},
        {"Prox", "Single"},            {"Prox", "Half"},      {"Prox", "Inner"},
        {"Prox", "Spaced"},            {"Auzh", "AuzhName"},  {"Auzh", "AuzhPass"},
        {"Broken", "X"},               {"Missing", "Key"},
        {"\xd0\xe0\xe7\xe4\xe5\xeb", "\xca\xeb\xfe\xf7"},
    };
    return keys;
}

// What the system reads; empty when the key is missing.
std::optional<std::string> SystemRead(const std::string& path, const Where& where) {
    static const char kMissing[] = "\x01missing";
    std::vector<char> buffer(4096);
    const DWORD copied = GetPrivateProfileStringA(where.section.c_str(), where.key.c_str(), kMissing,
                                                  buffer.data(), DWORD(buffer.size()), path.c_str());
    const std::string value(buffer.data(), copied);
    if (value == kMissing) return std::nullopt;
    return value;
}

std::string AnsiPath(const std::filesystem::path& path) { return path.string(); }

TEST(ProfileCompat, FilesReadAlike) {
    TempDir dir;
    const auto file = dir.File(L"pref.ini");
    for (const Fixture& fixture : Fixtures()) {
        WriteBytes(file, fixture.bytes);
        const IniText ini(fixture.bytes);
        for (const Where& where : Keys()) {
            SCOPED_TRACE(std::string(fixture.name) + ": [" + where.section + "] " + where.key);
            EXPECT_EQ(ini.Get(where.section, where.key), SystemRead(AnsiPath(file), where));
        }
    }
}

struct Write {
    const char* section;
    const char* key;
    std::string value;
};

// The program's own writes (check boxes at once, the rest at close), then
// a user's edits of names in another case, an empty value and a new section.
const std::vector<Write>& Writes() {
    static const std::vector<Write> writes = {
        {"Form", "CachedLinkMessage", "1"},
        {"Form", "ConnectingMessage", "1"},
        {"Form", "AutoSize", "1"},
        {"Prox", "ProxyName", "proxy:3128"},
        {"Auzh", "SiteAuzhName", "anna"},
        {"Auzh", "SiteAuzhPass", "protected:AQAAANCMnd8BFdERjHoAwE"},
        {"Auzh", "AuzhName", ""},
        {"Form", "MinOrNorm", "0"},
        {"Form", "Visible", "True"},
        {"form", "autosize", "0"},
        {"PROX", "ProxyName", "  host name:3128"},
        {"Extra Section", "Key", "\xcf\xf0\xee\xea\xf1\xe8"},
        {"Form", "Visible", "False"},
    };
    return writes;
}

// Files the system laid out come out byte for byte as the system writes
// them. Hand-made files keep their own layout where the system's writer
// (Wine's, here) redoes it; Windows keeps it as well. For those, what the
// system reads back must be the same.
TEST(ProfileCompat, WritesGiveTheSameBytesOrTheSameValues) {
    TempDir dir;
    const auto systemFile = dir.File(L"system.ini");
    const auto ownFile = dir.File(L"own.ini");
    for (const Fixture& start : Fixtures()) {
        SCOPED_TRACE(start.name);
        std::filesystem::remove(systemFile);
        if (!start.bytes.empty()) WriteBytes(systemFile, start.bytes);
        IniText ini(start.bytes);
        for (const Write& write : Writes()) {
            WritePrivateProfileStringA(write.section, write.key, write.value.c_str(),
                                       AnsiPath(systemFile).c_str());
            ini.Set(write.section, write.key, write.value);
            if (!start.systemForm) continue;
            const std::string system = ReadBytes(systemFile);
            EXPECT_EQ(ini.Bytes(), system) << "after [" << write.section << "] " << write.key;
            if (ini.Bytes() != system) break;  // the rest would differ as well
        }
        WriteBytes(ownFile, ini.Bytes());
        std::vector<Where> keys = Keys();
        for (const Write& write : Writes()) keys.push_back({write.section, write.key});
        for (const Where& where : keys) {
            SCOPED_TRACE("[" + where.section + "] " + where.key);
            EXPECT_EQ(SystemRead(AnsiPath(ownFile), where), SystemRead(AnsiPath(systemFile), where));
        }
    }
}

}  // namespace
}  // namespace tolvanix::win32
