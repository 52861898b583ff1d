#include "text/display_text.h"

#include <gtest/gtest.h>

namespace tolvanix::text {
namespace {

TEST(Displayable, ShowsControlCharactersAndBrokenBytesVisibly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain /a.zip", "plain /a.zip"},
        {"файл.zip", "файл.zip"},                                   // UTF-8 stays
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},                 // retitles a terminal
        {"a\r\nX-Evil: 1", "a\\x0d\\x0aX-Evil: 1"},                 // breaks a line
        {"tab\there\x7f", "tab\\x09here\\x7f"},
        {"\xC2\x9B" "2J", "\\u009b2J"},                             // C1 CSI in UTF-8
        // Bytes that are not UTF-8 show as the bytes they are.
        {"\x9b" "2J", "\\x9b2J"},                                  // a lone C1 byte
        {"caf\xe9.bin", "caf\\xe9.bin"},                           // Latin-1
        {"\xC0\xAF", "\\xc0\\xaf"},                                // overlong '/'
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                       // a surrogate
        {"cut \xD1", "cut \\xd1"},                                 // cut sequence
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Displayable(c.in), c.out);
        EXPECT_EQ(IsDisplayable(c.in), c.in == c.out);
        EXPECT_TRUE(IsDisplayable(Displayable(c.in)));
    }
}

TEST(DisplayableLines, KeepsLineEndsAndEscapesTheRest) {
    EXPECT_EQ(DisplayableLines("HTTP/1.1 200 OK\r\nX: caf\xe9\x1b[2J\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nX: caf\\xe9\\x1b[2J\r\n\r\n");
}

}  // namespace
}  // namespace tolvanix::text
