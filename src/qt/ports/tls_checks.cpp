/*
 * Translates Qt's certificate checks into the core's terms. CertificateProblemsOf sorts a failed
 * check's QSslError list into dates, name and trust. MatchSubjectAltNames turns a certificate's
 * subjectAltName entries and the expected host into DNS names and raw address bytes, and leaves
 * the verdict to query::MatchCertificateNames; AddressBytes gives certificate entries and an IP
 * host the same byte form.
 */
#include "ports/tls_checks.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QUrl>

namespace tolvanix::qt {

query::CertificateProblems CertificateProblemsOf(const QList<QSslError>& errors) {
    query::CertificateProblems problems;
    for (const QSslError& error : errors) {
        switch (error.error()) {
            case QSslError::NoError: break;
            case QSslError::CertificateExpired:
            case QSslError::CertificateNotYetValid: problems.badDates = true; break;
            case QSslError::HostNameMismatch: problems.wrongName = true; break;
            default: problems.untrusted = true; break;
        }
    }
    // An empty list, or one of NoError alone, sets no flag, so untrusted is set here.
    // [HostNameMismatch] gives wrongName only; [] gives untrusted.
    if (!problems.badDates && !problems.wrongName) problems.untrusted = true;
    return problems;
}

namespace {

// An address's bytes as a certificate's IP entry holds them: 4 for IPv4,
// 16 for IPv6 (an IPv4-mapped one included); empty for no address.
std::string AddressBytes(const QHostAddress& address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        const char bytes[4] = {char(v4 >> 24), char(v4 >> 16), char(v4 >> 8), char(v4)};
        return std::string(bytes, 4);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        return std::string(reinterpret_cast<const char*>(v6.c), 16);
    }
    return {};
}

}  // namespace

query::CertificateNameMatch MatchSubjectAltNames(
    const QMultiMap<QSsl::AlternativeNameEntryType, QString>& names, const QString& host) {
    query::CertificateNames listed;
    for (const QString& entry : names.values(QSsl::DnsEntry))
        listed.dnsNames.push_back(entry.toStdString());
    for (const QString& entry : names.values(QSsl::IpAddressEntry)) {
        // An entry Qt cannot parse gives a null address and no bytes, so it is dropped.
        const std::string bytes = AddressBytes(QHostAddress(entry));
        if (!bytes.empty()) listed.addresses.push_back(bytes);
    }
    const QHostAddress address(host);
    // An IP literal is compared by bytes alone; any other host goes in ACE form, so an
    // internationalised name compares as ASCII.
    if (!address.isNull()) return query::MatchCertificateNames(listed, {}, AddressBytes(address));
    return query::MatchCertificateNames(listed, QUrl::toAce(host).toStdString(), {});
}

}  // namespace tolvanix::qt
