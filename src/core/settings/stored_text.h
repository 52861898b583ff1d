// Reading the texts that pref.ini stores back into numbers and truth values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvanix::settings {

// A decimal number ("1", " 2 ", "1.5", "-0.4") rounded to the nearest whole
// number, a half going to the even neighbour; empty when the text is no number.
std::optional<long> ReadRoundedNumber(std::string_view text);

// "True" and "False" in any case; a number is false when it is 0 and true
// otherwise; anything else is empty.
std::optional<bool> ReadTruthValue(std::string_view text);

inline const char* TruthText(bool value) { return value ? "True" : "False"; }

}  // namespace tolvanix::settings
