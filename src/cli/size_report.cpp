/*
 * Formats one SizeReport for the size command's list and JSON modes. ListLine pads a result or
 * error line to a column, counting code points rather than bytes, then appends the address through
 * text::Displayable. JsonLine builds one object, sending every string field through JsonString,
 * which walks the text one UTF-8 sequence at a time and escapes or replaces as it goes.
 */
#include "size_report.h"

#include "text/display_text.h"

namespace tolvanix::cli {
namespace {

// Where the address starts on a line among several; a longer result or
// error pushes it along.
constexpr std::size_t kAddressColumn = 34;

constexpr char kHex[] = "0123456789abcdef";

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (C3 A9) counts as
// one.
std::size_t Characters(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

std::string ErrorLine(const SizeReport& report) {
    return "Error " + std::to_string(report.errorCode) + ": " + report.errorMessage;
}

std::string ListLine(const SizeReport& report) {
    std::string line = report.sized ? report.resultLine : ErrorLine(report);
    const std::size_t width = Characters(line);
    // Widths up to 31 pad out to column 34; from 32 on, two spaces follow. So width 20 gets 14
    // spaces, and width 33 gets 2, which puts the address at 35.
    line.append(width < kAddressColumn - 2 ? kAddressColumn - width : 2, ' ');
    // The address may come from a file: nothing in it may steer a terminal.
    return line + text::Displayable(report.url);
}

std::string JsonLine(const SizeReport& report) {
    std::string json = "{\"url\":" + JsonString(report.url);
    json += ",\"final_url\":" + JsonString(report.finalUrl);
    // A status of 0 means no HTTP answer and becomes null, as does a missing byte count.
    json += ",\"status\":" + (report.status ? std::to_string(report.status) : "null");
    json += ",\"size\":" + (report.bytes ? std::to_string(*report.bytes) : "null");
    json += ",\"size_text\":" + (report.sized ? JsonString(report.sizeText) : "null");
    json += ",\"file_name\":" + JsonString(report.fileName);
    json += ",\"method\":" + JsonString(report.method);
    json += ",\"response_ms\":" + std::to_string(report.responseMs);
    json += ",\"error\":";
    // The error object appears only for reports that are not sized, and error stays null for the
    // others.
    if (report.sized)
        json += "null";
    else
        json += "{\"code\":" + std::to_string(report.errorCode) +
                ",\"message\":" + JsonString(report.errorMessage) + "}";
    return json + "}";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = text::Utf8SequenceAt(text, i, code);
        // A byte that starts no valid sequence becomes one U+FFFD, and the scan moves on by that
        // single byte.
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (code == '"' || code == '\\') {
            out += '\\';
            out += char(code);
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 ||
                   code == 0x2029) {
            // Line and paragraph separators too: JavaScript reads them as
            // line ends.
            out += "\\u";
            out += kHex[(code >> 12) & 15];
            out += kHex[(code >> 8) & 15];
            out += kHex[(code >> 4) & 15];
            out += kHex[code & 15];
        } else {
            // Every other character is copied as its original bytes.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

}  // namespace tolvanix::cli
