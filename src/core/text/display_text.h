// Text from the network made safe to show in a log line, a balloon or a
// terminal: a server must not be able to retitle, clear or recolour the
// user's terminal, nor break a log line in two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanix::text {

// Control characters (C0, DEL and the C1 range U+0080 to U+009F) become
// visible escapes such as "\x1b" and "\u009b"; bytes that are not UTF-8
// show as escapes too ("\xe9"). Everything else stays as it is.
std::string Displayable(std::string_view text);

// The same for a text of several lines: its line ends (CR, LF) stay.
std::string DisplayableLines(std::string_view text);

// Whether Displayable() would leave the text as it is.
bool IsDisplayable(std::string_view text);

// The length of the well-formed UTF-8 sequence at `i` (no overlong form,
// surrogate or code point past U+10FFFF), and its code point; 0 when the
// bytes there are not one.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, std::uint32_t& code);

}  // namespace tolvanix::text
