// The updater as main composes it: the registry, the run and its window.
#pragma once

#include "platform/sys/WineRegistry.h"
#include "updater/core/UpdaterRun.h"
#include "updater/ui/FrmUpd1.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct PellwickEnvironment {
    std::filesystem::path AppPath;
    Prompter& Prompts;
    ProgramLauncher& Launcher;
    UrlOpener& Urls;
    const Clock& Time;
    // Ends the event loop; empty: QCoreApplication::exit.
    std::function<void(int)> Quit = nullptr;
    // The family's windows; null: the runtime folder's directory.
    WindowDirectory* Windows = nullptr;
    UpdaterTimings Timings = {};
};

class PellwickProgram {
public:
    explicit PellwickProgram(PellwickEnvironment environment);
    PellwickProgram(const PellwickProgram&) = delete;
    PellwickProgram& operator=(const PellwickProgram&) = delete;

    // Runs the start-up with the program's arguments (without the program's own name).
    void Start(const std::vector<std::string>& arguments) { run_.Start(arguments); }

    UpdaterRun& Run() { return run_; }
    FrmUpd1& Window() { return window_; }

private:
    // The registry that the update's registry commands write: the Wine prefix's, which this platform keeps
    // read-only, so that such a command stops the update with the registry class's error.
    WineRegistryStore registry_;
    UpdaterRun run_;
    FrmUpd1 window_;
};
