// The size command's arguments, read with the standard library only, so
// the Windows and the Linux command read them alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvanix::cli {

struct SizeOptions {
    std::string url;
    std::optional<std::string> proxy;      // host:port
    std::optional<std::string> proxyUser;  // proxy login on when given
    std::optional<std::string> siteUser;   // site login on when given
    std::string proxyPassword;
    std::string sitePassword;
    bool verbose = false;
};

enum ExitStatus { kExitSize = 0, kExitNoSize = 1, kExitUsage = 2 };

struct Arguments {
    enum class Action { Query, Help, Version, Usage };
    Action action = Action::Usage;
    SizeOptions options;
    std::string problem;  // for Usage
};

// `args` without the program's name. Passwords come from `environment`
// (TOLVANIX_PASSWORD, TOLVANIX_PROXY_PASSWORD), never from the command line.
Arguments ReadArguments(const std::vector<std::string>& args,
                        const std::function<std::optional<std::string>(const char*)>& environment);

std::string UsageText();
inline constexpr const char* kVersionText = "tolvanix-size 1.5.75";

// What the command prints, and where, when it is asked for no query: help,
// its version, or a usage problem. Empty for a query.
struct Reply {
    bool toStandardError = false;
    std::string text;
    int status = kExitSize;
};
std::optional<Reply> ReplyWithoutQuery(const Arguments& arguments);

}  // namespace tolvanix::cli
