/*
 * Checks two header readers against tables of raw header values and the results they must give.
 * DispositionFileName turns a Content-Disposition value into a file name or nothing, and
 * CompleteLength takes the total size out of a Content-Range value. Each row runs under
 * SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "query/download_name.h"

#include <gtest/gtest.h>

namespace tolvanix::query {
namespace {

TEST(DispositionFileName, ReadsTheServersNameSafely) {
    const struct {
        const char* value;
        // An empty optional means no usable name: none given, an empty one, "..", a name ending in
        // a separator, or an extended value that fails with no plain filename to fall back to.
        std::optional<std::string> name;
    } cases[] = {
        {"attachment; filename=report.pdf", "report.pdf"},
        {"attachment; filename=\"a \\\"quoted\\\" name.zip\"", "a \"quoted\" name.zip"},
        {"attachment; FILENAME=\"x;y.zip\"; size=3", "x;y.zip"},
        // filename* wins, whichever comes first; UTF-8 and Latin-1 are read.
        {"attachment; filename=plain.txt; filename*=UTF-8''%E2%82%AC%20rates.txt", "€ rates.txt"},
        {"attachment; filename*=utf-8'en'%D1%84.bin; filename=plain.bin", "ф.bin"},
        {"attachment; filename*=ISO-8859-1''caf%E9.txt", "café.txt"},
        // A broken or unknown extended value falls back to filename.
        {"attachment; filename*=UTF-8''bad%ZZ.txt; filename=ok.txt", "ok.txt"},
        {"attachment; filename*=KOI8-R''%C6.txt; filename=ok.txt", "ok.txt"},
        {"attachment; filename*=UTF-8''%FF%FE.txt", std::nullopt},
        // Only the last path component; no control characters.
        {"attachment; filename=\"../../etc/passwd\"", "passwd"},
        {"attachment; filename=\"C:\\\\Windows\\\\evil.exe\"", "evil.exe"},
        {"attachment; filename*=UTF-8''a%1B%5D0%3Bx%07b.zip", "a]0;xb.zip"},
        {"attachment; filename*=UTF-8''%C2%9Bx.zip", "x.zip"},
        {"attachment; filename*=UTF-8''dir%2F", std::nullopt},
        {"attachment; filename=\"..\"", std::nullopt},
        {"attachment; filename=\"\"", std::nullopt},
        {"attachment", std::nullopt},
        {"inline; name=x.zip", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DispositionFileName(c.value), c.name);
    }
}

TEST(CompleteLength, ReadsTheWholeLengthOrNothing) {
    const struct {
        const char* value;
        // Lengths are 64-bit. The first row's 5368709120 does not fit in 32 bits, while the
        // twenty-digit row does not fit even in int64 and must give nothing rather than a wrapped
        // number.
        std::optional<std::int64_t> length;
    } cases[] = {
        {"bytes 0-0/5368709120", 5368709120}, {"bytes */1024", 1024}, {"BYTES 0-0/7", 7},
        {" bytes 0-99/100 ", 100},           {"bytes 0-0/*", std::nullopt},
        {"bytes 0-0/", std::nullopt},         {"bytes 0-0/-5", std::nullopt},
        {"bytes 0-0/12x", std::nullopt},      {"items 0-0/5", std::nullopt},
        {"bytes 0-/5", std::nullopt},         {"bytes a-b/5", std::nullopt},
        {"bytes 0-0/99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CompleteLength(c.value), c.length);
    }
}

}  // namespace
}  // namespace tolvanix::query
