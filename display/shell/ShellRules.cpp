/*
 * Computes a window alpha and composes the texts of start-up boxes; nothing here keeps state or
 * shows a window.
 */
#include "display/shell/ShellRules.h"

#include "common/NumberText.h"
#include "display/base/SettingsRecord.h"

int AlphaForPercent(int percent)
{
    // The percentage is not clamped: 0 to 100 gives 0 to 255, and 20 gives 51.
    return static_cast<int>(RoundHalfEven(percent * 2.55));
}

std::string StartupErrorText(const std::string& step)
{
    return "An error ocurred while loading the initialization files (" + step +
           "). Please check these files, or reinstall the program. The program will exit now...";
}

std::string StartupErrorText(const std::string& step, const std::string& detail)
{
    std::string text = StartupErrorText(step);
    if (!detail.empty()) {
        text += "\n\n" + detail;
        // Since detail is not empty here, this tests its own last character, and a full stop is
        // not doubled.
        if (text.back() != '.') {
            text += '.';
        }
    }
    return text;
}

std::string NoTheatersTitle()
{
    return "KestravS v" + std::to_string(KestravVersionMajor) + "." + std::to_string(KestravVersionMinor);
}

std::string AlreadyRunningText(const std::string& folder)
{
    return "Kestrav is already running from the folder \"" + folder +
           "\". Only one Kestrav can run from a program folder, so this one ends now.";
}
