/*
 * Turns termination signals and the desktop's request into one Qt signal. The handler writes to
 * one end of a socket pair, and a notifier on the other end has the event loop run ReadPipe. The
 * pair and the previous handlers are process-wide, so the watcher that installs them also restores
 * them.
 */
#include "platform/ui/session_end.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace wk {

namespace {

int g_pipe[2] = {-1, -1};
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[kSignals.size()];

void OnSignal(int) {
    // write() may change errno under the code that was interrupted.
    const int saved = errno;
    const char byte = 1;
    const ssize_t n = ::write(g_pipe[0], &byte, 1);
    (void)n;
    errno = saved;
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { emit SessionEnding(); });
    }
    if (g_pipe[0] >= 0) return;  // another watcher holds the signals
    // Non-blocking ends keep the handler from hanging on a full buffer and let ReadPipe stop once
    // the pair is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::ReadPipe);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    installed_ = true;
}

SessionEndWatcher::~SessionEndWatcher() {
    if (!installed_) return;
    // The old handlers return before the descriptors close, or a late signal could write to a
    // closed or reused one.
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndWatcher::ReadPipe() {
    char buf[16];
    // Several waiting bytes give a single SessionEnding.
    bool any = false;
    while (::read(g_pipe[1], buf, sizeof buf) > 0) any = true;
    if (any) emit SessionEnding();
}

}  // namespace wk
