// Termination signals over the whole of a process's end: a logout sends several, Ctrl+C may be pressed
// again while the program saves, and a closed terminal sends SIGHUP (from the kernel and from the shell) on
// top of either.
#pragma once

#include "tests/support/Waits.h"

#include <sys/types.h>

// Sends SIGTERM to the process, then SIGINT, SIGHUP and SIGTERM by turns, one each millisecond, until the process
// has ended: every moment of its end, the destructors and the release of its lock after main() included, meets a
// signal. The process is reached through a pidfd, so no signal goes to another process that takes its number
// once it is gone. The number of signals sent; -1 when the process could not be reached or did not end within
// boundMs. The caller collects the exit status.
int SignalUntilEnded(pid_t pid, int boundMs = HangMs());
