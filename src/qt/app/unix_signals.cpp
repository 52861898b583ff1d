/*
 * Delivers SIGTERM, SIGHUP and SIGINT as terminationRequested on the event loop. The socket pair
 * sits in a global because the handler can reach nothing else. The constructor creates the pair
 * and the notifier before it installs the handlers, and the destructor restores the default
 * actions before it closes the pair.
 */
#include "app/unix_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvanix::qt {

namespace {
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

void OnSignal(int) {
    // The write may change errno, and the interrupted code may be about to read it, so it is put
    // back.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe: a full pipe already carries the news.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
    // Nonblocking, so neither a handler's write into a full buffer nor the drain loop can block;
    // close-on-exec keeps the pair out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        qWarning("tolvanix: cannot watch for termination signals");
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        // Reads until the pair is empty, so several signals that arrive before one wakeup give a
        // single emission.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Slow system calls that these signals interrupt restart rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

UnixSignals::~UnixSignals() {
    // Default actions first, so no handler writes into the pair after it is closed.
    for (int s : kSignals) ::signal(s, SIG_DFL);
    if (g_pipe[0] >= 0) {
        delete notifier_;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

}  // namespace tolvanix::qt
