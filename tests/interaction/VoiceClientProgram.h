// The display program's application object in the test process, with the fake voice client running as a
// separate process in the same runtime folder: what the push-to-talk tests share.
#pragma once

#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"
#include "platform/KeyboardGrab.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/support/TempHome.h"

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct VoiceClientProgram {
    TempHome Home;
    std::filesystem::path Log = Home.Path() / "voice.log";
    QProcess Client;
    ScriptedPrompter Prompts;
    RecordingLauncher Launcher;
    RecordingUrlOpener Urls;
    ManualClock Clock;
    ShellMap Map;
    FileWindowDirectory Directory{Home.RuntimeDir()};
    std::unique_ptr<KestravApp> App;

    // Starts the fake voice client (showing status when given, else its default) and builds the program
    // with the UHF transmit key bound to uhfCode and the given keyboard grab.
    VoiceClientProgram(const char* status, std::int32_t uhfCode, std::unique_ptr<KeyboardGrab> grab);
    ~VoiceClientProgram();
    VoiceClientProgram(const VoiceClientProgram&) = delete;
    VoiceClientProgram& operator=(const VoiceClientProgram&) = delete;

    // True once the client has started and registered its window.
    bool Ready();
};
