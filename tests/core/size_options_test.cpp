/*
 * Tests ReadArguments, which turns the size query's command line into an action and its options.
 * The Environment function answers only the two password variables, so the tests can see when each
 * password is taken. A FileReadable callback decides which --cacert files can be read. Every
 * refused input must give Action::Usage together with a non-empty problem text.
 */
#include "size_options.h"

#include <gtest/gtest.h>

namespace tolvanix::cli {
namespace {

using Action = Arguments::Action;

std::optional<std::string> Environment(const char* name) {
    if (std::string(name) == "TOLVANIX_PASSWORD") return "site-secret";
    if (std::string(name) == "TOLVANIX_PROXY_PASSWORD") return "proxy-secret";
    // Any other variable name reads as unset.
    return std::nullopt;
}

TEST(SizeArguments, ReadsOptionsAndTakesPasswordsFromTheEnvironment) {
    const auto a = ReadArguments({"--proxy", "p:3128", "--proxy-user=pu", "--user", "su",
                                  "--verbose", "http://s/a"},
                                 Environment);
    ASSERT_EQ(a.action, Action::Query);
    EXPECT_EQ(a.options.urls, std::vector<std::string>{"http://s/a"});
    EXPECT_EQ(a.options.proxy, "p:3128");
    EXPECT_EQ(a.options.proxyUser, "pu");
    EXPECT_EQ(a.options.siteUser, "su");
    EXPECT_EQ(a.options.sitePassword, "site-secret");
    // Both passwords come from the environment variables, never from the command line.
    EXPECT_EQ(a.options.proxyPassword, "proxy-secret");
    EXPECT_TRUE(a.options.verbose);

    const auto plain = ReadArguments({"http://s/a"}, Environment);
    EXPECT_FALSE(plain.options.siteUser);
    // Without --user the site password stays empty, even though its variable is set.
    EXPECT_EQ(plain.options.sitePassword, "") << "no login, no password";
    // After "--", an argument that starts with '-' is an address, not an option.
    EXPECT_EQ(ReadArguments({"--", "-odd"}, Environment).options.urls,
              std::vector<std::string>{"-odd"});
}

TEST(SizeArguments, RefusesWhatItCannotUse) {
    // The refused cases are: no address at all; an option missing its value; --password given
    // directly; a proxy user with no proxy; a value on a flag that takes none; a proxy without a
    // usable port, or given with a scheme; --parallel outside 1 to 32 or not a number; and a
    // timeout that is not positive, rounds to zero milliseconds, uses an exponent, is too large or
    // is empty.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--proxy"},
        {"--proxy", "p:1", "--user"},
        {"--password", "x", "http://s/a"},
        {"--proxy-user", "pu", "http://s/a"},
        {"--verbose=yes", "http://s/a"},
        {"--proxy", "p", "http://s/a"},          // no port
        {"--proxy=p:0", "http://s/a"},
        {"--proxy", "http://p:3128", "http://s/a"},
        {"--parallel", "0", "http://s/a"},
        {"--parallel", "33", "http://s/a"},
        {"--parallel", "-1", "http://s/a"},
        {"--parallel", "two", "http://s/a"},
        {"--parallel"},
        {"--timeout", "0", "http://s/a"},
        {"--timeout", "0.0001", "http://s/a"},
        {"--timeout", "-5", "http://s/a"},
        {"--timeout", "1e3", "http://s/a"},
        {"--timeout", "99999999", "http://s/a"},
        {"--timeout=", "http://s/a"},
        {"--json=1", "http://s/a"},
        {"--json"},
    };
    for (const auto& args : cases) {
        const auto a = ReadArguments(args, Environment);
        EXPECT_EQ(a.action, Action::Usage) << ::testing::PrintToString(args);
        EXPECT_FALSE(a.problem.empty());
    }
    // --help wins even when it comes after an address.
    EXPECT_EQ(ReadArguments({"http://s/a", "--help"}, Environment).action, Action::Help);
    const auto problem = ReadArguments({"--parallel", "40", "http://s/a"}, Environment).problem;
    EXPECT_EQ(problem, "--parallel needs a number from 1 to 32.");
    EXPECT_EQ(ReadArguments({"--version"}, Environment).action, Action::Version);
}

TEST(SizeArguments, TakesSeveralAddressesAndTheListOptions) {
    const auto a = ReadArguments({"--json", "--parallel=7", "--timeout", "2.5", "--no-proxy",
                                  "http://s/1", "-", "http://s/2"},
                                 Environment);
    ASSERT_EQ(a.action, Action::Query);
    // "-" is kept as an address in its own place among the others.
    EXPECT_EQ(a.options.urls, (std::vector<std::string>{"http://s/1", "-", "http://s/2"}));
    EXPECT_TRUE(a.options.json);
    EXPECT_EQ(a.options.parallel, 7);
    // The timeout is read in decimal seconds and stored as whole milliseconds: 2.5 gives 2500.
    EXPECT_EQ(a.options.timeoutMs, 2500);
    EXPECT_FALSE(a.options.proxyEnvironment) << "--no-proxy";
    EXPECT_TRUE(a.options.OneLineEach());

    const auto plain = ReadArguments({"http://s/1"}, Environment);
    // Without options, four addresses are queried at once and the timeout is 30 seconds.
    EXPECT_EQ(plain.options.parallel, 4);
    EXPECT_EQ(plain.options.timeoutMs, 30000);
    EXPECT_TRUE(plain.options.proxyEnvironment) << "the proxy variables count";
    EXPECT_FALSE(plain.options.json);
    EXPECT_FALSE(plain.options.OneLineEach()) << "one address: reported as it always was";
    EXPECT_FALSE(ReadArguments({"--proxy", "[::1]:3128", "http://s/1"}, Environment)
                     .options.proxyEnvironment)
        << "--proxy overrides the variables";

    // One line each is chosen for several addresses, for "-" even on its own, and for --json. A
    // single address, with or without --verbose, is not.
    const struct {
        std::vector<std::string> args;
        bool oneLineEach;
    } modes[] = {
        {{"http://s/1", "http://s/2"}, true},
        {{"-"}, true},
        {{"--", "-"}, true},
        {{"--json", "http://s/1"}, true},
        {{"--verbose", "http://s/1"}, false},
    };
    for (const auto& m : modes)
        EXPECT_EQ(ReadArguments(m.args, Environment).options.OneLineEach(), m.oneLineEach)
            << ::testing::PrintToString(m.args);

    // A fraction below a millisecond is dropped rather than rounded, so 1.2345 gives 1234. 2147483
    // seconds gives 2147483000 milliseconds, still below the 32-bit int limit.
    for (const auto& [given, ms] : std::vector<std::pair<std::string, int>>{
             {"30", 30000}, {"0.5", 500}, {".25", 250}, {"1.2345", 1234}, {"2147483", 2147483000}})
        EXPECT_EQ(ReadArguments({"--timeout", given, "http://s/1"}, Environment).options.timeoutMs,
                  ms)
            << given;
}

TEST(SizeArguments, CacertNamesAFileThatMustBeReadable) {
    // Only "ca.pem" counts as readable, so the refusal of any other path is checked without
    // touching real files.
    const FileReadable readable = [](const std::string& path) { return path == "ca.pem"; };
    const auto a = ReadArguments({"--cacert", "ca.pem", "https://s/a"}, Environment, readable);
    ASSERT_EQ(a.action, Action::Query);
    EXPECT_EQ(a.options.trustedCertificatesFile, "ca.pem");
    EXPECT_EQ(ReadArguments({"--cacert=ca.pem", "https://s/a"}, Environment, readable)
                  .options.trustedCertificatesFile,
              "ca.pem");
    EXPECT_EQ(ReadArguments({"https://s/a"}, Environment, readable).options.trustedCertificatesFile,
              "")
        << "the system's store";

    const auto missing = ReadArguments({"--cacert", "nowhere.pem", "https://s/a"}, Environment,
                                       readable);
    EXPECT_EQ(missing.action, Action::Usage);
    // The problem text names the path that could not be read.
    EXPECT_EQ(missing.problem, "--cacert: cannot read nowhere.pem.");
    // --cacert with no value, or with an empty one, is refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--cacert"}, {"--cacert=", "https://s/a"}})
        EXPECT_EQ(ReadArguments(args, Environment, readable).action, Action::Usage)
            << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace tolvanix::cli
