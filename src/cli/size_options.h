// The size command's arguments, read with the standard library only, so
// the Windows and the Linux command read them alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proxy_environment.h"
#include "query/size_query.h"

namespace tolvanix::cli {

// The argument that stands for the addresses on standard input.
inline constexpr const char* kStandardInput = "-";

struct SizeOptions {
    std::vector<std::string> urls;         // as given, kStandardInput among them
    std::optional<std::string> proxy;      // host:port
    std::optional<std::string> proxyUser;  // proxy login on when given
    std::optional<std::string> siteUser;   // site login on when given
    std::string proxyPassword;
    std::string sitePassword;
    bool verbose = false;
    bool json = false;
    int parallel = 4;
    int timeoutMs = query::SizeQueryInput::kDefaultTimeoutMs;
    // --cacert: a PEM file trusted instead of the system's store.
    std::string trustedCertificatesFile;
    // Where neither --proxy nor --no-proxy was given.
    std::optional<ProxyEnvironment> proxyEnvironment;

    // Several addresses, a list on standard input or JSON: one line for
    // each address. Otherwise the one address is reported as it always was.
    bool OneLineEach() const;
};

enum ExitStatus { kExitSize = 0, kExitNoSize = 1, kExitUsage = 2 };

inline constexpr int kMostParallel = 32;

struct Arguments {
    enum class Action { Query, Help, Version, Usage };
    Action action = Action::Usage;
    SizeOptions options;
    std::string problem;  // for Usage
};

// Whether the platform can open a file for reading.
using FileReadable = std::function<bool(const std::string& path)>;

// `args` without the program's name. Passwords come from `environment`
// (TOLVANIX_PASSWORD, TOLVANIX_PROXY_PASSWORD), never from the command line;
// so do the proxy variables. `readable`, when given, checks --cacert's file.
Arguments ReadArguments(const std::vector<std::string>& args, const Environment& environment,
                        const FileReadable& readable = {});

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
