// What one address gave, and the ways the size command prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanix::cli {

struct SizeReport {
    std::string url;       // as given
    std::string finalUrl;  // the last hop's address
    bool sized = false;    // a result line, the size known or not
    std::string resultLine;
    int status = 0;        // the last answer's HTTP status; 0 for none
    std::optional<std::int64_t> bytes;
    std::string sizeText;  // the result line's size text; empty without a result
    std::string fileName;
    std::string method;
    std::int64_t responseMs = 0;
    int errorCode = 0;     // when not sized
    std::string errorMessage;
    bool endedQuietly = false;  // not sized, with no error of its own: the log says why
    std::string answer;    // the server's answer header, for --verbose
};

// "Error <code>: <message>", as the command has always reported an error.
std::string ErrorLine(const SizeReport& report);

// One address's line among several: its result line or its error, then
// the address, in columns.
std::string ListLine(const SizeReport& report);

// One address's JSON object, on one line without its end.
std::string JsonLine(const SizeReport& report);

// A JSON string literal, quotes included: control characters escaped as
// \u00XX (C1 and DEL too, so no terminal acts on them), and bytes that are
// not UTF-8 replaced by U+FFFD, so the output is always valid.
std::string JsonString(std::string_view text);

}  // namespace tolvanix::cli
