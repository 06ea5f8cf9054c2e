// Whether another process has gone back to its event loop with nothing to do: its main thread sleeps in poll() with a
// timeout (the wait of an event loop for its next event or timer), as the system shows it ("/proc/<pid>/syscall").
// A test that asks that a program did not end (or act) by itself after a step waits for this instead of a quiet time:
// a program that would end after that step does so before its loop waits again, however slow the machine.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

inline bool WaitsInItsEventLoop(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.size() < close + 3 || line[close + 2] != 'S') {
        return false;
    }
    // "number arg1 arg2 ..." while in a system call; "running" or "-1 ..." otherwise.
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fds;
    std::string count;
    std::string timeout;
    if (!(call >> number >> fds >> count >> timeout)) {
        return false;
    }
#ifdef SYS_poll
    if (number == SYS_poll) {
        // A poll with no timeout at all only looks whether an event is there: the loop is at work.
        return std::stoull(timeout, nullptr, 16) != 0;
    }
#endif
    // ppoll's timeout is behind a pointer: none (a null one) is a wait for the next event; one at the address of a
    // zero time cannot be told from a real one here, and counts as a wait.
    return number == SYS_ppoll;
}
