/*
 * Turns an error number into a fixed English text for the log and messages. The switch holds both
 * the socket numbers from socket_errors.h and the certificate and secure-channel numbers from
 * tls_errors.h, so a certificate failure and a socket failure read alike. Any number not listed, 0
 * included, gives the generic "Socket error".
 */
#include "query/socket_errors.h"

#include "query/tls_errors.h"

namespace tolvanix::query {

std::string SocketErrorText(int number) {
    switch (number) {
        case kErrorInterrupted: return "Operation interrupted";
        case kErrorAccessDenied: return "Permission denied";
        case kErrorTooManySockets: return "Too many open sockets";
        case kErrorAddressNotAvailable: return "Address not available";
        case kErrorNetworkDown: return "Network is down";
        case kErrorNetworkUnreachable: return "Network is unreachable";
        case kErrorNetworkReset: return "Network dropped connection on reset";
        case kErrorConnectionAborted: return "Connection aborted";
        case kErrorConnectionReset: return "Connection reset by peer";
        case kErrorNoBufferSpace: return "No buffer space available";
        case kErrorTimedOut: return "Connection timed out";
        case kErrorRefused: return "Connection refused";
        case kErrorHostDown: return "Host is down";
        case kErrorNoRouteToHost: return "No route to host";
        case kErrorHostNotFound: return "Host not found";
        case kErrorTryAgain: return "Host not found, try again";
        case kErrorNameLookupFailed: return "Non-recoverable name lookup error";
        case kErrorNoAddress: return "Valid name, no address";
        // Certificate checks and handshakes map here too, so Failed can pass
        // kErrorSecureChannelFailed with an empty text and still get its wording.
        case kErrorCertificateUntrusted: return "Certificate not trusted";
        case kErrorCertificateWrongName: return "Certificate is for another name";
        case kErrorCertificateDates: return "Certificate expired or not yet valid";
        case kErrorSecureChannelFailed: return "Secure connection failed";
        default: return "Socket error";
    }
}

}  // namespace tolvanix::query
