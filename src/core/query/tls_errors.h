// The numbers and texts of failed TLS handshakes and certificate checks:
// Windows' own numbers for these failures, on every platform, so both
// programs and the size command report them alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvanix::query {

// Unknown issuer, a self-signed certificate, an incomplete chain.
inline constexpr int kErrorCertificateUntrusted = 12045;
// The certificate is for another host name or address.
inline constexpr int kErrorCertificateWrongName = 12038;
// Expired, or not valid yet.
inline constexpr int kErrorCertificateDates = 12037;
// The handshake failed: no common protocol, a server that speaks no TLS,
// a connection closed or reset in the middle.
inline constexpr int kErrorSecureChannelFailed = 12157;

// What a platform's certificate check found wrong with the server's chain.
struct CertificateProblems {
    bool untrusted = false;  // no trusted root, self-signed, incomplete
    bool badDates = false;   // a certificate of the chain expired or not valid yet
    bool wrongName = false;  // the server's certificate is not for the host
    // ... and names no host at all: no DNS name and no address in its
    // subjectAltName (an old certificate that has only a common name).
    bool namesNoHost = false;
};

// The one number a query reports when a certificate fails several checks:
// trust first (nothing else about an untrusted chain means anything), then
// dates, then the name. 0 when nothing is wrong.
int CertificateErrorNumber(const CertificateProblems& problems);

// What the user is told of a certificate that failed: the text of
// CertificateErrorNumber's number, or that it names no host at all.
std::string CertificateErrorText(const CertificateProblems& problems);

// The host name a certificate must hold for an address's host: without a
// final dot ("localhost." is an absolute name for "localhost"). The same
// name goes out as SNI. A host is looked up as written.
std::string CertificateHostName(std::string_view host);

// What a certificate's subjectAltName lists. Browsers go by it alone: the
// subject's common name never names a host.
struct CertificateNames {
    std::vector<std::string> dnsNames;
    std::vector<std::string> addresses;  // 4 or 16 bytes each, as IP entries hold them
};

enum class CertificateNameMatch { Named, OtherHosts, NoHost };

// Whether `names` name the host of an address: `asciiHost` a host name in
// its ASCII form, or, for an IP literal, `hostAddress` its 4 or 16 bytes
// (empty for a name). A name matches DNS entries only (DnsEntryNamesHost),
// an address equal IP entries only.
CertificateNameMatch MatchCertificateNames(const CertificateNames& names,
                                           std::string_view asciiHost,
                                           std::string_view hostAddress);

// What a name match adds to a certificate's problems.
void AddNameFinding(CertificateNameMatch match, CertificateProblems& problems);

// Whether a DNS entry of a certificate's subjectAltName names `asciiHost`
// (a host name in its ASCII, ACE form), as browsers decide: equal names, or
// an entry whose leftmost label is exactly "*", standing for one label,
// with at least two labels after it. Case and a final dot do not count.
bool DnsEntryNamesHost(std::string_view entry, std::string_view asciiHost);

}  // namespace tolvanix::query
