// Which certificates a TLS connection accepts as the root of a server's
// chain. Qt's OpenSSL backend finds the system's roots by itself, but it
// ignores SSL_CERT_FILE and SSL_CERT_DIR, which users of OpenSSL programs
// set to trust a private CA: this reads them as OpenSSL does.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <optional>

namespace tolvanix::qt {

// The roots to set on a connection's configuration; nullopt: the system's
// store exactly as Qt finds it (nothing is read here then).
//  - `trustedFile` non-empty: that PEM file's certificates alone; none
//    when it cannot be read or holds none, so nothing is trusted.
//  - else, with neither SSL_CERT_FILE nor SSL_CERT_DIR set: nullopt.
//  - else OpenSSL's two default places, each replaced by its variable:
//    SSL_CERT_FILE's certificates instead of the default bundle, and the
//    hashed certificates (`1a2b3c4d.0`) of SSL_CERT_DIR's folders (':'
//    between them) instead of the default folder. A variable that is set
//    but empty replaces its place with nothing, as in OpenSSL.
// Call it only once TLS is in use: the defaults come from the OpenSSL
// library the TLS backend loaded. What the variables name is read when
// first needed, and kept for as long as they keep their values.
std::optional<QList<QSslCertificate>> TrustedRoots(const QString& trustedFile);

}  // namespace tolvanix::qt
