#include "ports/tls_trust.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tolvanix::qt {
namespace {

struct Places {
    QString file;
    QString folder;
};

// Where OpenSSL looks when neither variable says otherwise: asked of the
// library the TLS backend has loaded (RTLD_NOLOAD: never loaded here), else
// what Debian's OpenSSL has built in.
Places DefaultPlaces() {
    Places places{QStringLiteral("/usr/lib/ssl/cert.pem"), QStringLiteral("/usr/lib/ssl/certs")};
    for (const char* name : {"libcrypto.so.3", "libcrypto.so.1.1"}) {
        void* library = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
        if (!library) continue;
        using PathFunction = const char* (*)();
        const auto file = reinterpret_cast<PathFunction>(::dlsym(library, "X509_get_default_cert_file"));
        const auto folder = reinterpret_cast<PathFunction>(::dlsym(library, "X509_get_default_cert_dir"));
        if (file && folder) places = {QFile::decodeName(file()), QFile::decodeName(folder())};
        ::dlclose(library);
        break;
    }
    return places;
}

QList<QSslCertificate> FromFile(const QString& path) {
    if (path.isEmpty()) return {};
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

// The certificates OpenSSL can find in a hashed folder: files named by the
// subject's hash and a sequence number. Other files there (the same
// certificates under their own names, a bundle) OpenSSL never reads.
QList<QSslCertificate> FromHashedFolder(const QString& path) {
    static const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    const QDir folder(path);
    QList<QSslCertificate> certificates;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        if (hashedName.match(name).hasMatch()) certificates += FromFile(folder.filePath(name));
    }
    return certificates;
}

std::optional<QByteArray> Variable(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}

// What the variables named when they were last read, and what that gave.
struct ReadRoots {
    std::optional<QByteArray> file;
    std::optional<QByteArray> folders;
    QList<QSslCertificate> roots;
};

}  // namespace

std::optional<QList<QSslCertificate>> TrustedRoots(const QString& trustedFile) {
    if (!trustedFile.isEmpty()) return FromFile(trustedFile);

    const std::optional<QByteArray> file = Variable("SSL_CERT_FILE");
    const std::optional<QByteArray> folders = Variable("SSL_CERT_DIR");
    if (!file && !folders) return std::nullopt;

    // Sockets live on the GUI thread only.
    static std::optional<ReadRoots> read;
    if (!read || read->file != file || read->folders != folders) {
        const Places defaults = file && folders ? Places{} : DefaultPlaces();
        QList<QSslCertificate> roots = FromFile(file ? QFile::decodeName(*file) : defaults.file);
        const QStringList paths = folders ? QFile::decodeName(*folders).split(u':', Qt::SkipEmptyParts)
                                          : QStringList{defaults.folder};
        for (const QString& path : paths) roots += FromHashedFolder(path);
        read = ReadRoots{file, folders, roots};
    }
    return read->roots;
}

}  // namespace tolvanix::qt
