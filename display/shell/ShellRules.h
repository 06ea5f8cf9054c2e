// Small rules of the display program's frame that need no window.
#pragma once

#include <string>

// The alpha of "Reset Floating Windows Transparency" for a percentage: percent x 2.55 taken to the
// nearest whole number, halves to even (50 % gives 127, since 50 x 2.55 lies just below 127.5).
int AlphaForPercent(int percent);

// Start-up failure texts; step names the failing step ("Main", "LoadSavedVars", "LoadFriendsDef").
std::string StartupErrorText(const std::string& step);
// The same followed, after an empty line, by detail: which file could not be read and why.
std::string StartupErrorText(const std::string& step, const std::string& detail);
inline constexpr const char* NoTheatersText = "No Theaters are installed. Exiting now...";
// "KestravS v2.0": the title of the no-theaters box.
std::string NoTheatersTitle();

// The box of a second start on a program folder where a display runs already; folder is the program
// folder (cp1252).
std::string AlreadyRunningText(const std::string& folder);

// Exit codes of a start that fails, and of an end that could not save everything. A start that finds no display
// ends before all of them with ExitNoDisplay (appkit/DisplayCheck.h), which none of these may take.
enum StartupExit : int {
    ExitMainError = 1,
    ExitSettingsError = 2,
    ExitFriendsError = 3,
    ExitNoTheaters = 4,
    ExitNotSaved = 5,
    // A lock file blocks the start which no running display is known to hold (another machine's, or one
    // that cannot be removed): the box has named it and its holder.
    ExitLockBlocked = 6,
};
