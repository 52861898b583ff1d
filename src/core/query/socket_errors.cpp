#include "query/socket_errors.h"

namespace tolvanix::query {

std::string SocketErrorText(int number) {
    switch (number) {
        case 10004: return "Operation interrupted";
        case 10013: return "Permission denied";
        case 10024: return "Too many open sockets";
        case 10049: return "Address not available";
        case 10050: return "Network is down";
        case 10051: return "Network is unreachable";
        case 10052: return "Network dropped connection on reset";
        case 10053: return "Connection aborted";
        case 10054: return "Connection reset by peer";
        case 10055: return "No buffer space available";
        case 10060: return "Connection timed out";
        case 10061: return "Connection refused";
        case 10064: return "Host is down";
        case 10065: return "No route to host";
        case 11001: return "Host not found";
        case 11002: return "Host not found, try again";
        case 11003: return "Non-recoverable name lookup error";
        case 11004: return "Valid name, no address";
        default: return "Socket error";
    }
}

}  // namespace tolvanix::query
