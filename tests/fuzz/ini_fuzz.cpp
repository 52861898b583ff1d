// The settings file: whatever pref.ini holds, reading never fails, a write
// reads back as written, a second equal write changes nothing, and no other
// key's value moves.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "settings/ini_file.h"
#include "text/ascii.h"

using tolvanix::settings::IniText;
namespace text = tolvanix::text;

namespace {

// A name as the program's own calls give them: no line breaks, no brackets
// or "=" that would make the line something else, no comment mark first.
std::string Name(std::string raw) {
    std::string name;
    for (char c : raw)
        if (c != '\r' && c != '\n' && c != '[' && c != ']' && c != '=' && c != '\0') name += c;
    for (;;) {
        name = std::string(text::Trim(name, " \t"));
        if (name.empty() || (name[0] != ';' && name[0] != '#')) return name;
        name.erase(0, 1);
    }
}

// What reading gives back for a written value: blanks trimmed, one pair of
// matching quotes removed.
std::string AsRead(const std::string& value) {
    std::string v(text::Trim(value, " \t"));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = Name(input.ConsumeRandomLengthString(24));
    const std::string key = Name(input.ConsumeRandomLengthString(24));
    const std::string otherKey = Name(input.ConsumeRandomLengthString(24));
    std::string value;
    for (char c : input.ConsumeRandomLengthString(64))
        if (c != '\r' && c != '\n') value += c;
    const std::string file = input.ConsumeRemainingBytesAsString();

    IniText ini(file);
    (void)ini.Get(section, key);
    if (section.empty() || key.empty()) return 0;

    const bool probeOther = !otherKey.empty() && !text::EqualsIgnoreCase(otherKey, key);
    const auto otherBefore = probeOther ? ini.Get(section, otherKey) : std::nullopt;

    ini.Set(section, key, value);
    FUZZ_CHECK(ini.Get(section, key) == AsRead(value));
    if (probeOther) FUZZ_CHECK(ini.Get(section, otherKey) == otherBefore);

    const std::string once = ini.Bytes();
    ini.Set(section, key, value);
    FUZZ_CHECK(ini.Bytes() == once);
    return 0;
}
