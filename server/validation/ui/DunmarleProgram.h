// The server program put together: the application object with its relay, the validator channel, the
// main window and the validation windows, wired as the program runs them. The program's main() and the
// tests that look at its windows both build it, so they cannot drift apart.
#pragma once

#include "appkit/Prompter.h"
#include "appkit/WindowPlace.h"
#include "common/SimInstall.h"
#include "common/SimPaths.h"
#include "platform/sys/FileChecksum.h"
#include "platform/sys/WineRegistry.h"
#include "server/relay/ServerApp.h"
#include "server/relay/ui/ServerWindows.h"
#include "server/validation/SetupCatalog.h"
#include "server/validation/ValidatorChannel.h"
#include "server/validation/ui/ServerValidatorServices.h"
#include "server/validation/ui/ValidationWindows.h"

#include <filesystem>
#include <memory>

class Clock;
class Pinger;
class ProgramLauncher;
class UrlOpener;

struct DunmarleEnvironment {
    std::filesystem::path ServerPath;
    Prompter& Prompts;
    ProgramLauncher& Launcher;
    const Clock& Time;
    UrlOpener& Urls;
    Pinger& Pings;
};

class DunmarleProgram {
public:
    explicit DunmarleProgram(DunmarleEnvironment environment);
    DunmarleProgram(const DunmarleProgram&) = delete;
    DunmarleProgram& operator=(const DunmarleProgram&) = delete;

    // Starts the server (settings, setups, listeners) and shows the main window.
    void Start();

    ServerApp& App() { return app_; }
    VldSrvForm1& Window() { return window_; }
    ValidatorChannel& Validator() { return validator_; }
    ValidationWindows& Validation() { return validation_; }
    const SimInstalls& Installs() const { return installs_; }

private:
    void DetectInstalls();

    DunmarleEnvironment env_;
    // Windows hidden and shown again keep their frames' places (installed on the application).
    FramePlaceKeeper placeKeeper_;
    BasicModalHost modalHost_;
    ValidatorChannel validator_;
    ServerApp app_;
    VldSrvForm1 window_;
    ServerValidatorServices services_;
    // The simulator runs under Wine: its keys and the folders of its drives are those of the Wine prefix.
    WineRegistryStore registry_;
    SimPaths simFiles_;
    SimInstalls installs_;
    Crc32FileChecksum checksums_;
    SetupCatalog catalog_;
    ValidationWindows validation_;
};
