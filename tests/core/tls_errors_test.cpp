// The rules both programs follow when a certificate fails its checks.
#include <gtest/gtest.h>

#include "query/tls_errors.h"

namespace tolvanix::query {
namespace {

TEST(CertificateErrorNumber, TrustComesFirstThenDatesThenTheName) {
    EXPECT_EQ(CertificateErrorNumber({}), 0);
    EXPECT_EQ(CertificateErrorNumber({true, true, true}), kErrorCertificateUntrusted);
    EXPECT_EQ(CertificateErrorNumber({false, true, true}), kErrorCertificateDates);
    EXPECT_EQ(CertificateErrorNumber({false, false, true}), kErrorCertificateWrongName);
}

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

}  // namespace
}  // namespace tolvanix::query
