#include "size_report.h"

#include "text/display_text.h"

namespace tolvanix::cli {
namespace {

// Where the address starts on a line among several; a longer result or
// error pushes it along.
constexpr std::size_t kAddressColumn = 34;

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at `i`, and its code point;
// 0 when the bytes there are not one.
std::size_t SequenceAt(std::string_view s, std::size_t i, std::uint32_t& code) {
    const unsigned char first = static_cast<unsigned char>(s[i]);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = first & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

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
    line.append(width < kAddressColumn - 2 ? kAddressColumn - width : 2, ' ');
    // The address may come from a file: nothing in it may steer a terminal.
    return line + text::Displayable(report.url);
}

std::string JsonLine(const SizeReport& report) {
    std::string json = "{\"url\":" + JsonString(report.url);
    json += ",\"final_url\":" + JsonString(report.finalUrl);
    json += ",\"status\":" + (report.status ? std::to_string(report.status) : "null");
    json += ",\"size\":" + (report.bytes ? std::to_string(*report.bytes) : "null");
    json += ",\"size_text\":" + (report.sized ? JsonString(report.sizeText) : "null");
    json += ",\"file_name\":" + JsonString(report.fileName);
    json += ",\"method\":" + JsonString(report.method);
    json += ",\"response_ms\":" + std::to_string(report.responseMs);
    json += ",\"error\":";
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
        const std::size_t length = SequenceAt(text, i, code);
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
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

}  // namespace tolvanix::cli
