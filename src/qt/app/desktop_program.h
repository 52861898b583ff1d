// The desktop program: the core's window with every port on this desktop's
// services, from start-up to the end of the process.
#pragma once

#include <QDeadlineTimer>
#include <QIcon>
#include <QObject>
#include <QTimer>
#include <memory>

#include "app/own_folder_location.h"
#include "app/unix_signals.h"
#include "ports/keychain_secrets.h"
#include "ports/lock_file_instance.h"
#include "ports/message_boxes.h"
#include "ports/qt_clipboard.h"
#include "ports/qt_services.h"
#include "ports/qt_shell.h"
#include "ports/qt_socket.h"
#include "ports/qt_tray.h"
#include "ports/xdg_autostart.h"
#include "settings/ini_file.h"
#include "settings/settings_storage.h"
#include "view/main_window.h"
#include "window/window_model.h"

namespace tolvanix::qt {

class DesktopProgram : public QObject {
    Q_OBJECT
public:
    DesktopProgram();
    ~DesktopProgram() override;

    // From the event loop: runs start-up, then reads the passwords once the
    // window has shown. The program ends through QCoreApplication::exit: at
    // once when another instance runs, else after the close steps.
    void Start();
    // After the event loop: lets password writes that are still on their
    // way reach the keyring.
    void Finish();

    window::WindowModel& Form() { return *form_; }
    MainWindow& View() { return *view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void ReadSecrets();
    void Shutdown();

    QtSocket socket_;
    QtClock clock_;
    QtTimer timer_;
    QtLocale locale_;
    QtCodec codec_;
    QIcon icon_;  // made once, for the window and the tray
    QtTray tray_;
    QtClipboard clipboard_;
    QtShell shell_;
    settings::PortableProfileStore profiles_{codec_};
    XdgAutostart autorun_;
    KeychainSecrets secrets_;
    LockFileInstance instance_;
    MessageBoxes dialogs_;
    OwnFolderLocation location_;
    std::unique_ptr<window::WindowModel> form_;
    std::unique_ptr<MainWindow> view_;
    UnixSignals signals_;
    bool started_ = false;
    bool secretsAsked_ = false;
    QTimer firstFrameWait_;  // the keyring's reading waits no longer for it
    bool shuttingDown_ = false;
    QDeadlineTimer closing_{QDeadlineTimer::Forever};  // the close's wait for the keyring
};

}  // namespace tolvanix::qt
