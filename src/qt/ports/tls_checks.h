// What the certificate checks of a TLS handshake on Qt found: Qt's own
// verdicts in the core's terms, and the host-name check browsers make.
#pragma once

#include <QList>
#include <QMultiMap>
#include <QSslError>
#include <QString>
#include <QtNetwork/qssl.h>

#include "query/tls_errors.h"

namespace tolvanix::qt {

// Sorts the errors of a failed certificate check: dates (expired, not valid
// yet), the name (HostNameMismatch), and everything else as a chain that is
// not trusted (unknown issuer, self-signed, bad signature, revoked, ...).
// Never empty-handed: a check that failed with nothing nameable is untrusted.
query::CertificateProblems CertificateProblemsOf(const QList<QSslError>& errors);

// Whether a certificate's subjectAltName entries name `host` (a DNS name, or
// an IP literal, IPv6 without brackets), by the core's rule
// (MatchCertificateNames). Qt's own check also accepts the subject's
// common name, which browsers ignore: this one replaces it.
query::CertificateNameMatch MatchSubjectAltNames(
    const QMultiMap<QSsl::AlternativeNameEntryType, QString>& names, const QString& host);

}  // namespace tolvanix::qt
