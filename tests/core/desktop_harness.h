// A whole window with fakes of every port and a real pref.ini in a
// temporary folder.
#pragma once

#include "fakes.h"
#include "settings/ini_file.h"
#include "settings/file_system_location.h"
#include "settings/settings_storage.h"
#include "window/window_model.h"

namespace tolvanix::testing {

struct DesktopHarness {
    // With writeIni false, no pref.ini exists at start-up; with it true, the given bytes are
    // written first, even when empty.
    explicit DesktopHarness(const std::string& iniBytes = {}, bool writeIni = false) {
        if (writeIni) WriteFile(IniPath(), iniBytes);
    }
    std::string IniPath() const { return dir.File("pref.ini"); }
    std::string Ini() const { return ReadFile(IniPath()); }
    // Builds the model on first use, so a test can set up fakes or attach an observer to this same
    // model before StartUp runs.
    window::WindowModel& Form() {
        if (!form) {
            window::DesktopPorts ports{clipboard, shell,  profiles, autorun, secrets,
                                       instance,  dialogs, location, paths};
            form = std::make_unique<window::WindowModel>(
                window::QueryPorts{socket, tray, clock, timer, locale, codec}, &ports);
        }
        return *form;
    }
    // Runs StartUp each time it is called and keeps its result in loadResult.
    window::WindowModel& Loaded() {
        loadResult = Form().StartUp();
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
    // Rooted in the temporary folder so pref.ini lands there; dir is declared earlier, so it is
    // built before this line reads its path.
    ProgramPaths paths{dir.Path(), "tolvanix", "", '/', "1.5.75"};
    // Declared after every fake it refers to, so it is destroyed before them.
    std::unique_ptr<window::WindowModel> form;
    bool loadResult = false;
};

}  // namespace tolvanix::testing
