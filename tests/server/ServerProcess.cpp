/*
 * Runs the server program as a child process for tests and follows it to its end. Start picks
 * ports, writes the settings, calls Spawn and probes the ports, and begins again with new ports
 * when that fails. A pid_ above 0 means a child whose exit status has not been collected; Running
 * and Wait collect it and set pid_ to -1. The methods that send a signal check pid_ first, because
 * the system may give a collected number to another process.
 */
#include "ServerProcess.h"
#include "tests/support/Waits.h"

#include "PlainPeer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// Gives an ended child one number in the manner of a shell: its own exit code, or 128 plus the
// signal, so SIGKILL (9) gives 137 and SIGTERM (15) gives 143. waitpid is called without
// WUNTRACED, so a merely stopped child never gets here.
int StatusOf(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

} // namespace

ServerPorts FreeServerPorts()
{
    const std::vector<int> ports = FreePorts(4);
    return ServerPorts{ports[0], ports[1], ports[2], ports[3]};
}

// The extra lines follow straight after TIMER_INTERVAL, so keys without a header of their own
// belong to [OPTIONS], and further sections may come after them.
void WriteServerSettings(const TempHome& home, const ServerPorts& ports, int timerIntervalMs, bool debug,
                         const std::string& extraIni)
{
    home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=0\r\n");
    home.WriteFile("Dunmarle.ini", "[OPTIONS]\r\nDEBUG=" + std::string(debug ? "1" : "0") + "\r\nMolvy_PORT=" +
                                       std::to_string(ports.Molvy) + "\r\nKestrav_PORT=" + std::to_string(ports.Awacs) +
                                       "\r\nSIMULATOR_PORT=" + std::to_string(ports.Sim) +
                                       "\r\nVALIDATOR_PORT=" + std::to_string(ports.Validator) +
                                       "\r\nTIMER_INTERVAL=" + std::to_string(timerIntervalMs) + "\r\n" + extraIni);
}

ServerProcess::~ServerProcess()
{
    // SIGKILL also ends a paused child, so the blocking wait returns and no zombie is left. Errors
    // are read after it, when nothing more can be written to them.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // What the program said goes to the test's own output, where a failure is read.
    const std::string errors = Errors();
    if (!errors.empty()) {
        std::cerr << "--- standard error of the server ---\n" << errors << "---\n";
    }
}

// Builds the child's environment in layers, from the inherited variables through the options to
// Environment, then starts it by posix_spawn or, when open files are limited, by fork and exec.
// True means that a process was made, not that the server is ready.
bool ServerProcess::Spawn(const Options& options)
{
    const char* binDir = std::getenv("HALVERN_BIN_DIR");
    const std::string program = std::string(binDir != nullptr ? binDir : ".") + "/dunmarle";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // rfind with position 0 tests for a prefix only. The "=" in it keeps a longer name that
        // begins alike from matching.
        const bool display = entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                             entry.rfind("DISPLAY=", 0) == 0;
        if (entry.rfind("HALVERN_PROMPTER=", 0) != 0 && entry.rfind("HALVERN_SERVER_LOG_BYTES=", 0) != 0 &&
            !(options.OnScreen && entry.rfind("QT_QPA_PLATFORM=", 0) == 0) && !(options.NoPlatform && display)) {
            env.emplace_back(*e);
        }
    }
    if (!options.RealBoxes) {
        env.push_back("HALVERN_PROMPTER=" +
                      (options.Prompter.empty() ? "log:" + (home_.Path() / "prompts.log").string() : options.Prompter));
    }
    if (!options.NoPlatform) {
        env.push_back(options.OnScreen ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen");
    } else if (!options.Display.empty()) {
        env.push_back("DISPLAY=" + options.Display);
    }
    if (options.LogLimitBytes != 0) {
        env.push_back("HALVERN_SERVER_LOG_BYTES=" + std::to_string(options.LogLimitBytes));
    }
    for (const std::string& setting : options.Environment) {
        // For "NAME=value" the name ends at the "=", and the old entry is replaced. For "NAME"
        // find gives npos, substr takes the whole text, and the entry is only removed.
        const std::string name = setting.substr(0, setting.find('='));
        std::erase_if(env, [&name](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (setting.find('=') != std::string::npos) {
            env.push_back(setting);
        }
    }
    // These pointers lead into the strings of env, so env must not change from here until the
    // program has started.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    const std::string errorFile = (home_.Path() / "stderr.txt").string();

    if (options.OpenFiles == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself and does not report through errno.
        if (spawned != 0) {
            return false;
        }
        pid_ = pid;
        return true;
    }

    // The limits are set in the child alone: a lowered hard limit could not be raised again here. Dropping
    // the capability to raise it keeps a privileged program below it too.
    const rlimit limit{options.OpenFiles, options.OpenFiles};
    // The strings and arrays are ready before the fork, so the child makes only system calls. In a
    // process with several threads, allocating memory between fork and exec could block on a lock
    // held by a thread that the child does not have.
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
        ::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0);
        // The child ends with 126 when the limit cannot be set and 127 when the program cannot be
        // run. Spawn has returned true by then, so the caller learns of it through Running or
        // Wait.
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(126);
        }
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    return true;
}

