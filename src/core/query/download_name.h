// What a server says about the file behind an address: the name in
// Content-Disposition, and the whole length in Content-Range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanix::query {

// The file name of a Content-Disposition value: filename* (RFC 8187: a
// charset, a language and percent-encoded bytes) before filename (a token or
// a quoted string with backslash escapes). Only the last path component
// counts and control characters are dropped; empty when no readable name
// is left.
std::optional<std::string> DispositionFileName(std::string_view value);

// The complete length of the resource in a Content-Range value: N from
// "bytes 0-0/N" or "bytes */N"; empty for "*" or anything unreadable.
std::optional<std::int64_t> CompleteLength(std::string_view value);

}  // namespace tolvanix::query
