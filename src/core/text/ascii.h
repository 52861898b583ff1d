// Small ASCII-only text helpers: protocol texts are ASCII whatever the
// user's language, so none of these may depend on the C locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanix::text {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Removes the given characters from both ends.
std::string_view Trim(std::string_view s, std::string_view chars = " \t");

// A decimal whole number with optional spaces around it and nothing else:
// no sign, no fraction. Empty when the text is not one or exceeds `max`.
std::optional<std::uint64_t> ReadWholeNumber(std::string_view s, std::uint64_t max);

}  // namespace tolvanix::text
