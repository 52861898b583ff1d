// Descriptions of the Winsock error numbers that sockets report, so both
// front ends word a failure alike.
#pragma once

#include <string>

namespace tolvanix::query {

// Winsock's numbers, whatever the platform: the log and the balloons show them.
inline constexpr int kErrorInterrupted = 10004;
inline constexpr int kErrorAccessDenied = 10013;
inline constexpr int kErrorTooManySockets = 10024;
inline constexpr int kErrorAddressNotAvailable = 10049;
inline constexpr int kErrorNetworkDown = 10050;
inline constexpr int kErrorNetworkUnreachable = 10051;
inline constexpr int kErrorNetworkReset = 10052;
inline constexpr int kErrorConnectionAborted = 10053;
inline constexpr int kErrorConnectionReset = 10054;
inline constexpr int kErrorNoBufferSpace = 10055;
inline constexpr int kErrorTimedOut = 10060;
inline constexpr int kErrorRefused = 10061;
inline constexpr int kErrorHostDown = 10064;
inline constexpr int kErrorNoRouteToHost = 10065;
inline constexpr int kErrorHostNotFound = 11001;
inline constexpr int kErrorTryAgain = 11002;
inline constexpr int kErrorNameLookupFailed = 11003;
inline constexpr int kErrorNoAddress = 11004;

std::string SocketErrorText(int number);

}  // namespace tolvanix::query
