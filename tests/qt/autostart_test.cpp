// The autostart entry as an XDG autostart file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ports/xdg_autostart.h"

namespace tolvanix::qt {
namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so a
// missing entry compares equal to "".
std::string Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Opening with WriteOnly truncates, so each write replaces the whole file. ASSERT_TRUE in a void
// helper returns only from this helper; the calling test goes on.
void Put(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Going by the cases: a path with none of these characters goes out bare, and a percent sign is
// doubled without quoting. A space, semicolon or newline puts the path in double quotes. Inside
// the quotes, a quote, dollar or backtick gets a backslash that is itself doubled, a backslash
// becomes four, and a newline becomes backslash-n.
TEST(XdgAutostart, ExecQuotesAndEscapesAPathOnlyWhenItMust) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tolvanix", "/usr/bin/tolvanix"},
        {"/home/anna/My Apps/tolvanix", R"("/home/anna/My Apps/tolvanix")"},
        {"/opt/a\"b/tolvanix", R"("/opt/a\\"b/tolvanix")"},
        {"/opt/$HOME`x`/tolvanix", R"("/opt/\\$HOME\\`x\\`/tolvanix")"},
        {"/opt/back\\slash/tolvanix", R"("/opt/back\\\\slash/tolvanix")"},
        {"/opt/100%/tolvanix", "/opt/100%%/tolvanix"},
        {"/opt/semi;colon/tolvanix", R"("/opt/semi;colon/tolvanix")"},
        {"/opt/new\nline/tolvanix", R"("/opt/new\nline/tolvanix")"},
    };
    // Streaming the path into the failure message names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostart::ExecValue(QString::fromUtf8(c.path)).toStdString(), c.exec) << c.path;
}

// The walk goes missing, written, read back, removed and missing again, all in a folder that does
// not exist before the first Write. The program folder's trailing slash joins the program name
// without a doubled slash. Read returns the Exec value as stored, quotes included.
TEST(XdgAutostart, WritesReadsAndRemovesTheEntry) {
    QTemporaryDir home;
    const QString dir = QDir(home.path()).filePath("autostart");  // made on the first write
    XdgAutostart autostart(dir);
    EXPECT_EQ(autostart.Read("Tolvanix"), "");
    autostart.Write("Tolvanix", "/opt/my tools/", "tolvanix");
    const QString file = QDir(dir).filePath("tolvanix.desktop");
    EXPECT_EQ(autostart.FilePath("Tolvanix"), file);
    EXPECT_EQ(Contents(file),
              "[Desktop Entry]\nType=Application\nName=Tolvanix\n"
              "Exec=\"/opt/my tools/tolvanix\"\nIcon=tolvanix\n");
    EXPECT_EQ(autostart.Read("Tolvanix"), "\"/opt/my tools/tolvanix\"");
    autostart.Remove("Tolvanix");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(autostart.Read("Tolvanix"), "");
}

// Read answers only for an Exec key in the [Desktop Entry] group that is non-empty and not marked
// Hidden=true. Comment lines are skipped, and spaces around the key and value are trimmed.
TEST(XdgAutostart, AnEntryCountsOnlyWithAnExecAndUnhidden) {
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path());
    const QString file = autostart.FilePath("Tolvanix");
    const struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"[Desktop Entry]\nExec=/old/place/tolvanix\n", "/old/place/tolvanix"},
        {"[Desktop Entry]\nName=Tolvanix\nExec=\n", ""},
        {"[Desktop Entry]\nName=Tolvanix\n", ""},
        {"[Desktop Entry]\nExec=/x/tolvanix\nHidden=true\n", ""},
        {"[Other Group]\nExec=/x/tolvanix\n", ""},
        {"# comment\n[Desktop Entry]\n Exec = /x/tolvanix \n", "/x/tolvanix"},
    };
    // Put rewrites the same file on each pass, so every case is read on its own.
    for (const auto& c : cases) {
        Put(file, c.text);
        EXPECT_EQ(autostart.Read("Tolvanix"), c.read) << c.text;
    }
}

}  // namespace
}  // namespace tolvanix::qt
