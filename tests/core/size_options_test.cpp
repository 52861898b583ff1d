#include "size_options.h"

#include <gtest/gtest.h>

namespace tolvanix::cli {
namespace {

using Action = Arguments::Action;

std::optional<std::string> Environment(const char* name) {
    if (std::string(name) == "TOLVANIX_PASSWORD") return "site-secret";
    if (std::string(name) == "TOLVANIX_PROXY_PASSWORD") return "proxy-secret";
    return std::nullopt;
}

TEST(SizeArguments, ReadsOptionsAndTakesPasswordsFromTheEnvironment) {
    const auto a = ReadArguments({"--proxy", "p:3128", "--proxy-user=pu", "--user", "su",
                                  "--verbose", "http://s/a"},
                                 Environment);
    ASSERT_EQ(a.action, Action::Query);
    EXPECT_EQ(a.options.url, "http://s/a");
    EXPECT_EQ(a.options.proxy, "p:3128");
    EXPECT_EQ(a.options.proxyUser, "pu");
    EXPECT_EQ(a.options.siteUser, "su");
    EXPECT_EQ(a.options.sitePassword, "site-secret");
    EXPECT_EQ(a.options.proxyPassword, "proxy-secret");
    EXPECT_TRUE(a.options.verbose);

    const auto plain = ReadArguments({"http://s/a"}, Environment);
    EXPECT_FALSE(plain.options.siteUser);
    EXPECT_EQ(plain.options.sitePassword, "") << "no login, no password";
    EXPECT_EQ(ReadArguments({"--", "-odd"}, Environment).options.url, "-odd");
}

TEST(SizeArguments, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"http://a/1", "http://a/2"},
        {"--proxy"},
        {"--proxy", "p:1", "--user"},
        {"--password", "x", "http://s/a"},
        {"--proxy-user", "pu", "http://s/a"},
        {"--verbose=yes", "http://s/a"},
    };
    for (const auto& args : cases) {
        const auto a = ReadArguments(args, Environment);
        EXPECT_EQ(a.action, Action::Usage) << ::testing::PrintToString(args);
        EXPECT_FALSE(a.problem.empty());
    }
    EXPECT_EQ(ReadArguments({"http://s/a", "--help"}, Environment).action, Action::Help);
    EXPECT_EQ(ReadArguments({"--version"}, Environment).action, Action::Version);
}

}  // namespace
}  // namespace tolvanix::cli
