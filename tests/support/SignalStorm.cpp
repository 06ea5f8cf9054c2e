/*
 * Sends a process three termination signals in rotation through a pidfd until that descriptor
 * reports its end or the time runs out.
 */
#include "tests/support/SignalStorm.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

int SignalUntilEnded(pid_t pid, int boundMs)
{
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    constexpr int Turns[] = {SIGTERM, SIGINT, SIGHUP};
    int sent = 0;
    for (;;) {
        // Only a signal that was sent moves the turn on: after 4 sent, 4 % 3 = 1 picks SIGINT.
        const int number = Turns[sent % 3];
        if (::syscall(SYS_pidfd_send_signal, process, number, nullptr, 0) == 0) {
            ++sent;
        }
        // The pidfd turns readable once the process has ended; until then another signal each millisecond.
        pollfd ended{process, POLLIN, 0};
        // The 1 ms timeout is also the pause between signals.
        if (::poll(&ended, 1, 1) > 0) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            sent = -1;
            break;
        }
    }
    ::close(process);
    return sent;
}
