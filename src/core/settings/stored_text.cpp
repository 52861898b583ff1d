/*
 * Reads the texts stored for settings back into values. ReadRoundedNumber trims spaces and tabs,
 * takes one optional sign, requires digits only on each side of the first point, and rounds half
 * to even. ReadTruthValue takes True or False in any case and otherwise falls back on that same
 * number check.
 */
#include "settings/stored_text.h"

#include "text/ascii.h"

namespace tolvanix::settings {

std::optional<long> ReadRoundedNumber(std::string_view textIn) {
    std::string_view s = text::Trim(textIn, " \t");
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (char c : whole)
        if (!text::IsDigit(c)) return std::nullopt;
    for (char c : fraction)
        if (!text::IsDigit(c)) return std::nullopt;
    // Nine digits stay below 2^31 even after rounding adds one, so long cannot overflow even where
    // it is 32 bits.
    if (whole.size() > 9) return std::nullopt;  // far beyond any stored value

    long value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    // Compare the fraction with one half: above, below, or exactly.
    int versusHalf = 0;
    if (!fraction.empty()) {
        if (fraction[0] > '5') {
            versusHalf = 1;
        } else if (fraction[0] < '5') {
            versusHalf = -1;
        } else {
            // A leading 5 is exactly half only when every later digit is 0: "2.50" stays 2, "3.5"
            // becomes 4 and "2.51" becomes 3.
            versusHalf = fraction.find_first_not_of('0', 1) == std::string_view::npos ? 0 : 1;
        }
    } else {
        // With no fraction, as in "7" or "7.", the value is below a half, so the whole part
        // stands.
        versusHalf = -1;
    }
    if (versusHalf > 0 || (versusHalf == 0 && value % 2 == 1)) ++value;
    return negative ? -value : value;
}

std::optional<bool> ReadTruthValue(std::string_view textIn) {
    const std::string_view s = text::Trim(textIn, " \t");
    if (text::EqualsIgnoreCase(s, "True")) return true;
    if (text::EqualsIgnoreCase(s, "False")) return false;
    if (!ReadRoundedNumber(s)) return std::nullopt;
    // Zero only when every digit is: "0.4" is true.
    return s.find_first_of("123456789") != std::string_view::npos;
}

}  // namespace tolvanix::settings
