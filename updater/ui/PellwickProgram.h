// The updater as main composes it: the registry, the program's end, the run and its window. The Prompter
// given gets the program's modal host, which carries the end: a quit (the window's close box, a termination
// signal through End().Request) is a request that waits for the box and the apply under way.
#pragma once

#include "appkit/ApplicationQuit.h"
#include "appkit/Prompter.h"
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
    // Ends the event loop; empty: EndApplication.
    std::function<void(int)> Quit = nullptr;
    // The family's windows; null: the runtime folder's directory.
    WindowDirectory* Windows = nullptr;
    UpdaterTimings Timings = {};
    // Nobody can see the program or answer its boxes (UpdaterEnvironment::Unseen).
    bool Unseen = false;
};

class PellwickProgram {
public:
    explicit PellwickProgram(PellwickEnvironment environment);
    ~PellwickProgram();
    PellwickProgram(const PellwickProgram&) = delete;
    PellwickProgram& operator=(const PellwickProgram&) = delete;

    // Runs the start-up with the program's arguments (without the program's own name).
    void Start(const std::vector<std::string>& arguments) { run_.Start(arguments); }

    UpdaterRun& Run() { return run_; }
    FrmUpd1& Window() { return window_; }
    ApplicationEnd& End() { return end_; }

private:
    Prompter& prompts_;
    // The registry that the update's registry commands write: the Wine prefix's, which this platform keeps
    // read-only, so that such a command stops the update with the registry class's error.
    WineRegistryStore registry_;
    BasicModalHost modalHost_;
    ApplicationEnd end_;
    UpdaterRun run_;
    FrmUpd1 window_;
};
