/*
 * Keeps one freedesktop autostart entry per name in a folder, by default "autostart" under the
 * user's config location. Write builds a minimal Desktop Entry, whose Exec value ExecValue quotes
 * and escapes, and saves it through QSaveFile. Read parses back the main group's Exec, and Remove
 * deletes the file. FilePath lowercases the name, so "Tolvanix" and "tolvanix" share one file.
 */
#include "ports/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace tolvanix::qt {

namespace {
const QString kGroup = QStringLiteral("[Desktop Entry]");

// Characters that make an argument of Exec need quotes.
bool NeedsQuotes(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes, or it would vanish when Exec is split into words.
    if (arg.isEmpty()) return true;
    for (QChar c : arg)
        if (reserved.contains(c)) return true;
    return false;
}

// The main group's Exec, and its Hidden key, which deletes the entry.
struct Entry {
    QString exec;
    bool hidden = false;
};

Entry ReadEntry(const QString& path) {
    Entry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entry;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys under [Desktop Entry] count; any other header ends the group. A repeated
            // key keeps its last value.
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec")) entry.exec = value;
        // Only the exact value "true" hides the entry.
        if (key == QLatin1String("Hidden")) entry.hidden = value == QLatin1String("true");
    }
    return entry;
}
}  // namespace

XdgAutostart::XdgAutostart(QString dir) : dir_(std::move(dir)) {
    if (dir_.isEmpty())
        dir_ = QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
                   .filePath(QStringLiteral("autostart"));
}

QString XdgAutostart::FilePath(const std::string& name) const {
    return QDir(dir_).filePath(QString::fromStdString(name).toLower() +
                               QStringLiteral(".desktop"));
}

QString XdgAutostart::ExecValue(const QString& program) {
    QString arg = program;
    if (NeedsQuotes(arg)) {
        QString quoted;
        for (QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // A literal % would start a field code.
    arg.replace(QLatin1String("%"), QLatin1String("%%"));
    // Then the escapes of a string value, which readers undo first.
    QString value;
    // Traced: /home/a b/x$ is quoted as "/home/a b/x\$", and this pass doubles the backslash:
    // "/home/a b/x\\$".
    for (QChar c : arg) {
        switch (c.unicode()) {
            case '\\': value += QLatin1String("\\\\"); break;
            case '\n': value += QLatin1String("\\n"); break;
            case '\t': value += QLatin1String("\\t"); break;
            case '\r': value += QLatin1String("\\r"); break;
            default: value += c;
        }
    }
    return value;
}

std::string XdgAutostart::Read(const std::string& name) {
    const Entry entry = ReadEntry(FilePath(name));
    // A hidden entry reads as empty, the same as no entry.
    return entry.hidden ? std::string() : entry.exec.toStdString();
}

void XdgAutostart::Write(const std::string& name, const std::string& programDir,
                         const std::string& programName) {
    // Creates the folder when missing; if that fails, the open below fails too.
    QDir().mkpath(dir_);
    QSaveFile file(FilePath(name));
    // On failure nothing is written, and the caller is not told.
    if (!file.open(QIODevice::WriteOnly)) return;
    // The folder and name are joined with no separator, so programDir must end in one.
    const QString program = QString::fromStdString(programDir + programName);
    const QString text = kGroup + QStringLiteral("\nType=Application\nName=") +
                         QString::fromStdString(name) + QStringLiteral("\nExec=") +
                         ExecValue(program) + QStringLiteral("\nIcon=tolvanix\n");
    file.write(text.toUtf8());
    // Replaces the file only once everything is written; a failed write leaves the earlier entry
    // in place.
    file.commit();
}

void XdgAutostart::Remove(const std::string& name) { QFile::remove(FilePath(name)); }

}  // namespace tolvanix::qt
