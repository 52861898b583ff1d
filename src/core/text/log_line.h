// A line of a query's log, as the window's log list and the size command
// show it.
#pragma once

#include <string>

#include "text/display_text.h"

namespace tolvanix::text {

// "<number> - <text>". Log lines also reach a terminal (the size command):
// nothing a server sent may steer it.
inline std::string NumberedLogLine(int number, const std::string& line) {
    return std::to_string(number) + " - " + Displayable(line);
}

}  // namespace tolvanix::text
