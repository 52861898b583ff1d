/*
 * Checks SizeText against the size rules: counts up to 1,024 stay in bytes, larger ones show
 * rounded KB until they pass 1049088 bytes, then MB. Separators come from the NumberFormat passed
 * in.
 */
#include "query/size_text.h"

#include <gtest/gtest.h>

namespace tolvanix::query {
namespace {

TEST(SizeText, FollowsTheSizeRules) {
    const NumberFormat english;
    // Halves round to even: 1536 is 1.5 KB and shows 2, and 2560 is 2.5 KB and also shows 2. Whole
    // MB values keep a bare decimal separator, as in 2. MB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {1024, "1,024 bytes"},
        {1025, "1 KB"},
        {1536, "2 KB"},
        {2560, "2 KB"},
        {1048576, "1,024 KB"},
        {1049088, "1,024 KB"},
        {1049089, "1. MB"},
        {1572864, "1.5 MB"},
        {1310720, "1.25 MB"},
        {2097152, "2. MB"},
        {2147483647, "2,048. MB"},
        {5368709120LL, "5,120. MB"},
        {INT64_MAX, "8,796,093,022,208. MB"},
        {-5, "-5 bytes"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(SizeText(bytes, english), text);
    }
}

TEST(SizeText, UsesTheLocaleSeparators) {
    const NumberFormat russian{"\u00a0", ","};
    EXPECT_EQ(SizeText(1024, russian), "1\u00a0024 bytes");
    EXPECT_EQ(SizeText(1572864, russian), "1,5 MB");
    EXPECT_EQ(SizeText(5368709120LL, russian), "5\u00a0120, MB");
}

}  // namespace
}  // namespace tolvanix::query
