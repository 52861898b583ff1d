/*
 * Decides whether a certificate's subjectAltName names the host asked for, and turns what the
 * checks found into one error number and text. MatchCertificateNames looks at IP entries for an
 * address literal and at DNS entries for a name. AddNameFinding writes the outcome into
 * CertificateProblems, whose worst problem CertificateErrorNumber and CertificateErrorText then
 * report.
 */
#include "query/tls_errors.h"

#include <algorithm>
#include <string>

#include "query/socket_errors.h"
#include "text/ascii.h"

namespace tolvanix::query {
namespace {

std::string WithoutFinalDot(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

}  // namespace

int CertificateErrorNumber(const CertificateProblems& problems) {
    if (problems.untrusted) return kErrorCertificateUntrusted;
    if (problems.badDates) return kErrorCertificateDates;
    if (problems.wrongName) return kErrorCertificateWrongName;
    return 0;
}

std::string CertificateErrorText(const CertificateProblems& problems) {
    const int number = CertificateErrorNumber(problems);
    // The names-no-host wording shows only when the name is the reported problem; with an
    // untrusted chain it stays hidden.
    if (number == kErrorCertificateWrongName && problems.namesNoHost)
        return "Certificate names no host";
    return SocketErrorText(number);
}

std::string CertificateHostName(std::string_view host) {
    return WithoutFinalDot(std::string(host));
}

CertificateNameMatch MatchCertificateNames(const CertificateNames& names,
                                           std::string_view asciiHost,
                                           std::string_view hostAddress) {
    if (names.dnsNames.empty() && names.addresses.empty()) return CertificateNameMatch::NoHost;
    // An address never matches a DNS entry, even one spelling the same digits.
    if (!hostAddress.empty()) {
        for (const std::string& address : names.addresses)
            if (address == hostAddress) return CertificateNameMatch::Named;
        return CertificateNameMatch::OtherHosts;
    }
    for (const std::string& entry : names.dnsNames)
        if (DnsEntryNamesHost(entry, asciiHost)) return CertificateNameMatch::Named;
    return CertificateNameMatch::OtherHosts;
}

void AddNameFinding(CertificateNameMatch match, CertificateProblems& problems) {
    // Both flags are overwritten, not combined with earlier ones.
    problems.wrongName = match != CertificateNameMatch::Named;
    problems.namesNoHost = match == CertificateNameMatch::NoHost;
}

bool DnsEntryNamesHost(std::string_view entry, std::string_view asciiHost) {
    const std::string pattern = WithoutFinalDot(text::AsciiLower(entry));
    const std::string name = WithoutFinalDot(text::AsciiLower(asciiHost));
    if (name.empty()) return false;
    if (pattern.compare(0, 2, "*.") != 0)
        return pattern.find('*') == std::string::npos && pattern == name;
    // "*.example.com": one whole label, and never a whole top-level domain.
    const std::string_view suffix = std::string_view(pattern).substr(1);
    // suffix keeps its leading dot, so "*.example.com" leaves ".example.com" with two dots, while
    // "*.com" leaves ".com" and is refused.
    if (std::count(suffix.begin(), suffix.end(), '.') < 2 || suffix.find('*') != std::string_view::npos) return false;
    // The host's first label must be non-empty and its rest must equal suffix: "a.example.com"
    // matches, "a.b.example.com" does not.
    const std::size_t firstDot = name.find('.');
    return firstDot != std::string::npos && firstDot > 0 &&
           std::string_view(name).substr(firstDot) == suffix;
}

}  // namespace tolvanix::query
