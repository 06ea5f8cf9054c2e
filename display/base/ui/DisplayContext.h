// What the display program gives each of its subsystems: the program folder, the boxes and choosers, the
// modal bracket's host, the settings, the diagnostic files, the windows and the current theater's data.
// The application object makes it (KestravApp::Context()); tests give stand-ins of each part.
#pragma once

#include "appkit/Prompter.h"
#include "display/base/CurrentTheaterData.h"
#include "display/base/DebugOutput.h"
#include "display/base/DisplayValues.h"
#include "display/base/ui/ProgramWindows.h"

#include <filesystem>

struct DisplayContext {
    std::filesystem::path AppPath;
    Prompter& Prompts;
    // Brackets the boxes and dialogs a subsystem opens itself (ModalScope).
    ModalHost& Modal;
    DisplayValues& Values;
    DebugOutput& Debug;
    ProgramWindows& Windows;
    CurrentTheaterData& Theater;
};
