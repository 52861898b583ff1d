/*
 * Turns the command line into SizeOptions for one or many addresses and decides what can be
 * answered without a query. ReadArguments walks the arguments once, taking each option's value
 * after '=' or from the next argument. It checks what can be checked at once, then fills passwords
 * and proxy variables from the environment. ReplyWithoutQuery turns help, version and usage
 * results into text and an exit status. OneLineEach picks the output layout.
 */
#include "size_options.h"

#include <climits>

#include "query/connection.h"
#include "text/ascii.h"

namespace tolvanix::cli {
namespace {

// Seconds, with up to three decimals counted; empty unless above 0 and
// within what a timer takes.
std::optional<int> ReadSeconds(const std::string& text) {
    // Examples: "1.5" gives 1000 + 5*100 = 1500 ms, ".25" gives 250, "5." gives 5000, and "."
    // gives none.
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // A sign, a space or a second dot fails the digit test: in "1.2.3" the fraction "2.3" holds a
    // dot.
    for (char c : whole + fraction)
        if (!text::IsDigit(c)) return std::nullopt;
    const auto seconds = whole.empty() ? std::optional<std::uint64_t>(0)
                                       : text::ReadWholeNumber(whole, INT_MAX / 1000);
    if (!seconds) return std::nullopt;
    std::uint64_t ms = *seconds * 1000;
    std::uint64_t scale = 100;
    // The scale steps 100, 10, 1 for the first three decimals; any decimals beyond those are
    // ignored.
    for (std::size_t i = 0; i < fraction.size() && i < 3; ++i, scale /= 10)
        ms += std::uint64_t(fraction[i] - '0') * scale;
    // "0" or "0.0004" round down to 0 ms, which is refused like any value not above 0.
    if (ms == 0) return std::nullopt;
    return int(ms);
}

}  // namespace

bool SizeOptions::OneLineEach() const {
    // --json, more than one URL, or any "-" give one line per address; only a single plain URL
    // keeps the single-address layout.
    if (json || urls.size() > 1) return true;
    for (const std::string& url : urls)
        if (url == kStandardInput) return true;
    return false;
}

std::string UsageText() {
    return "Usage: tolvanix-size [options] URL...\n"
           "Tells the size of files on the web with HTTP HEAD requests.\n"
           "\n"
           "  URL                 an http:// or https:// address; - reads addresses from\n"
           "                      standard input, one a line (blank lines and lines\n"
           "                      starting with # skipped)\n"
           "  --parallel N        query N addresses at once, 1 to 32 (default 4), each on\n"
           "                      its own connection\n"
           "  --timeout SECONDS   time limit of each address, redirects included (default 30)\n"
           "  --json              JSON Lines: an object for each address with url, final_url,\n"
           "                      status, size, size_text, file_name, method, response_ms\n"
           "                      and error (null, or its code and message)\n"
           "  --proxy HOST:PORT   connect through this HTTP proxy\n"
           "  --no-proxy          ignore the proxy variables\n"
           "  --proxy-user NAME   log in to the proxy as NAME (password: TOLVANIX_PROXY_PASSWORD)\n"
           "  --user NAME         log in to the site as NAME (password: TOLVANIX_PASSWORD)\n"
           "  --cacert FILE       trust the certificates in FILE (PEM) for https servers,\n"
           "                      instead of the system's trusted ones\n"
           "  --verbose           also print the server's answer\n"
           "  --help, --version\n"
           "\n"
           "One address: its result line (size - file name) and the response time on\n"
           "standard output, the log on standard error, or there an error as\n"
           "\"Error <code>: <message>\".\n"
           "Several addresses, a -, or --json: one line for each address on standard\n"
           "output, in the order given: its result line or its error, then the address\n"
           "(or its JSON object). The log goes to standard error only with --verbose,\n"
           "each line after its address, and with the server's answer.\n"
           "\n"
           "Proxy variables, as curl reads them: http_proxy (lower case only),\n"
           "https_proxy, all_proxy, no_proxy (these also in upper case). A proxy URL\n"
           "is [http://][user:password@]host[:port] (port 1080 by default; the login\n"
           "percent-decoded). no_proxy: comma-separated host names, domains, IP\n"
           "addresses, or *. --proxy overrides them; --no-proxy ignores them.\n"
           "\n"
           "Exit status: 0 when every address was sized, 1 when any was not, 2 for bad\n"
           "arguments.\n";
}

// Help and version go to standard output with status 0; a usage problem goes to standard error,
// ahead of the usage text, with status 2; a query gets none.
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

Arguments ReadArguments(const std::vector<std::string>& args, const Environment& environment,
                        const FileReadable& readable) {
    Arguments result;
    // Returns a copy of the result marked Usage, which each caller returns at once.
    auto usage = [&result](std::string problem) {
        result.action = Arguments::Action::Usage;
        result.problem = std::move(problem);
        return result;
    };
    SizeOptions& options = result.options;
    bool ignoreProxyVariables = false;
    std::vector<std::string>& urls = options.urls;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split at their first '=': "--proxy=h:8080" gives
        // "--proxy" with the value "h:8080".
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        // An inline value wins; otherwise the next argument is consumed by advancing i, and this
        // fails at the end of the list.
        auto value = [&](std::optional<std::string>& into) {
            if (inlineValue) {
                into = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::optional<std::string> given;
        // Help and version return at once, so later arguments are never checked.
        if (arg == "--help" || arg == "-h") {
            result.action = Arguments::Action::Help;
            return result;
        } else if (arg == "--version") {
            result.action = Arguments::Action::Version;
            return result;
        } else if (arg == "--verbose" && !inlineValue) {
            options.verbose = true;
        } else if (arg == "--json" && !inlineValue) {
            options.json = true;
        } else if (arg == "--no-proxy" && !inlineValue) {
            ignoreProxyVariables = true;
        } else if (arg == "--proxy") {
            // Checked here: a proxy that cannot be used is a mistake in the
            // command, not something any address could succeed with.
            if (!value(options.proxy) || !query::ParseProxyAddress(*options.proxy))
                return usage("--proxy needs HOST:PORT.");
        } else if (arg == "--proxy-user") {
            if (!value(options.proxyUser)) return usage("--proxy-user needs a NAME.");
        } else if (arg == "--cacert") {
            // A file that cannot be read is a mistake in the command: said
            // now, not as an untrusted certificate later.
            if (!value(given) || given->empty()) return usage("--cacert needs a FILE.");
            // With no readable check supplied, any non-empty name is taken.
            if (readable && !readable(*given)) return usage("--cacert: cannot read " + *given + ".");
            options.trustedCertificatesFile = *given;
        } else if (arg == "--user") {
            if (!value(options.siteUser)) return usage("--user needs a NAME.");
        } else if (arg == "--parallel") {
            // The count is read with kMostParallel as its limit; 0 is refused separately.
            const auto count = value(given) ? text::ReadWholeNumber(*given, kMostParallel)
                                            : std::nullopt;
            if (!count || *count == 0)
                return usage("--parallel needs a number from 1 to " +
                             std::to_string(kMostParallel) + ".");
            options.parallel = int(*count);
        } else if (arg == "--timeout") {
            const auto ms = value(given) ? ReadSeconds(*given) : std::nullopt;
            if (!ms) return usage("--timeout needs a number of seconds above 0.");
            options.timeoutMs = *ms;
        } else if (arg == "--") {
            // After "--" every argument is an address, even one that starts with '-'.
            urls.insert(urls.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("Unknown option " + args[i] + ".");
        } else {
            // The original argument is kept, with any '=' it held.
            urls.push_back(args[i]);
        }
    }
    if (urls.empty()) return usage("Give the URL.");
    // Checked after the loop, so --proxy may come before or after --proxy-user.
    if (options.proxyUser && !options.proxy) return usage("--proxy-user needs --proxy.");
    if (options.siteUser) options.sitePassword = environment("TOLVANIX_PASSWORD").value_or("");
    if (options.proxyUser)
        options.proxyPassword = environment("TOLVANIX_PROXY_PASSWORD").value_or("");
    // The proxy variables are read only when neither --proxy nor --no-proxy was given; otherwise
    // proxyEnvironment is left as it is.
    if (!options.proxy && !ignoreProxyVariables)
        options.proxyEnvironment = ProxyEnvironment::Read(environment);
    result.action = Arguments::Action::Query;
    return result;
}

}  // namespace tolvanix::cli
