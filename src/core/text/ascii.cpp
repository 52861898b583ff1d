/*
 * ASCII helpers that use no locale. Only A to Z are folded, so every other byte compares as
 * itself, and the whole-number reader refuses a value past its bound rather than wrapping.
 */
#include "text/ascii.h"

namespace tolvanix::text {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s, std::string_view chars) {
    const auto first = s.find_first_not_of(chars);
    // A text made only of the trimmed characters, or an empty text, gives an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

std::optional<std::uint64_t> ReadWholeNumber(std::string_view s, std::uint64_t max) {
    // Only spaces are trimmed here, so a tab makes the text no number.
    s = Trim(s, " ");
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        const std::uint64_t digit = std::uint64_t(c - '0');
        // This keeps value * 10 + digit within max. With max 2147483647, value 214748364 and digit
        // 8 fail, because (2147483647 - 8) / 10 is 214748363.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace tolvanix::text
