/*
 * Runs a function in a forked process, under another user if asked, and brings its integers back
 * through a pipe. The child reports failure by exit status: 1 for an incomplete write, 2 for an
 * exception, 3 for a failed change of user. The parent reads until the pipe closes or the time
 * bound passes, kills a child that is late, reaps it, and only then turns the status into numbers
 * or a reason.
 */
#include "tests/harness/ChildProcess.h"

#include "tests/support/Waits.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>

namespace {

// The child's side: becomes the user, runs body and writes its numbers. Never returns.
[[noreturn]] void RunChild(int out, const std::function<std::vector<int>()>& body, std::optional<uid_t> as)
{
    // Groups go first, because once the user id is given up the process may no longer change them.
    if (as && (::setgroups(0, nullptr) != 0 || ::setresgid(*as, *as, *as) != 0 || ::setresuid(*as, *as, *as) != 0)) {
        ::_exit(3);
    }
    std::vector<int> numbers;
    try {
        numbers = body();
    } catch (const std::exception&) {
        ::_exit(2);
    }
    const auto bytes = static_cast<ssize_t>(numbers.size() * sizeof(int));
    ::_exit(::write(out, numbers.data(), numbers.size() * sizeof(int)) == bytes ? 0 : 1);
}

} // namespace

ChildRun InAnotherProcess(const std::function<std::vector<int>()>& body, std::optional<uid_t> as)
{
    ChildRun run;
    int pipeFds[2];
    // Close-on-exec keeps a program started by the body from holding the write end open, which
    // would delay the end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.Why = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        RunChild(pipeFds[1], body, as);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        run.Why = std::string("no child process: ") + std::strerror(errno);
        return run;
    }
    // The numbers, until the child closes its end (it ends) or the bound passes.
    const int boundMs = HangMs();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::string bytes;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < bound) {
        pollfd in{pipeFds[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the bound again; a timeout or an
        // interrupted poll just goes round.
        if (::poll(&in, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            closed = true;
        }
    }
    ::close(pipeFds[0]);
    if (!closed) {
        ::kill(child, SIGKILL); // not reaped yet, so the number is still the child's
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tested first, since a killed child also has a bad status.
    if (!closed) {
        run.Why = "the child did not end within " + std::to_string(boundMs) + " ms";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Death by signal maps to -1 and shows the raw wait status, as does exit code 1, which
        // reads as 256 on Linux.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Why = code == 3   ? "the child could not become user " + std::to_string(as.value_or(0))
                  : code == 2 ? std::string("an exception in the child")
                              : "the child ended with status " + std::to_string(status);
    } else {
        run.Succeeded = true;
        run.Numbers.resize(bytes.size() / sizeof(int));
        std::memcpy(run.Numbers.data(), bytes.data(), run.Numbers.size() * sizeof(int));
    }
    return run;
}
