/*
 * Runs an interactive bash on a new pseudo-terminal, so that a test can type into it, watch its
 * output and hang it up. The constructor opens the master side, forks the shell and starts a
 * reader thread, which appends what it reads to shown_ and signals changed_; the waiting methods
 * sleep on that condition under mutex_. Closing joins the reader before the master descriptor
 * goes, then sets hungUp_ so that waiters wake. Exit codes of commands travel through a file
 * instead, which is polled and needs no open terminal.
 */
#include "tests/support/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

std::vector<std::string> CurrentEnvironmentWith(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Drops the old entry of each changed variable, so that no name appears twice: with A set
        // to 1, "A=0" is skipped here and "A=1" is added below. An entry without '=' is compared
        // whole.
        if (!changes.contains(text.substr(0, text.find('=')))) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

std::string BuiltProgram(const std::string& name)
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    return PseudoTerminal::Quoted(std::string(bin != nullptr ? bin : ".") + "/" + name);
}

PseudoTerminal::PseudoTerminal(const std::filesystem::path& folder, const std::vector<std::string>& environment)
{
    // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
    // O_CLOEXEC keeps the master out of programs the test starts: a copy held there would put off
    // the hang-up that Close() is to cause.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slaveName[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, slaveName, sizeof slaveName) != 0) {
        error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return;
    }
    winsize size{};
    // Set before the fork, so that the shell finds the size as soon as it looks.
    size.ws_row = 40;
    size.ws_col = 120;
    ::ioctl(master_, TIOCSWINSZ, &size);
    stopReading_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopReading_ < 0) {
        error_ = std::string("cannot make an eventfd: ") + std::strerror(errno);
        return;
    }

    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<std::string> env = environment;
    for (const std::string given : {"TERM=dumb", "PS1=$ "}) {
        // The name keeps its '=', so that "TERM=" is not taken as given by an entry such as
        // "TERMINFO=/x".
        const std::string name = given.substr(0, given.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& entry) { return entry.starts_with(name); })) {
            env.push_back(given);
        }
    }
    // These pointers lead into the strings of env, which must not grow or change from here until
    // execve; the null pointer at the end is how execve finds the end of the list.
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string bash = "/bin/bash";
    std::vector<std::string> args = {"bash", "--norc", "--noprofile", "+o", "history", "-i"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string where = folder.string();

    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = std::string("cannot fork: ") + std::strerror(errno);
        return;
    }
    if (pid == 0) {
        // The shell starts as a login on a fresh terminal does: its own session, the terminal as its
        // controlling terminal, every signal with its default action and unblocked, nothing else open.
        for (int number = 1; number < NSIG; ++number) {
            if (number != SIGKILL && number != SIGSTOP) {
                ::signal(number, SIG_DFL);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A forked child leads no process group, so setsid can succeed, and only a session leader
        // without a terminal can take one with TIOCSCTTY below. A failure from here on cannot
        // reach error_ in the parent: it shows as exit code 126 for the preparation, 127 for
        // execve, in the status WaitForShellEnd() returns.
        if (::setsid() < 0) {
            ::_exit(126);
        }
        const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
            ::_exit(126);
        }
        // The slave has to be on 0, 1 and 2 before the descriptors from 3 up are closed.
        if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) {
            ::_exit(126);
        }
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        if (::chdir(where.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(bash.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // Reached in the parent only. After an earlier return shell_ stays -1 and reader_ unjoinable,
    // which the closing and waiting methods check for.
    shell_ = pid;
    reader_ = std::thread([this] { Read(); });
}

PseudoTerminal::~PseudoTerminal()
{
    Close();
    // Close() has hung the terminal up, so the shell normally ends by itself. Otherwise it is
    // killed and then collected, so that no zombie stays behind.
    if (shell_ > 0 && !WaitForShellEnd()) {
        ::kill(shell_, SIGKILL);
        ::waitpid(shell_, nullptr, 0);
    }
    if (stopReading_ >= 0) {
        ::close(stopReading_);
    }
}

void PseudoTerminal::Read()
{
    char buffer[4096];
    for (;;) {
        pollfd watched[2] = {{master_, POLLIN, 0}, {stopReading_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Looked at before the terminal, so that a program that writes without pause cannot hold
        // up Close(). hungUp_ is left to Close() here.
        if (watched[1].revents != 0) {
            return;
        }
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // EIO: no one holds the terminal's other side any more
        }
        // Taken only after read() has returned, so that a silent terminal never keeps Shown() or a
        // waiter from the mutex.
        const std::lock_guard lock(mutex_);
        shown_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    // The terminal ended by itself: waiters are woken now instead of sitting out their bound.
    const std::lock_guard lock(mutex_);
    hungUp_ = true;
    changed_.notify_all();
}

void PseudoTerminal::StopReading()
{
    if (reader_.joinable()) {
        // An eventfd takes an 8-byte number. Nobody reads it back, so it stays readable, and the
        // reader sees it even when it was not in poll() at this moment. Once joined, the thread is
        // no longer joinable, and a second call does nothing.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopReading_, &one, sizeof one);
        reader_.join();
    }
}

bool PseudoTerminal::Type(const std::string& line)
{
    if (master_ < 0) {
        return false;
    }
    // A line this short goes into the terminal's input whole.
    const std::string typed = line + "\n";
    ssize_t n = -1;
    do {
        n = ::write(master_, typed.data(), typed.size());
    } while (n < 0 && errno == EINTR);
    // A line that went in only in part counts as not typed.
    return n == static_cast<ssize_t>(typed.size());
}

std::string PseudoTerminal::Shown() const
{
    const std::lock_guard lock(mutex_);
    return shown_;
}

bool PseudoTerminal::WaitForText(const std::string& text, int boundMs)
{
    return WaitUntil([&text](const std::string& shown) { return shown.find(text) != std::string::npos; }, boundMs);
}

bool PseudoTerminal::WaitUntil(const std::function<bool(const std::string& shown)>& condition, int boundMs)
{
    std::unique_lock lock(mutex_);
    // The condition runs with mutex_ held, so it must not call Shown() or another method that
    // locks it.
    const bool met =
        changed_.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return condition(shown_) || hungUp_; });
    // The wait also ends on a hang-up, so the condition is asked again: text that came before the
    // hang-up still gives true, a hang-up without it false.
    return met && condition(shown_);
}

void PseudoTerminal::Close()
{
    // The reader uses master_ without a lock, so it must be gone before the descriptor is closed
    // and its number can be given to another file.
    StopReading();
    if (master_ >= 0) {
        ::close(master_);
        // Makes a second Close(), such as the destructor's, skip the descriptor, and Type() return
        // false.
        master_ = -1;
    }
    const std::lock_guard lock(mutex_);
    hungUp_ = true;
    changed_.notify_all();
}

std::optional<int> PseudoTerminal::WaitForShellEnd(int boundMs)
{
    // A child can be collected only once, so its status is kept and later calls return it.
    if (shellStatus_ || shell_ <= 0) {
        return shellStatus_;
    }
    // waitpid has no time limit, but a pidfd can be polled with one. The number cannot have passed
    // to another process, as the shell is not collected yet.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, shell_, 0));
    if (process < 0) {
        return std::nullopt;
    }
    // The pidfd turns readable once the shell has ended.
    pollfd ended{process, POLLIN, 0};
    const int ready = ::poll(&ended, 1, boundMs);
    ::close(process);
    int status = 0;
    // Does not block, since the shell has already ended.
    if (ready > 0 && ::waitpid(shell_, &status, 0) == shell_) {
        shellStatus_ = status;
    }
    return shellStatus_;
}

std::string PseudoTerminal::Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string PseudoTerminal::RecordingExit(const std::string& commandLine, const std::filesystem::path& statusFile)
{
    // Once the command has ended the signals are ignored, so that a hang-up that comes as the code is recorded
    // (the closed terminal's, or its shell's sent on) does not end the rename that makes the file appear.
    const std::string part = Quoted(statusFile.string() + ".part");
    // The first trap runs a no-op rather than ignoring the signals, because a started program
    // inherits ignored signals but gets caught ones back at their default. For the command false,
    // 1 is written to the .part file, and && renames it only if that write worked.
    return "( trap : HUP INT TERM; " + commandLine + "; code=$?; trap '' HUP INT TERM; echo $code > " + part +
           " && mv -f " + part + " " + Quoted(statusFile.string()) + " )";
}

std::optional<int> PseudoTerminal::RecordedExit(const std::filesystem::path& statusFile)
{
    std::ifstream in(statusFile);
    int code = 0;
    // A file that is missing or holds no number gives nothing, which the waiting method takes as
    // not yet.
    if (in >> code) {
        return code;
    }
    return std::nullopt;
}

std::optional<int> PseudoTerminal::WaitForRecordedExit(const std::filesystem::path& statusFile, int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        // Looked at before the clock, so even a bound of 0 finds a code that is already there.
        if (const std::optional<int> code = RecordedExit(statusFile)) {
            return code;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
