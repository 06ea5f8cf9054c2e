#include "appkit/TerminationSignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <csignal>

std::string TerminationSignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
#ifdef SIGHUP
    case SIGHUP:
        return "SIGHUP";
#endif
    default:
        return "signal " + std::to_string(signalNumber);
    }
}

#ifndef _WIN32

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket pair and the handlers, made by the first object and kept for the rest of the process: a handler
// may run on any thread at any moment, the end of an object included, and its write end must then still be
// this pair's. The write end is the only thing the handler touches.
volatile std::sig_atomic_t WriteFd = -1;
int ReadFd = -1;
bool HandlersInstalled = false;
// An object reads the pair: a second one is refused.
bool Reading = false;

extern "C" void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (WriteFd >= 0) {
        // Nothing to do when the socket is full: the reader is already due to run, or there is none.
        [[maybe_unused]] const ssize_t n = ::write(WriteFd, &byte, 1);
    }
    errno = savedErrno;
}

// Makes the socket pair and installs the handlers, each once; an empty text when both are there.
QString InstallOnce()
{
    if (WriteFd < 0) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
            return QStringLiteral("cannot create the signal socket pair: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        }
        ReadFd = fds[0];
        WriteFd = fds[1];
    }
    if (!HandlersInstalled) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A hang-up that the program was started to ignore (`nohup`, so that it outlives its terminal) stays
        // ignored; SIGTERM and SIGINT always end it.
        struct sigaction hangUp {};
        const bool keepHangUpIgnored = ::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN;
        if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0 ||
            (!keepHangUpIgnored && ::sigaction(SIGHUP, &action, nullptr) != 0)) {
            return QStringLiteral("cannot install the signal handlers: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        }
        HandlersInstalled = true;
    }
    return {};
}

// What came while no object read the pair.
void DropPending()
{
    unsigned char buffer[256];
    while (::read(ReadFd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    if (Reading) {
        error_ = QStringLiteral("signal handling is already installed");
        return;
    }
    error_ = InstallOnce();
    if (ReadFd < 0) {
        return;
    }
    // What an earlier object left unread is not this one's.
    DropPending();
    Reading = true;
    notifier_ = new QSocketNotifier(ReadFd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    ok_ = error_.isEmpty();
}

TerminationSignals::~TerminationSignals()
{
    // The handlers and the pair stay: what they write from now on is not read, so the signals that come while
    // the process ends are ignored until it has ended.
    if (notifier_ != nullptr) {
        delete notifier_;
        notifier_ = nullptr;
        Reading = false;
    }
}

void TerminationSignals::Drain()
{
    const QPointer<TerminationSignals> self(this);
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
            if (self == nullptr) {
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
