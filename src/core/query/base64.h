// Base64 of the login tokens and of passwords stored by older versions.
#pragma once

#include <string>
#include <string_view>

namespace tolvanix::query {

// RFC 4648 base64 of the bytes, "=" padded, no line breaks.
std::string Base64Encode(std::string_view bytes);

// Never fails: well-formed input gives the RFC 4648 result; whatever else a
// settings file holds decodes by the same arithmetic, characters outside
// the alphabet keeping their places with the value -1.
std::string Base64Decode(std::string_view text);

// The value of a one-character text in the alphabet, -1 for anything else.
short Base64Value(std::string_view character);

}  // namespace tolvanix::query
