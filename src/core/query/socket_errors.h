// Descriptions of the Winsock error numbers that sockets report, so both
// front ends word a failure alike.
#pragma once

#include <string>

namespace tolvanix::query {

inline constexpr int kErrorTimedOut = 10060;
inline constexpr int kErrorRefused = 10061;
inline constexpr int kErrorHostNotFound = 11001;

std::string SocketErrorText(int number);

}  // namespace tolvanix::query
