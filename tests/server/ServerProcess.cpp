#include "ServerProcess.h"

#include "PlainPeer.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

int StatusOf(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

} // namespace

ServerProcess::~ServerProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ServerProcess::Spawn()
{
    const char* binDir = std::getenv("HALVERN_BIN_DIR");
    const std::string program = std::string(binDir != nullptr ? binDir : ".") + "/dunmarle";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back("HALVERN_PROMPTER=log:" + (home_.Path() / "prompts.log").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return false;
    }
    pid_ = pid;
    return true;
}

bool ServerProcess::Start(int timerIntervalMs, bool debug, const std::string& extraIni)
{
    home_.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=0\r\n");
    for (int attempt = 0; attempt < 5; ++attempt) {
        ports_ = Ports{FreePort(), FreePort(), FreePort(), FreePort()};
        home_.WriteFile("Dunmarle.ini",
                        "[OPTIONS]\r\nDEBUG=" + std::string(debug ? "1" : "0") + "\r\nMolvy_PORT=" +
                            std::to_string(ports_.Molvy) + "\r\nKestrav_PORT=" + std::to_string(ports_.Awacs) +
                            "\r\nSIMULATOR_PORT=" + std::to_string(ports_.Sim) +
                            "\r\nVALIDATOR_PORT=" + std::to_string(ports_.Validator) +
                            "\r\nTIMER_INTERVAL=" + std::to_string(timerIntervalMs) + "\r\n" + extraIni);
        std::error_code ec;
        std::filesystem::remove(home_.Path() / "prompts.log", ec);
        if (!Spawn()) {
            return false;
        }
        // A port taken between the choice and the start: the server says so and runs on without it.
        if (WaitForPorts(std::chrono::milliseconds(20000)) &&
            PromptLog().find("could not listen") == std::string::npos) {
            return true;
        }
        Terminate(std::chrono::milliseconds(3000));
    }
    return false;
}

bool ServerProcess::WaitForPorts(std::chrono::milliseconds timeout)
{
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
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exitStatus_ = StatusOf(status);
        return false;
    }
    return true;
}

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

int ServerProcess::Terminate(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) {
        return exitStatus_;
    }
    ::kill(pid_, SIGTERM);
    return Wait(timeout);
}
