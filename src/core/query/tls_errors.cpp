#include "query/tls_errors.h"

#include <algorithm>
#include <string>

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

bool DnsEntryNamesHost(std::string_view entry, std::string_view asciiHost) {
    const std::string pattern = WithoutFinalDot(text::AsciiLower(entry));
    const std::string name = WithoutFinalDot(text::AsciiLower(asciiHost));
    if (name.empty()) return false;
    if (pattern.compare(0, 2, "*.") != 0)
        return pattern.find('*') == std::string::npos && pattern == name;
    // "*.example.com": one whole label, and never a whole top-level domain.
    const std::string_view suffix = std::string_view(pattern).substr(1);
    if (std::count(suffix.begin(), suffix.end(), '.') < 2 || suffix.find('*') != std::string_view::npos) return false;
    const std::size_t firstDot = name.find('.');
    return firstDot != std::string::npos && firstDot > 0 &&
           std::string_view(name).substr(firstDot) == suffix;
}

}  // namespace tolvanix::query
