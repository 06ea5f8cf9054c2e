// The outside world of the display program for tests that build it as main does: boxes answered by
// script, a launcher and a URL opener that record, a clock the test moves, no window registered in the
// window directory.
#pragma once

#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/shell/ui/KestravApp.h"

#include <filesystem>

struct ProgramFakes {
    KestravEnvironment Environment(const std::filesystem::path& appPath)
    {
        return KestravEnvironment{appPath, prompter, launcher, urls, clock, false};
    }

    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
};
