// The autostart entry as an XDG autostart file:
// $XDG_CONFIG_HOME/autostart/<name>.desktop.
#pragma once

#include <QString>

#include "ports.h"

namespace tolvanix::qt {

class XdgAutostart : public AutorunStore {
public:
    // `dir`: the autostart folder; empty for the user's own.
    explicit XdgAutostart(QString dir = {});

    // The entry's Exec value; empty when the file is missing, hidden or
    // has no Exec.
    std::string Read(const std::string& name) override;
    void Write(const std::string& name, const std::string& programDir,
               const std::string& programName) override;
    void Remove(const std::string& name) override;

    QString FilePath(const std::string& name) const;

    // A program path as the Exec key holds it: quoted when it must be, and
    // escaped as a desktop entry's string.
    static QString ExecValue(const QString& program);

private:
    QString dir_;
};

}  // namespace tolvanix::qt
