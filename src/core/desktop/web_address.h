#pragma once

#include <optional>
#include <string>

namespace tolvanix::desktop {

// The address box's text as a web address the shell may open: http:// or
// https:// only, percent-encoded, never a program, a file or a command line
// with a quote in it. Empty for anything else.
std::optional<std::string> WebAddressForShell(const std::string& text);

}  // namespace tolvanix::desktop
