// A whole window with fakes of every port and a real pref.ini in a
// temporary folder.
#pragma once

#include "fakes.h"
#include "settings/ini_file.h"
#include "settings/module2.h"
#include "window/form1.h"

namespace tolvanix::testing {

struct DesktopHarness {
    explicit DesktopHarness(const std::string& iniBytes = {}, bool writeIni = false) {
        if (writeIni) WriteFile(IniPath(), iniBytes);
    }
    std::string IniPath() const { return dir.File("pref.ini"); }
    std::string Ini() const { return ReadFile(IniPath()); }
    window::Form1& Form() {
        if (!form) {
            window::DesktopPorts ports{clipboard, shell,  profiles, autorun, secrets,
                                       instance,  dialogs, location, paths};
            form = std::make_unique<window::Form1>(
                window::FormPorts{socket, tray, clock, timer, locale, codec}, &ports);
        }
        return *form;
    }
    window::Form1& Loaded() {
        loadResult = Form().Form_Load();
        return *form;
    }

    TempDir dir;
    FakeSocket socket;
    FakeTrayIcon tray;
    FakeClock clock;
    FakeTimer timer;
    FakeLocale locale;
    Utf8Codec codec;
    FakeClipboard clipboard;
    FakeShell shell;
    settings::PortableProfileStore profiles{codec};
    FakeAutorun autorun;
    FakeSecrets secrets;
    FakeInstanceLock instance;
    FakeDialogs dialogs;
    settings::FileSystemLocation location;
    ProgramPaths paths{dir.Path(), "tolvanix", "", '/', "1.5.75"};
    std::unique_ptr<window::Form1> form;
    bool loadResult = false;
};

}  // namespace tolvanix::testing
