/*
 * Reads two header values a size query cares about. DispositionFileName splits a
 * Content-Disposition value into its parameters and decodes a filename* value's charset and
 * percent escapes. It then narrows the name to a single path component that can be shown, and
 * falls back to a plain filename parameter. CompleteLength accepts only a well-formed "bytes
 * range/length" value and returns its length.
 */
#include "query/download_name.h"

#include <vector>

#include "text/ascii.h"
#include "text/display_text.h"

namespace tolvanix::query {
namespace {

constexpr std::string_view kBlank = " \t";

// One parameter after the first ";", with the quotes and backslash escapes of a quoted value
// already removed.
struct Parameter {
    std::string name;  // lower case
    std::string value;  // unquoted
    bool quoted = false;
};

// The parameters after the disposition type: name=token or name="quoted".
std::vector<Parameter> ReadParameters(std::string_view value) {
    std::vector<Parameter> parameters;
    // The search starts at the first ";", so the disposition type before it is never read as a
    // parameter.
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;  // past ';'
        const std::size_t equals = value.find('=', i);
        const std::size_t nextSemicolon = value.find(';', i);
        // A segment with no "=" before its next ";" (or none at all) is skipped whole; when no ";"
        // follows, i becomes npos and the loop ends.
        if (equals == std::string_view::npos ||
            (nextSemicolon != std::string_view::npos && nextSemicolon < equals)) {
            i = nextSemicolon;
            continue;
        }
        Parameter p;
        p.name = text::AsciiLower(text::Trim(value.substr(i, equals - i), kBlank));
        std::size_t j = equals + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        // An unclosed quote takes the rest of the value. A ";" inside the quotes belongs to the
        // value, and text between the closing quote and the next ";" is dropped.
        if (j < value.size() && value[j] == '"') {
            p.quoted = true;
            for (++j; j < value.size() && value[j] != '"'; ++j) {
                // A backslash keeps the character after it, so "a\"b" reads a"b; a backslash in
                // last place is kept as itself.
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                p.value += value[j];
            }
            i = value.find(';', j);
        } else {
            const std::size_t end = value.find(';', j);
            p.value = std::string(text::Trim(
                value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j),
                kBlank));
            i = end;
        }
        parameters.push_back(std::move(p));
    }
    return parameters;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 8187: charset'language'percent-encoded. UTF-8 and ISO-8859-1 are read;
// empty for another charset or a broken escape.
std::optional<std::string> ReadExtendedValue(std::string_view value) {
    const std::size_t first = value.find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = value.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string charset = text::AsciiLower(value.substr(0, first));
    if (charset != "utf-8" && charset != "iso-8859-1") return std::nullopt;
    std::string bytes;
    const std::string_view encoded = value.substr(second + 1);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes += encoded[i];
            continue;
        }
        // Both hex digits must be present: "%4" at the end, or "%G1", refuses the whole value.
        if (i + 2 >= encoded.size() || HexValue(encoded[i + 1]) < 0 || HexValue(encoded[i + 2]) < 0)
            return std::nullopt;
        bytes += char(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
        i += 2;
    }
    // UTF-8 bytes go out unchecked here; UsableName rejects those that cannot be shown.
    if (charset == "utf-8") return bytes;
    std::string utf8;  // ISO-8859-1: every byte is its own code point
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            // For example, 0xE9 becomes 0xC3 0xA9: its top two bits go into the lead byte and its
            // low six bits into the continuation byte.
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// The last path component, without control characters; empty when that
// leaves no name or the bytes are not UTF-8.
std::optional<std::string> UsableName(const std::string& raw) {
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const unsigned char next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) continue;
        // The bytes C2 80 to C2 9F encode U+0080 to U+009F, so both bytes are skipped together.
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            ++i;  // a C1 control, in UTF-8
            continue;
        }
        name += char(c);
    }
    // What is left that cannot be shown as it is is not UTF-8.
    if (!text::IsDisplayable(name)) return std::nullopt;
    const std::size_t slash = name.find_last_of("/\\");
    // Control characters are dropped first, then everything up to the last "/" or "\" is cut:
    // "dir\report.pdf" gives "report.pdf", and "../.." leaves "..", which is refused below.
    if (slash != std::string::npos) name.erase(0, slash + 1);
    name = std::string(text::Trim(name, " "));
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> DispositionFileName(std::string_view value) {
    const auto parameters = ReadParameters(value);
    for (const Parameter& p : parameters) {
        // An RFC 8187 extended value is never quoted, so a quoted filename* is passed over.
        if (p.name != "filename*" || p.quoted) continue;
        // Every filename* is tried, in order, before any filename; a value that decodes to no
        // usable name lets the next one try.
        if (const auto decoded = ReadExtendedValue(p.value))
            if (auto name = UsableName(*decoded)) return name;
    }
    for (const Parameter& p : parameters)
        if (p.name == "filename")
            if (auto name = UsableName(p.value)) return name;
    return std::nullopt;
}

std::optional<std::int64_t> CompleteLength(std::string_view valueIn) {
    std::string_view value = text::Trim(valueIn, kBlank);
    // The prefix is matched case-insensitively; after it, "bytes 0-0/1234" leaves "0-0" as the
    // range and "1234" as the length.
    if (!text::StartsWithIgnoreCase(value, "bytes ")) return std::nullopt;
    value = text::Trim(value.substr(6), kBlank);
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view range = value.substr(0, slash);
    const std::string_view length = value.substr(slash + 1);
    if (length.empty()) return std::nullopt;
    for (char c : length)
        if (!text::IsDigit(c)) return std::nullopt;  // "*": the server does not know
    // The range is "*" or first-last, digits only.
    if (range != "*") {
        const std::size_t dash = range.find('-');
        // A dash must have digits on both sides: "0-0" passes, while "-5", "5-" and "1-2-3" (whose
        // second dash is not a digit) are refused.
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == range.size())
            return std::nullopt;
        for (std::size_t i = 0; i < range.size(); ++i)
            if (i != dash && !text::IsDigit(range[i])) return std::nullopt;
    }
    // The length is capped at INT64_MAX before the signed cast; nothing checks that the range lies
    // inside it.
    const auto number = text::ReadWholeNumber(length, INT64_MAX);
    if (!number) return std::nullopt;
    return std::int64_t(*number);
}

}  // namespace tolvanix::query
