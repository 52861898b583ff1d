#include "ports/tls_checks.h"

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
    if (!problems.badDates && !problems.wrongName) problems.untrusted = true;
    return problems;
}

bool SubjectAltNamesHost(const QMultiMap<QSsl::AlternativeNameEntryType, QString>& names,
                         const QString& host) {
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString& entry : names.values(QSsl::IpAddressEntry)) {
            if (QHostAddress(entry).isEqual(address, QHostAddress::StrictConversion)) return true;
        }
        return false;
    }
    const std::string name = QUrl::toAce(host).toStdString();
    for (const QString& entry : names.values(QSsl::DnsEntry)) {
        if (query::DnsEntryNamesHost(entry.toStdString(), name)) return true;
    }
    return false;
}

}  // namespace tolvanix::qt
