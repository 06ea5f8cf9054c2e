// The real server program started as a process in a temporary program folder, on free ports.
#pragma once

#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct ServerPorts {
    int Validator = 0;
    int Awacs = 0;
    int Sim = 0;
    int Molvy = 0;
};

// Four ports that are free now on 127.0.0.1.
ServerPorts FreeServerPorts();

// Writes "common.ini" with auto-update off, and "Dunmarle.ini" with the four ports, the keepalive interval
// and the debug flag, followed by extra lines.
void WriteServerSettings(const TempHome& home, const ServerPorts& ports, int timerIntervalMs, bool debug = false,
                         const std::string& extraIni = {});

// How the program is started.
struct ServerStartOptions {
    // No prompt log (HALVERN_PROMPTER not set): the program's own boxes, as a user meets them.
    bool RealBoxes = false;
    // Where not empty and RealBoxes is not set: the value of HALVERN_PROMPTER instead of the prompt log
    // ("press:MS": real boxes, pressed after MS milliseconds).
    std::string Prompter{};
    // When not 0: the soft and hard open-file limits of the program, which may not raise them again.
    unsigned OpenFiles = 0;
    // When not 0: the size bound of each of the server's log files, in bytes.
    std::uint64_t LogLimitBytes = 0;
    // Its windows on the test's own X server (the xcb platform) instead of offscreen, for a test that drives
    // them with real input.
    bool OnScreen = false;
    // No platform chosen for it (QT_QPA_PLATFORM and WAYLAND_DISPLAY removed from its environment) and DISPLAY
    // set to Display, or removed where Display is empty: a machine where it may find no display.
    bool NoPlatform = false;
    std::string Display{};
    // Set last, over what the rest gave: "NAME=value" sets the variable, "NAME" removes it.
    std::vector<std::string> Environment{};
};

class ServerProcess {
public:
    using Ports = ServerPorts;
    using Options = ServerStartOptions;

    explicit ServerProcess(const TempHome& home) : home_(home) {}
    ~ServerProcess();

    // Writes "Dunmarle.ini" (free ports, the given interval and debug flag, then extra lines) and a
    // "common.ini" with auto-update off, starts the program and waits until all four ports answer.
    // A port taken meanwhile makes it start again on other ports.
    bool Start(int timerIntervalMs, bool debug = false, const std::string& extraIni = {}, const Options& options = {});
    // Starts the program with whatever is in the folder; does not wait. Its standard error goes to the
    // file "stderr.txt" of the folder.
    bool Spawn(const Options& options = {});
    // SIGTERM, then the exit status (or -1 when it did not end in time).
    int Terminate(std::chrono::milliseconds timeout = std::chrono::milliseconds(HangMs()));
    // Sends the signal while the program runs and returns at once.
    void Signal(int number);
    // SIGKILL, as when the program crashes: nothing of its own runs at the end. The exit status.
    int Kill();
    // Waits for the end of a process that ends by itself.
    int Wait(std::chrono::milliseconds timeout);
    bool Running();
    // The process's number while it runs (its exit status not yet collected); -1 otherwise.
    int Pid() const { return pid_; }
    // SIGSTOP and SIGCONT: what peers send meanwhile waits in the system, and the program finds all of it
    // ready at once when it goes on.
    void Pause();
    void Resume();

    const Ports& Port() const { return ports_; }
    std::string PromptLog() const { return home_.ReadFile("prompts.log"); }
    // What the program wrote to its standard error.
    std::string Errors() const { return home_.ReadFile("stderr.txt"); }

private:
    bool WaitForPorts(std::chrono::milliseconds timeout);

    const TempHome& home_;
    Ports ports_;
    int pid_ = -1;
    int exitStatus_ = -1;
};
