// Whether a program can open a display for its windows, decided before its QApplication is made: where Qt's
// platform finds no display, Qt aborts the process with advice that does not fit (to reinstall the program).
//
// Qt decides as it always does where the program's platform is chosen (QT_QPA_PLATFORM, or "-platform" among the
// arguments: the offscreen platform of tests, a user's own choice) or a Wayland display is named (WAYLAND_DISPLAY).
// Otherwise Qt opens the X display that "-display" among the arguments or DISPLAY names, and so the decision opens
// it once (and closes it again).
#pragma once

#include <functional>
#include <string>
#include <vector>

// The exit code of a program that is nothing without its windows and finds no display it can open: EX_UNAVAILABLE
// of sysexits.h, far from the small codes that the programs give their own ends.
inline constexpr int ExitNoDisplay = 69;

struct DisplayOutlook {
    // False: no display can be opened, and Qt would abort.
    bool Opens = true;
    // Why not, naming DISPLAY: "DISPLAY is not set", or that the display it names cannot be opened.
    std::string Why;
};

// What the decision reads of the process: the value of an environment variable ("" where it is not set), and
// whether the X display of a name can be opened.
struct DisplaySight {
    std::function<std::string(const char* name)> Variable;
    std::function<bool(const std::string& display)> XOpens;
};

// arguments are the program's own, its name first, as main gets them.
DisplayOutlook CheckDisplay(const std::vector<std::string>& arguments, const DisplaySight& sight);
// The same for this process: its environment, and a connection to the X display made with xcb.
DisplayOutlook CheckDisplay(int argc, const char* const* argv);

// For a program that is nothing without its windows (the display, the updater): true where a display can be
// opened; else false, once one line on the standard error output has said that program needs a display and why
// none can be opened.
bool DisplayOpensOrSay(const char* program, int argc, const char* const* argv);
