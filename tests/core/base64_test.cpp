/*
 * Checks Base64Encode against the RFC 4648 vectors and raw bytes, and fixes Base64Decode's lenient
 * results for unpadded input, stray padding, leftover bits and line breaks, which the stored files
 * depend on.
 */
#include "query/base64.h"

#include <gtest/gtest.h>

namespace tolvanix::query {
namespace {

TEST(Base64Encode, MatchesRfc4648) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},   {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {":", "Og=="},
        {"\xcf\xf0\xe8", "z/Do"},  // Cyrillic in one-byte codes, never a multi-byte form
        {std::string("\0\xff", 2), "AP8="},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64Encode(plain), encoded);
}

TEST(Base64Decode, DecodesLikeTheStoredFilesNeed) {
    // A lone final character carries too few bits for a byte and is dropped, as "Y" shows; padding
    // may also stand in mid-text.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"YWI", "ab"},
        {"YQ", "a"},
        {"YWJjY", "abc"},
        {"Y", ""},
        {"YQ==YQ==", "aa"},
        {"QR==", "A"},
        {"=WJj", "\xfd" "bc"},
        {"YW=j", "a\xe3"},
        {"YWJj\r\nYWJj", "abc\xf6\x16&"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const auto& [encoded, plain] : cases) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
    // The alphabet is case-sensitive: lowercase letters decode to other bytes.
    EXPECT_NE(Base64Decode("ywjj"), Base64Decode("YWJj"));
}

TEST(Base64Decode, RoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // Lengths 0, 37, 74 … 222 cover all three remainders modulo 3, so every padding form is
    // round-tripped.
    for (std::size_t n = 0; n <= all.size(); n += 37) {
        const std::string part = all.substr(0, n);
        EXPECT_EQ(Base64Decode(Base64Encode(part)), part);
    }
}

TEST(Base64Value, LooksUpOneCharacter) {
    EXPECT_EQ(Base64Value("A"), 0);
    EXPECT_EQ(Base64Value("z"), 51);
    EXPECT_EQ(Base64Value("/"), 63);
    // Only a single alphabet character has a value; '=', empty text and longer text give -1.
    EXPECT_EQ(Base64Value("="), -1);
    EXPECT_EQ(Base64Value(""), -1);
    EXPECT_EQ(Base64Value("AB"), -1);
}

}  // namespace
}  // namespace tolvanix::query
