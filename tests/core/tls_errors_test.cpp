// The rules both programs follow when a certificate fails its checks.
#include <gtest/gtest.h>

#include "query/tls_errors.h"

namespace tolvanix::query {
namespace {

// The flags are positional, with trust first, then dates, then name. The first flag set picks the
// error number, and none set gives 0.
TEST(CertificateErrorNumber, TrustComesFirstThenDatesThenTheName) {
    EXPECT_EQ(CertificateErrorNumber({}), 0);
    EXPECT_EQ(CertificateErrorNumber({true, true, true}), kErrorCertificateUntrusted);
    EXPECT_EQ(CertificateErrorNumber({false, true, true}), kErrorCertificateDates);
    EXPECT_EQ(CertificateErrorNumber({false, false, true}), kErrorCertificateWrongName);
}

// Matching ignores case and one trailing dot on either side. A wildcard counts only as the whole
// leftmost label and covers exactly one label. It also needs at least two labels after it, so
// *.com names nothing.
TEST(DnsEntryNamesHost, EqualNamesOrAWildcardForOneLeftmostLabel) {
    const struct {
        const char* entry;
        const char* host;
        bool named;
    } cases[] = {
        {"localhost", "localhost", true},
        {"LOCALHOST", "LocalHost", true},
        {"localhost", "localhost.", true},
        {"localhost.", "localhost", true},
        {"localhost", "localhost2", false},
        {"www.example.com", "example.com", false},
        {"localhost", "", false},
        {"*.example.com", "files.example.com", true},
        {"*.example.com", "example.com", false},
        {"*.example.com", "a.files.example.com", false},
        {"*.example.com", ".example.com", false},
        {"*.com", "example.com", false},
        {"f*.example.com", "files.example.com", false},
        {"files.*.com", "files.example.com", false},
        {"*.*.example.com", "a.b.example.com", false},
        {"xn--e1afmkfd.xn--p1ai", "XN--E1AFMKFD.xn--p1ai", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " for " + c.host);
        EXPECT_EQ(DnsEntryNamesHost(c.entry, c.host), c.named);
    }
}

TEST(CertificateNames, ANameByDnsEntriesAnAddressByIpEntriesAndNothingByTheCommonName) {
    // Addresses are given as raw network-order bytes: 4 for IPv4 and 16 for IPv6.
    const std::string loopback("\x7f\x00\x00\x01", 4);
    std::string v6Loopback(16, '\0');
    v6Loopback[15] = 1;
    const struct {
        CertificateNames names;
        const char* host;
        std::string address;
        CertificateNameMatch match;
    } cases[] = {
        {{{"localhost"}, {}}, "localhost", "", CertificateNameMatch::Named},
        {{{"other.test", "files.test"}, {}}, "files.test", "", CertificateNameMatch::Named},
        {{{"*.test"}, {}}, "files.test", "", CertificateNameMatch::OtherHosts},
        {{{"*.files.test"}, {}}, "a.files.test", "", CertificateNameMatch::Named},
        // Only a common name: it names nothing.
        {{}, "files.test", "", CertificateNameMatch::NoHost},
        {{}, "127.0.0.1", loopback, CertificateNameMatch::NoHost},
        {{{}, {loopback}}, "127.0.0.1", loopback, CertificateNameMatch::Named},
        {{{"127.0.0.1"}, {}}, "127.0.0.1", loopback, CertificateNameMatch::OtherHosts},
        {{{"localhost"}, {loopback}}, "::1", v6Loopback, CertificateNameMatch::OtherHosts},
        {{{}, {loopback, v6Loopback}}, "::1", v6Loopback, CertificateNameMatch::Named},
        {{{}, {loopback}}, "localhost", "", CertificateNameMatch::OtherHosts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(MatchCertificateNames(c.names, c.host, c.address), c.match);
    }
}

TEST(CertificateNames, TheNameAnAbsoluteHostIsCheckedByHasNoFinalDot) {
    EXPECT_EQ(CertificateHostName("localhost."), "localhost");
    EXPECT_EQ(CertificateHostName("localhost"), "localhost");
    EXPECT_EQ(CertificateHostName("::1"), "::1");
}

// The fourth flag marks a certificate with no host entries at all; it changes only the wrong-name
// text.
TEST(CertificateErrorText, SaysWhenTheCertificateNamesNoHostAtAll) {
    EXPECT_EQ(CertificateErrorText({false, false, true}), "Certificate is for another name");
    EXPECT_EQ(CertificateErrorText({false, false, true, true}), "Certificate names no host");
    // Trust and dates still come first.
    EXPECT_EQ(CertificateErrorText({true, false, true, true}), "Certificate not trusted");
}

}  // namespace
}  // namespace tolvanix::query
