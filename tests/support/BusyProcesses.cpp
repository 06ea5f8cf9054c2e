/*
 * Forks children that spin without end; the parent keeps their pids, and the destructor kills them
 * all before it waits for each.
 */
#include "tests/support/BusyProcesses.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

BusyProcesses::BusyProcesses(int count)
{
    const pid_t parent = ::getpid();
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Gone with the test process, however it ends. Only what is safe after a fork runs here.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A parent that ended before prctl took effect sends no signal, but the child then has
            // another parent.
            if (::getppid() != parent) {
                ::_exit(0);
            }
            volatile unsigned long spins = 0;
            for (;;) {
                spins = spins + 1;
            }
        }
        // A failed fork is left out, so Count() can be below count, and kill never gets -1, which
        // would signal every process it may.
        if (pid > 0) {
            pids_.push_back(pid);
        }
    }
}

BusyProcesses::~BusyProcesses()
{
    for (const pid_t pid : pids_) {
        ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : pids_) {
        ::waitpid(pid, nullptr, 0);
    }
}

int BusyProcesses::TwiceTheProcessors()
{
    return 2 * static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}
