// One size query without a window: the window's own model, driven from the
// command line, its log on standard error and its result on standard output.
#pragma once

#include <QString>
#include <optional>
#include <string>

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

// Runs the query in the current Qt event loop and returns the exit status.
int RunSizeQuery(const SizeOptions& options);

}  // namespace tolvanix::cli
