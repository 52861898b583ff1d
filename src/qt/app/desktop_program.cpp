#include "app/desktop_program.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <utility>

#include "app/program_paths.h"
#include "window/settings_keys.h"

namespace tolvanix::qt {

namespace {
const QString kIconName = QStringLiteral("tolvanix");
// How long the end of the program waits for the keyring at most, in all:
// the window is gone by then, so a keyring that asks the user something, or
// never answers, must not keep the program (and its next start) waiting.
// The settings file is written before.
constexpr int kSecretsWriteLimitMs = 700;

// How long the keyring's reading waits for the window's first frame at
// most: a window the window manager never paints must not keep the
// passwords out of their boxes.
constexpr int kFirstFrameWaitMs = 1000;

QIcon ProgramIcon() {
    // The pictures the package installs in the icon theme, compiled in:
    // asking the theme for them would search its folders at every start.
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/art/tolvanix-%1.png").arg(size), QSize(size, size));
    return icon;
}

double ScreenDotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}
}  // namespace

DesktopProgram::DesktopProgram()
    : icon_(ProgramIcon()),
      tray_(icon_, kIconName),
      clipboard_([this] {
          if (form_ && !shuttingDown_) form_->ClipboardChanged();
      }),
      secrets_(QStringLiteral("Tolvanix")) {
    QGuiApplication::setWindowIcon(icon_);
    const window::DesktopPorts desktop{clipboard_, shell_,    profiles_, autorun_,
                                       secrets_,   instance_, dialogs_,  location_,
                                       CurrentProgramPaths()};
    form_ = std::make_unique<window::WindowModel>(
        window::QueryPorts{socket_, tray_, clock_, timer_, locale_, codec_}, &desktop);
    view_ = std::make_unique<MainWindow>(*form_, ScreenDotsPerInch());
    form_->SetObserver(view_.get());

    tray_.onBalloonEvent = [this](int code) {
        if (!shuttingDown_) form_->BalloonEvent(code);
    };
    tray_.onMouseEvent = [this](int code) {
        if (!shuttingDown_) form_->TrayMouseEvent(code);
    };
    secrets_.onStoreEnded = [this](const std::string& name, bool kept) {
        if (!shuttingDown_) form_->PasswordStoreEnded(name, kept);
    };
    tray_.onAvailabilityChanged = [this](bool available) {
        if (!shuttingDown_) form_->TrayAvailabilityChanged(available);
    };
    // Every way of closing runs the same close steps, once.
    connect(view_.get(), &MainWindow::closeRequested, this, &DesktopProgram::Shutdown);
    connect(view_.get(), &MainWindow::unloaded, this, &DesktopProgram::Shutdown);
    connect(&signals_, &UnixSignals::terminationRequested, this, &DesktopProgram::Shutdown);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &DesktopProgram::Shutdown);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { form_->RunCloseSteps(); });
}

DesktopProgram::~DesktopProgram() { form_->SetObserver(nullptr); }

void DesktopProgram::Start() { QTimer::singleShot(0, this, &DesktopProgram::Load); }

void DesktopProgram::Load() {
    if (started_ || shuttingDown_) return;
    started_ = true;
    if (!form_->StartUp()) {
        // Another instance runs: this one ends without touching anything.
        shuttingDown_ = true;
        QCoreApplication::exit(0);
        return;
    }
    // The keyring (its library, the bus, maybe a question to unlock it)
    // comes after the window's first frame: the window does not wait for it.
    if (view_->isVisible()) {
        view_->installEventFilter(this);
        firstFrameWait_.setSingleShot(true);
        connect(&firstFrameWait_, &QTimer::timeout, this, &DesktopProgram::ReadSecrets);
        firstFrameWait_.start(kFirstFrameWaitMs);
    } else {
        ReadSecrets();
    }
}

bool DesktopProgram::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.get() && event->type() == QEvent::Paint) {
        view_->removeEventFilter(this);
        firstFrameWait_.stop();
        QTimer::singleShot(0, this, &DesktopProgram::ReadSecrets);
    }
    return QObject::eventFilter(watched, event);
}

void DesktopProgram::ReadSecrets() {
    if (std::exchange(secretsAsked_, true) || shuttingDown_) return;
    secrets_.Prefetch({window::keys::kAuzhPass, window::keys::kSiteAuzhPass}, [this] {
        if (!shuttingDown_) form_->SecretsReady();
    });
}

void DesktopProgram::Shutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    closing_.setRemainingTime(kSecretsWriteLimitMs);
    form_->RunCloseSteps();
    clipboard_.Stop();
    view_->hide();
    secrets_.WhenIdle(int(closing_.remainingTime()), [] { QCoreApplication::exit(0); });
}

void DesktopProgram::Finish() {
    // The window is gone: nothing may start now, only writes may end.
    shuttingDown_ = true;
    firstFrameWait_.stop();
    if (secrets_.Busy()) {
        // Ended some other way than Shutdown (the session's end): the same
        // limit, counted from the first close.
        if (closing_.isForever()) closing_.setRemainingTime(kSecretsWriteLimitMs);
        QEventLoop loop;
        secrets_.WhenIdle(int(closing_.remainingTime()), [&loop] { loop.quit(); });
        if (secrets_.Busy()) loop.exec();
    }
    // The window's log is gone: the terminal or the session's log is the
    // only place left to say it.
    for (const std::string& name : secrets_.Pending())
        qWarning("tolvanix: the keyring did not answer in time: the password %s may not be saved",
                 name.c_str());
}

}  // namespace tolvanix::qt
