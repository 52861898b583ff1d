// The code page, the number format and the program's own version.
#include <gtest/gtest.h>
#include <windows.h>

#include "ports/services.h"

namespace tolvanix::win32 {
namespace {

TEST(AnsiCodec, RoundTripsWhatTheCodePageHolds) {
    AnsiCodec codec;
    EXPECT_EQ(codec.ToSystem("HEAD /a%20b HTTP/1.1"), "HEAD /a%20b HTTP/1.1");
    EXPECT_EQ(codec.FromSystem(codec.ToSystem("plain ASCII")), "plain ASCII");
    EXPECT_EQ(codec.ToSystem(""), "");
}

TEST(AnsiCodec, NeverSubstitutesALookAlike) {
    // Fullwidth quote and backslash have "best fit" ASCII twins in the
    // Windows code pages; on the wire they would change a request's meaning.
    AnsiCodec codec;
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "this system's code page holds every character";
    const std::string bytes = codec.ToSystem("a\xef\xbc\x82" "b\xef\xbc\xbc" "c");
    EXPECT_EQ(bytes.find('"'), std::string::npos);
    EXPECT_EQ(bytes.find('\\'), std::string::npos);
    EXPECT_EQ(bytes, "a?b?c");
}

TEST(UserLocale, GivesTheRegionsSeparators) {
    UserLocale locale;
    const NumberFormat format = locale.Numbers();
    wchar_t group[8] = {};
    wchar_t decimal[8] = {};
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, group, 8);
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8);
    EXPECT_FALSE(format.decimalSeparator.empty());
    EXPECT_EQ(format.groupSeparator.empty(), group[0] == L'\0');
    EXPECT_NE(format.groupSeparator, format.decimalSeparator);
}

}  // namespace
}  // namespace tolvanix::win32
