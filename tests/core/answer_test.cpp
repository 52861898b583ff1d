/*
 * Pins how query/answer.h reads a raw HTTP answer: the status of the final, non-interim response,
 * header values matched by whole name regardless of case, and the incremental AnswerReader that
 * gathers the header block from pieces of any size. The cases fix edge rules that callers rely on,
 * such as 0 for an unreadable status line, no Content-Length when values conflict or the line may
 * be cut off, and a bound on the stored header.
 */
#include "query/answer.h"

#include <gtest/gtest.h>

namespace tolvanix::query {
namespace {

TEST(GetStatus, ReadsTheFinalStatusLine) {
    // A status counts only after an "HTTP/" version at the very start and with exactly three
    // digits; a 1xx answer is skipped for the one after it, and bare LF line ends are accepted.
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 200},
        {"HTTP/1.0 404 Not Found\r\n\r\n", 404},
        {"HTTP/1.1 204\r\n\r\n", 204},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\n\r\n", 302},
        {"HTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 200},
        {"HTTP/1.1 200 OK\n\n", 200},
        {"", 0},
        {"garbage", 0},
        {"200 OK", 0},
        {"HTTP/1.1 20", 0},
        {"HTTP/1.1 2000 OK", 0},
        {"<html>HTTP/1.1 200 OK", 0},
        {"ICY 200 OK\r\n\r\n", 0},
    };
    for (const auto& [response, status] : cases) {
        SCOPED_TRACE(response);
        EXPECT_EQ(GetStatus(response), status);
    }
}

TEST(GetContentLength, ReadsTheHeaderAsAHeader) {
    // Repeated equal values, on separate lines or comma-separated, give one length, and unequal
    // ones give none. Only unsigned decimal digits are taken, up to 9223372036854775807
    // (INT64_MAX); one more is refused rather than wrapped.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5120\r\n\r\n", 5120},
        {"HTTP/1.1 200 OK\r\ncontent-length: 5120\r\n\r\n", 5120},
        {"HTTP/1.1 200 OK\r\nContent-Length:5120\r\n\r\n", 5120},
        {"HTTP/1.1 200 OK\r\nContent-Length: \t 5120 \t\r\n\r\n", 5120},
        {"HTTP/1.1 200 OK\r\nContent-Length : 5120\r\n\r\n", 5120},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\n", 5368709120LL},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", INT64_MAX},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 7\r\n\r\n", 7},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7, 7\r\n\r\n", 7},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7, 8\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: +12\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: -12\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1.5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678901234567890\r\n\r\n",
         std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 12\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Lengthy: 12\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\n\r\n", std::nullopt},
        // A line the answer cut off may have lost digits.
        {"HTTP/1.1 200 OK\r\nContent-Length: 12", std::nullopt},
        // Only the final answer counts, not an interim one.
        {"HTTP/1.1 100 Continue\r\nContent-Length: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n",
         2},
        // A body after the header block is not read as headers.
        {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 99\r\n", std::nullopt},
    };
    for (const auto& [response, length] : cases) {
        SCOPED_TRACE(response);
        EXPECT_EQ(GetContentLength(response), length);
    }
}

// Besides the name match, the value is trimmed at both ends, keeps its inner blanks and joins a
// folded continuation line with one space.
TEST(GetLocation, NeverTakesContentLocationForLocation) {
    EXPECT_EQ(GetLocation("HTTP/1.1 302 Found\r\nContent-Location: /wrong\r\nLocation: /right\r\n\r\n"),
              "/right");
    EXPECT_EQ(GetLocation("HTTP/1.1 302 Found\r\nlocation:   /x y  \r\n\r\n"), "/x y");
    EXPECT_EQ(GetLocation("HTTP/1.1 302 Found\r\nContent-Location: /wrong\r\n\r\n"), std::nullopt);
    EXPECT_EQ(GetLocation("HTTP/1.1 302 Found\r\nLocation: /a\r\n  /b\r\n\r\n"), "/a /b");
}

TEST(AnswerReader, GivesTheSameResultHoweverTheAnswerIsSplit) {
    const std::string answer =
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4096\r\n"
        "Location: /x\r\n\r\nbody bytes that follow";
    // The expected header runs through the blank line and stops before the body, which the reader
    // must not keep.
    const std::string header = answer.substr(0, answer.find("body"));
    // Piece sizes from 1 to the whole answer put a split point inside the status lines, the line
    // ends and the blank line.
    for (std::size_t piece = 1; piece <= answer.size(); ++piece) {
        SCOPED_TRACE(piece);
        AnswerReader reader;
        for (std::size_t pos = 0; pos < answer.size(); pos += piece)
            reader.Add(std::string_view(answer).substr(pos, piece));
        ASSERT_EQ(reader.progress(), AnswerReader::Progress::Complete);
        EXPECT_EQ(reader.Header(), header);
        EXPECT_EQ(GetContentLength(reader.Header()), 4096);
    }
}

TEST(AnswerReader, WaitsForTheEndOfTheHeaderBlock) {
    AnswerReader reader;
    EXPECT_EQ(reader.Add("HTTP/1.1 200 OK\r\nContent-Len"), AnswerReader::Progress::Incomplete);
    EXPECT_EQ(reader.Add("gth: 5\r\n"), AnswerReader::Progress::Incomplete);
    EXPECT_EQ(reader.Add("\r\n"), AnswerReader::Progress::Complete);
}

TEST(AnswerReader, TellsAtOnceWhenTheAnswerIsNotHttp) {
    // NotHttp comes as soon as the first bytes cannot begin "HTTP/", while a prefix such as "HTT"
    // still waits.
    for (const char* start : {"<html>", "h", "HTTX", "garbage\r\n\r\n", "\r\n"}) {
        SCOPED_TRACE(start);
        AnswerReader reader;
        EXPECT_EQ(reader.Add(start), AnswerReader::Progress::NotHttp);
    }
    AnswerReader prefix;
    EXPECT_EQ(prefix.Add("HTT"), AnswerReader::Progress::Incomplete);
}

TEST(AnswerReader, StopsAtTheLimitAndKeepsMemoryBounded) {
    AnswerReader reader;
    reader.Add("HTTP/1.1 200 OK\r\n");
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    AnswerReader::Progress progress = AnswerReader::Progress::Incomplete;
    // Each line adds over 1000 bytes; the loop stops at the first result other than Incomplete,
    // which must be TooLarge, and the stored header must not grow past kMaxHeaderBytes.
    for (int i = 0; i < 5000 && progress == AnswerReader::Progress::Incomplete; ++i)
        progress = reader.Add(line);
    EXPECT_EQ(progress, AnswerReader::Progress::TooLarge);
    EXPECT_LE(reader.Header().size(), AnswerReader::kMaxHeaderBytes);
    // Once over the limit, the reader stays TooLarge for any further input.
    EXPECT_EQ(reader.Add(line), AnswerReader::Progress::TooLarge);
}

TEST(ReasonPhrase, CoversTheReportedErrorsOnly) {
    EXPECT_STREQ(ReasonPhrase(404), "Not Found");
    EXPECT_STREQ(ReasonPhrase(416), "Requested range not satisfiable");
    EXPECT_STREQ(ReasonPhrase(505), "HTTP Version not supported");
    // Success, redirect and 304 codes, and codes outside the table, all give nullptr.
    for (int status : {200, 201, 206, 301, 302, 304, 418, 599}) EXPECT_EQ(ReasonPhrase(status), nullptr);
}

}  // namespace
}  // namespace tolvanix::query
