// pref.ini through the system's own private-profile functions: the file
// stays in the ANSI code page, as every earlier version wrote it.
#pragma once

#include <optional>
#include <string>

#include "ports.h"

namespace tolvanix::win32 {

class PrivateProfileStore : public ProfileStore {
public:
    explicit PrivateProfileStore(Codec& codec) : codec_(codec) {}

    std::string Read(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& fallback) override;
    bool Write(const std::string& file, const std::string& section, const std::string& key,
               const std::string& value) override;

    // The file's path as the ANSI functions can take it: the path itself,
    // or with its folder in the short 8.3 form when the folder's name has
    // characters the code page lacks. Empty when neither works.
    static std::optional<std::string> AnsiPath(const std::string& utf8Path);

private:
    Codec& codec_;
};

}  // namespace tolvanix::win32
