// The display program as main puts it together, run in the test's own process: a scripted prompter
// answers its boxes, and the launcher and the URL opener record what they are asked.
#pragma once

#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/shell/ui/KestravProgram.h"

#include <filesystem>

struct InProcessKestrav {
    explicit InProcessKestrav(const std::filesystem::path& appPath)
        : Program({appPath, Prompter, Launcher, Urls, Clock})
    {
    }

    ScriptedPrompter Prompter;
    RecordingLauncher Launcher;
    RecordingUrlOpener Urls;
    SystemClock Clock;
    KestravProgram Program;
};
