#include "ports/certificate_check.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "ports/text.h"

namespace tolvanix::win32 {
namespace {

// What the SSL policy may be told to pass over (wininet.h's
// SECURITY_FLAG_IGNORE_*), to hear what it has to say about the name.
// The name is never the policy's to judge: it would take the subject's
// common name, or a wildcard over a whole top-level domain, for a host's.
constexpr DWORD kIgnoreName = 0x00001000;

// Chain status bits that say nothing against a certificate here:
// revocation is never asked for (it needs the network), and a certificate
// outliving its issuer is no fault any more.
constexpr DWORD kNoProblem = CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                             CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_NOT_TIME_NESTED;

// A trust file is a handful of certificates, a system bundle at most.
constexpr LONGLONG kMostTrustFileBytes = 16 << 20;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

bool ReadWholeFile(const std::wstring& path, std::string& content) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (file.Get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.Get(), &size) ||
        size.QuadPart > kMostTrustFileBytes)
        return false;
    content.resize(std::size_t(size.QuadPart));
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), content.data() + done, DWORD(content.size() - done), &got, nullptr))
            return false;
        if (got == 0) break;
        done += got;
    }
    content.resize(done);
    return true;
}

// The SSL policy's verdict on the chain, the name left out; it tells the
// first thing it finds wrong.
DWORD PolicyError(PCCERT_CHAIN_CONTEXT chain) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = kIgnoreName;
    ssl.pwszServerName = nullptr;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        return DWORD(TRUST_E_FAIL);
    return status.dwError;
}

void AddPolicyFinding(DWORD error, query::CertificateProblems& problems) {
    switch (LONG(error)) {
        case LONG(ERROR_SUCCESS):
        // Revocation was not asked for; nesting is no fault (see kNoProblem).
        case CERT_E_REVOCATION_FAILURE:
        case CRYPT_E_NO_REVOCATION_CHECK:
        case CRYPT_E_REVOCATION_OFFLINE:
        case CERT_E_VALIDITYPERIODNESTING:
            return;
        case CERT_E_EXPIRED:
            problems.badDates = true;
            return;
        case CERT_E_CN_NO_MATCH:  // not asked for: the core judges the name
            return;
        default:  // an unknown root, a broken chain, a bad signature, ...
            problems.untrusted = true;
            return;
    }
}

// The address an IP literal names, as a certificate holds it (4 or 16
// bytes); empty for a host name.
std::string AddressBytes(const std::string& serverName) {
    IN_ADDR v4;
    if (inet_pton(AF_INET, serverName.c_str(), &v4) == 1)
        return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    IN6_ADDR v6;
    if (inet_pton(AF_INET6, serverName.c_str(), &v6) == 1)
        return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
    return {};
}

// The DNS names and IP addresses of the certificate's subjectAltName (never
// its common name, as browsers do).
query::CertificateNames SubjectAltNames(PCCERT_CONTEXT certificate) {
    query::CertificateNames listed;
    const CERT_INFO* info = certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!extension ||
        !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size))
        return listed;
    for (DWORD i = 0; i < names->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName)
            listed.dnsNames.push_back(Narrow(entry.pwszDNSName));
        else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.pbData)
            listed.addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                          entry.IPAddress.cbData);
    }
    LocalFree(names);
    return listed;
}

struct ChainEngine {
    HCERTSTORE roots = nullptr;
    HCERTCHAINENGINE engine = nullptr;  // null: the system's
    ~ChainEngine() {
        if (engine) CertFreeCertificateChainEngine(engine);
        if (roots) CertCloseStore(roots, 0);
    }
};

}  // namespace

HCERTSTORE LoadPemCertificates(const std::string& path, int* count) {
    *count = 0;
    std::string text;
    if (path.empty() || !ReadWholeFile(Widen(path), text)) return nullptr;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (!store) return nullptr;
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::vector<BYTE> der;
    for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
        std::size_t end = text.find(kEnd, at + kBegin.size());
        if (end == std::string::npos) break;
        end += kEnd.size();
        const DWORD length = DWORD(end - at);
        DWORD size = 0;
        if (CryptStringToBinaryA(text.data() + at, length, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                 nullptr, nullptr) &&
            size > 0) {
            der.resize(size);
            if (CryptStringToBinaryA(text.data() + at, length, CRYPT_STRING_BASE64HEADER, der.data(),
                                     &size, nullptr, nullptr) &&
                CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                 der.data(), size, CERT_STORE_ADD_USE_EXISTING,
                                                 nullptr))
                ++*count;
        }
        at = end;
    }
    return store;
}

query::CertificateProblems CheckServerCertificate(PCCERT_CONTEXT certificate,
                                                  const std::string& serverName,
                                                  const std::string& trustedCertificatesFile) {
    query::CertificateProblems problems;
    if (!certificate) {
        problems.untrusted = true;
        return problems;
    }

    ChainEngine engine;
    if (!trustedCertificatesFile.empty()) {
        int count = 0;
        engine.roots = LoadPemCertificates(trustedCertificatesFile, &count);
        if (!engine.roots || count == 0) {
            // Nothing to trust: still build the chain (on an empty root
            // store), so that dates and name are known as well.
            problems.untrusted = true;
            if (!engine.roots)
                engine.roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0,
                                             CERT_STORE_CREATE_NEW_FLAG, nullptr);
        }
        CERT_CHAIN_ENGINE_CONFIG config{};
        // The layout that ends with the exclusive stores (Windows 7's):
        // Wine refuses the later one, with dwExclusiveFlags, and Windows
        // takes both.
        config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) +
                        sizeof config.hExclusiveTrustedPeople;
        config.hExclusiveRoot = engine.roots;
        config.dwFlags = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
        if (!engine.roots || !CertCreateCertificateChainEngine(&config, &engine.engine)) {
            problems.untrusted = true;
            return problems;
        }
    }

    char serverAuthentication[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuthentication};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The issuers come from the server and the local stores only: nothing
    // is fetched, and no revocation flag is given.
    if (!CertGetCertificateChain(engine.engine, certificate, nullptr, certificate->hCertStore,
                                 &parameters, CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr,
                                 &chain)) {
        problems.untrusted = true;
        return problems;
    }

    // The chain's own status first: the policy passes over some of it (an
    // exclusive root store's partial chain, under Wine).
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) problems.badDates = true;
    if (status & ~(CERT_TRUST_IS_NOT_TIME_VALID | kNoProblem)) problems.untrusted = true;

    AddPolicyFinding(PolicyError(chain), problems);
    CertFreeCertificateChain(chain);

    // The name by the rule both programs share; the system keeps the
    // chain and the dates.
    const std::string address = AddressBytes(serverName);
    query::AddNameFinding(
        query::MatchCertificateNames(SubjectAltNames(certificate),
                                     address.empty() ? serverName : std::string(), address),
        problems);

    // The server's own certificate, whatever chain was found for it.
    if (CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0) problems.badDates = true;
    return problems;
}

}  // namespace tolvanix::win32
