#include "appkit/TerminationSignals.h"

#include <QSocketNotifier>

#ifndef _WIN32

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end is the only thing the handler touches; without one (no object) a signal does nothing.
volatile std::sig_atomic_t WriteFd = -1;
int ReadFd = -1;

extern "C" void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (WriteFd >= 0) {
        // Nothing to do when the pipe is full: the reader is already due to run.
        [[maybe_unused]] const ssize_t n = ::write(WriteFd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    if (WriteFd >= 0) {
        error_ = QStringLiteral("signal handling is already installed");
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        error_ =
            QStringLiteral("cannot create the signal socket pair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    ReadFd = fds[0];
    WriteFd = fds[1];
    notifier_ = new QSocketNotifier(ReadFd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        error_ = QStringLiteral("cannot install the signal handlers: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    ok_ = true;
}

TerminationSignals::~TerminationSignals()
{
    // The handlers stay: without the write end they do nothing, so the signals that come while the process
    // ends are ignored until it has ended.
    if (notifier_ != nullptr) {
        delete notifier_;
        notifier_ = nullptr;
        const int writeFd = WriteFd;
        WriteFd = -1;
        ::close(writeFd);
        ::close(ReadFd);
        ReadFd = -1;
    }
}

void TerminationSignals::Drain()
{
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = ::read(ReadFd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (onSignal_) {
                onSignal_(buffer[i]);
            }
            if (ReadFd < 0) {
                return; // the callback destroyed this object
            }
        }
    }
}

#else

// Windows ends programs with window messages (the system's shutdown reaches the main window's close
// path), so there is nothing to install here.
TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    error_ = QStringLiteral("termination signals are not used on this platform");
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::Drain() {}

#endif
