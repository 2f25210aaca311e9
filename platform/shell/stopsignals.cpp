/*
 * Routes SIGTERM, SIGINT and SIGHUP to the event loop: the handler writes the signal's number as
 * one byte into a socket pair, and a notifier on the other end reads it and calls stop.
 */
#include "platform/shell/stopsignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolver {

namespace {

// The notifier watches [0] and the handler writes to [1]; both stay -1 until StopOnSignals makes
// the pair.
int g_pipe[2] = {-1, -1};

// Only what is safe in a signal handler: a write to the event loop's end of a pair.
void OnSignal(int signal) {
    // errno is restored so the interrupted code never sees the write's errno.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void StopOnSignals(QObject* parent, std::function<void()> stop) {
    // If socketpair fails, nothing is installed and the signals keep their default action.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [stop = std::move(stop)] {
        char byte;
        // Reading one byte per activation makes each queued signal run stop once.
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (stop) stop();
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace tolver
