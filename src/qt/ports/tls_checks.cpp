#include "ports/tls_checks.h"

#include <QHostAddress>
#include <QUrl>

namespace tolvanix::qt {
namespace {

// `pattern` a DNS entry of the certificate, `name` the host in ASCII (ACE)
// form; both lower case, without a trailing dot.
bool DnsEntryNames(const QString& pattern, const QString& name) {
    if (!pattern.startsWith(QLatin1String("*.")))
        return !pattern.contains(u'*') && pattern == name;
    // "*.example.com": one whole label, and never a whole top-level domain.
    const QStringView suffix = QStringView(pattern).mid(1);
    if (suffix.count(u'.') < 2 || suffix.contains(u'*')) return false;
    const qsizetype firstDot = name.indexOf(u'.');
    return firstDot > 0 && QStringView(name).mid(firstDot) == suffix;
}

QString WithoutFinalDot(QString name) {
    if (name.endsWith(u'.')) name.chop(1);
    return name;
}

}  // namespace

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
    const QString name = WithoutFinalDot(QString::fromLatin1(QUrl::toAce(host)).toLower());
    if (name.isEmpty()) return false;
    for (const QString& entry : names.values(QSsl::DnsEntry)) {
        if (DnsEntryNames(WithoutFinalDot(entry.toLower()), name)) return true;
    }
    return false;
}

}  // namespace tolvanix::qt