bool ServerProcess::Start(int timerIntervalMs, bool debug, const std::string& extraIni, const Options& options)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        ports_ = FreeServerPorts();
        WriteServerSettings(home_, ports_, timerIntervalMs, debug, extraIni);
        std::error_code ec;
        // Boxes logged by an earlier attempt would otherwise be read as those of this one. The
        // error code takes up the case that there is no such file.
        std::filesystem::remove(home_.Path() / "prompts.log", ec);
        if (!Spawn(options)) {
            return false;
        }
        // A port taken between the choice and the start: the server says so and runs on without it.
        if (WaitForPorts(std::chrono::milliseconds(HangMs())) &&
            Errors().find("could not listen") == std::string::npos) {
            return true;
        }
        Terminate();
    }
    return false;
}

bool ServerProcess::WaitForPorts(std::chrono::milliseconds timeout)
{
    // One deadline covers the four ports together.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The memory-reader port first: the close of an unregistered memory reader clears the AI lists of the
    // display clients, so its probe must be over before any test registers one.
    for (int port : {ports_.Molvy, ports_.Validator, ports_.Sim, ports_.Awacs}) {
        for (;;) {
            if (std::optional<PlainPeer> probe = PlainPeer::Connect(port)) {
                if (port == ports_.Awacs) {
                    // One round trip: the server has handled every earlier event by then.
                    probe->Send(std::string("P\0", 2));
                    if (probe->Next() != "P") {
                        return false;
                    }
                }
                break;
            }
            // Running also notices a server that has ended, so a failed start is reported at once
            // and not at the deadline.
            if (!Running() || std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

bool ServerProcess::Running()
{
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child lives, paused or not, and its number once it
    // has ended.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exitStatus_ = StatusOf(status);
        return false;
    }
    return true;
}

// Polls every 10 ms and looks at the child before the clock, so even a timeout of 0 checks once. A
// return of -1 at the deadline leaves the child running and pid_ set, and a later call may wait
// again.
int ServerProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (pid_ <= 0) {
        return exitStatus_;
    }
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return StatusOf(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// A paused server must be resumed first: SIGTERM stays pending while a process is stopped, and the
// wait would run out.
int ServerProcess::Terminate(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) {
        return exitStatus_;
    }
    Signal(SIGTERM);
    return Wait(timeout);
}

void ServerProcess::Signal(int number)
{
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

int ServerProcess::Kill()
{
    if (pid_ <= 0) {
        return exitStatus_;
    }
    ::kill(pid_, SIGKILL);
    return Wait(std::chrono::milliseconds(HangMs()));
}

void ServerProcess::Pause()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGSTOP);
    }
}

void ServerProcess::Resume()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);
    }
}
