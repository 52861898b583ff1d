// The server certificate check a browser makes, on CryptoAPI's chain
// engine: a trusted root, validity dates, the host's name or address.
// Nothing is fetched from the network (no revocation, no missing issuers).
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "query/tls_errors.h"

namespace tolvanix::win32 {

// Everything wrong with `certificate` (the server's, with the certificates
// it sent along in its store) for the host `serverName` (a name, or an IP
// literal, IPv6 without brackets). Trusted roots: the system's, or, when
// `trustedCertificatesFile` names a PEM file, only the certificates in it;
// a file that cannot be read or holds none trusts nothing.
query::CertificateProblems CheckServerCertificate(PCCERT_CONTEXT certificate,
                                                  const std::string& serverName,
                                                  const std::string& trustedCertificatesFile);

// The certificates of a PEM file (its BEGIN/END CERTIFICATE blocks) in a new
// memory store, and how many there are; null when the file cannot be read.
HCERTSTORE LoadPemCertificates(const std::string& path, int* count);

}  // namespace tolvanix::win32
