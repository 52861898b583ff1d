// INI files read and written as the Windows private-profile functions do,
// for platforms that lack them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ports.h"

namespace tolvanix::settings {

// The text of an INI file, edited one value at a time. Section and key
// names match without regard to case; spaces around names and values are
// ignored on reading, and a value in matching quotes loses them. Every line
// the edit does not concern stays as it was.
class IniText {
public:
    explicit IniText(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    // The value, or empty when the section or the key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets the value, without blanks around it: an existing key keeps its
    // line, a new key goes at the end of its section, a new section at the
    // end of the file (no blank line before it). Every other line stays as
    // it was.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Opens for writing a new file named `start` followed by a dot and random
// hex digits; `created` names it. A file or link already under that name is
// never opened (fopen's "x": O_CREAT|O_EXCL where the C library honours it;
// the random name keeps clear of planted names where it does not). Null
// when no file could be made.
std::FILE* CreateUniqueFile(const std::filesystem::path& start, std::filesystem::path& created);

// A ProfileStore on files, through the standard library. The bytes of the
// file are in the system's code page.
class PortableProfileStore : public ProfileStore {
public:
    explicit PortableProfileStore(Codec& codec) : codec_(codec) {}

    std::string Read(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& fallback) override;
    // The file is replaced whole through a new temporary file in its folder,
    // so a crash never leaves it torn; the replacement keeps the file's
    // permissions. When the file is a link, the file at the end of its chain
    // is replaced, in that file's folder, and the link stays a link.
    bool Write(const std::string& file, const std::string& section, const std::string& key,
               const std::string& value) override;

private:
    Codec& codec_;
};

}  // namespace tolvanix::settings
