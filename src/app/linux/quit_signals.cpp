#include "app/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace parlo::app {
namespace {

// The write end, for the handler; the handler does nothing but write a byte.
int wake_fd = -1;
volatile std::sig_atomic_t quit_asked = 0;

void on_quit_signal(int signal) {
    // Asked again while the first request is still on its way (the main
    // thread may be stuck): the signal's own default, ending the process.
    if (quit_asked != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    quit_asked = 1;
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wake_fd, &byte, 1);
    errno = saved;
}

}  // namespace

base::Status watch_quit_signals(std::function<void()> request_quit) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return base::fail(std::string("could not make the signal pipe: ") + std::strerror(errno));
    wake_fd = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [read_fd = fds[0], request_quit = std::move(request_quit)] {
                         char bytes[64];
                         while (::read(read_fd, bytes, sizeof bytes) > 0) {
                         }
                         request_quit();
                     });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0)
            return base::fail(std::string("could not catch the signal ") + ::sigabbrev_np(signal) + ": " +
                              std::strerror(errno));
    return {};
}

}  // namespace parlo::app
