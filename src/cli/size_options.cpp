#include "size_options.h"

namespace tolvanix::cli {

std::string UsageText() {
    return "Usage: tolvanix-size [--proxy HOST:PORT] [--proxy-user NAME] [--user NAME] "
           "[--verbose] URL\n"
           "Tells the size of a file on the web with an HTTP HEAD request.\n"
           "\n"
           "  --proxy HOST:PORT   connect through this HTTP proxy\n"
           "  --proxy-user NAME   log in to the proxy as NAME (password: TOLVANIX_PROXY_PASSWORD)\n"
           "  --user NAME         log in to the site as NAME (password: TOLVANIX_PASSWORD)\n"
           "  --verbose           also print the server's answer\n"
           "  --help, --version\n";
}

std::optional<Reply> ReplyWithoutQuery(const Arguments& arguments) {
    switch (arguments.action) {
        case Arguments::Action::Help:
            return Reply{false, UsageText(), kExitSize};
        case Arguments::Action::Version:
            return Reply{false, std::string(kVersionText) + "\n", kExitSize};
        case Arguments::Action::Usage:
            return Reply{true, arguments.problem + "\n\n" + UsageText(), kExitUsage};
        case Arguments::Action::Query:
            break;
    }
    return std::nullopt;
}

Arguments ReadArguments(const std::vector<std::string>& args,
                        const std::function<std::optional<std::string>(const char*)>& environment) {
    Arguments result;
    auto usage = [&result](std::string problem) {
        result.action = Arguments::Action::Usage;
        result.problem = std::move(problem);
        return result;
    };
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        auto value = [&](std::optional<std::string>& into) {
            if (inlineValue) {
                into = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            result.action = Arguments::Action::Help;
            return result;
        } else if (arg == "--version") {
            result.action = Arguments::Action::Version;
            return result;
        } else if (arg == "--verbose" && !inlineValue) {
            result.options.verbose = true;
        } else if (arg == "--proxy") {
            if (!value(result.options.proxy)) return usage("--proxy needs HOST:PORT.");
        } else if (arg == "--proxy-user") {
            if (!value(result.options.proxyUser)) return usage("--proxy-user needs a NAME.");
        } else if (arg == "--user") {
            if (!value(result.options.siteUser)) return usage("--user needs a NAME.");
        } else if (arg == "--") {
            urls.insert(urls.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("Unknown option " + args[i] + ".");
        } else {
            urls.push_back(args[i]);
        }
    }
    if (urls.empty()) return usage("Give the URL.");
    if (urls.size() > 1) return usage("Give one URL only.");
    if (result.options.proxyUser && !result.options.proxy)
        return usage("--proxy-user needs --proxy.");
    result.options.url = urls.front();
    if (result.options.siteUser)
        result.options.sitePassword = environment("TOLVANIX_PASSWORD").value_or("");
    if (result.options.proxyUser)
        result.options.proxyPassword = environment("TOLVANIX_PROXY_PASSWORD").value_or("");
    result.action = Arguments::Action::Query;
    return result;
}

}  // namespace tolvanix::cli
