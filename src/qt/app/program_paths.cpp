/*
 * Gathers, in one ProgramPaths value, the running program's folder and file name, the per-user
 * settings folder, the path separator and the version the application reports.
 */
#include "app/program_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tolvanix::qt {

ProgramPaths CurrentProgramPaths() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    ProgramPaths paths;
    paths.executableDir = program.absolutePath().toStdString();
    // Programs here have no extension to drop.
    paths.executableName = program.fileName().toStdString();
    // The desktop's writable config folder with "tolvanix" joined on, so a config folder of
    // ~/.config gives ~/.config/tolvanix.
    paths.userSettingsDir = QDir(config).filePath(QStringLiteral("tolvanix")).toStdString();
    paths.separator = '/';
    paths.version = QCoreApplication::applicationVersion().toStdString();
    return paths;
}

}  // namespace tolvanix::qt
