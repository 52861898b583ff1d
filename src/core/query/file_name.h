#pragma once

#include <string>
#include <string_view>

namespace tolvanix::query {

// The part of an address after its last "/", the last character not looked
// at: "server/dir/file.zip" gives "file.zip", "server/dir/" gives "dir/".
std::string FileNameOf(std::string_view url);

}  // namespace tolvanix::query

namespace tolvanix::query {

// FileNameOf with its percent escapes decoded, for showing: "new%20file.zip"
// reads "new file.zip". Escapes that do not decode to printable UTF-8 stay.
std::string ReadableFileName(std::string_view url);

}  // namespace tolvanix::query
