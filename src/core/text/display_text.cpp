/*
 * Walks a text one UTF-8 sequence at a time. A byte that starts no well-formed sequence is escaped
 * alone, and the walk resumes at the next byte. A control code point becomes an escape with two
 * hex digits, and everything else is copied. IsDisplayable runs the same walk and fails wherever
 * Escaped would change something, line ends included.
 */
#include "text/display_text.h"

#include <cstdint>

namespace tolvanix::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// C0 below U+0020, DEL, and C1 up to U+009F.
bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

void AppendEscape(std::string& out, const char* prefix, unsigned char byte) {
    out += prefix;
    // The high nibble comes first, then the low one, in lower case: byte 0x1B gives "1b".
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

std::string Escaped(std::string_view text, bool keepLineEnds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = Utf8SequenceAt(text, i, code);
        if (length == 0) {
            AppendEscape(out, "\\x", static_cast<unsigned char>(text[i]));
            ++i;
        } else if (IsControl(code) && !(keepLineEnds && (code == '\r' || code == '\n'))) {
            AppendEscape(out, code < 0x80 ? "\\x" : "\\u00", static_cast<unsigned char>(code));
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace

// The caller must pass i < s.size(). For example, C3 A9 starts as 0x03, then 0x03 << 6 | 0x29
// gives 0xE9, which is at least 0x80, so the length is 2.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, std::uint32_t& code) {
    const unsigned char first = static_cast<unsigned char>(s[i]);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    // The lead byte tells the length; each length has its smallest code point.
    std::size_t length = 0;
    std::uint32_t min = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code = first & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text does not count as one.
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

std::string Displayable(std::string_view text) { return Escaped(text, false); }

std::string DisplayableLines(std::string_view text) { return Escaped(text, true); }

bool IsDisplayable(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = Utf8SequenceAt(text, i, code);
        if (length == 0 || IsControl(code)) return false;
        i += length;
    }
    return true;
}

}  // namespace tolvanix::text
