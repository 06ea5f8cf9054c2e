// The real server program started as a process in a temporary program folder, on free ports.
#pragma once

#include "tests/support/TempHome.h"

#include <chrono>
#include <string>

class ServerProcess {
public:
    struct Ports {
        int Validator = 0;
        int Awacs = 0;
        int Sim = 0;
        int Molvy = 0;
    };

    explicit ServerProcess(const TempHome& home) : home_(home) {}
    ~ServerProcess();

    // Writes "Dunmarle.ini" (free ports, the given interval and debug flag, then extra lines) and a
    // "common.ini" with auto-update off, starts the program and waits until all four ports answer.
    // A port taken meanwhile makes it start again on other ports.
    bool Start(int timerIntervalMs, bool debug = false, const std::string& extraIni = {});
    // Starts the program with whatever is in the folder; does not wait.
    bool Spawn();
    // SIGTERM, then the exit status (or -1 when it did not end in time).
    int Terminate(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // Waits for the end of a process that ends by itself.
    int Wait(std::chrono::milliseconds timeout);
    bool Running();

    const Ports& Port() const { return ports_; }
    std::string PromptLog() const { return home_.ReadFile("prompts.log"); }

private:
    bool WaitForPorts(std::chrono::milliseconds timeout);

    const TempHome& home_;
    Ports ports_;
    int pid_ = -1;
    int exitStatus_ = -1;
};
