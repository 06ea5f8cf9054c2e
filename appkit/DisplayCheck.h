// Which platform a program opens its windows on, decided before its QApplication is made. Where no platform that
// Qt would try can open its display, Qt aborts the process with advice that does not fit (to reinstall the
// program); where the X display it tries never answers, Qt waits for ever. So the decision tries each platform as
// Qt would, in Qt's order, and hands Qt the first one that opens ("-platform" among the application's arguments,
// not in the environment: a program it starts decides for itself):
// - the platforms are those that "-platform" among the arguments or QT_QPA_PLATFORM chooses (a list separated by
//   ";"), else Qt's own choice: Wayland first in a Wayland session (XDG_SESSION_TYPE, or WAYLAND_DISPLAY named)
//   outside GNOME, then X;
// - one that Qt does not have is passed over, as Qt passes it over;
// - "xcb" opens where the X display that "-display" among the arguments or DISPLAY names takes a connection
//   within a few seconds; the connection is kept until the program's QApplication has made its own, since an X
//   server started with -terminate ends when its last client leaves;
// - a Wayland platform opens where the compositor's socket (WAYLAND_DISPLAY, else "wayland-0", in
//   XDG_RUNTIME_DIR) takes a connection;
// - "offscreen" and "minimal" always open, and show no window to anyone;
// - any other platform is the user's own choice, and Qt opens it as before.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The exit code of a program that is nothing without its windows and finds no display it can open: EX_UNAVAILABLE
// of sysexits.h, far from the small codes that the programs give their own ends.
inline constexpr int ExitNoDisplay = 69;

// The seconds an X display has to take a connection before it counts as one that does not answer.
inline constexpr int DisplayAnswerSeconds = 5;

struct DisplayOutlook {
    // False: no platform can open its display, and Qt would abort (or wait for ever).
    bool Opens = true;
    // False: the platform that opens shows no window to anyone (offscreen, minimal), so nobody can answer a box.
    bool Shows = true;
    // The platform that opens, as it is to be passed to Qt; empty where Qt decides alone (Windows).
    std::string Platform;
    // Where nothing opens: why, naming what was tried ("DISPLAY is not set", the display that does not answer).
    // Where the platform shows nothing: that platform and what chose it.
    std::string Why;
};

// How an X display answered a connection.
enum class XAnswer { Opens, Refuses, Silent };

// What the decision reads of the process: the value of an environment variable ("" where it is not set), how the X
// display of a name answers (the real one keeps the connection it made), whether a Wayland compositor takes a
// connection at a socket path, and whether Qt has the platform of a name.
struct DisplaySight {
    std::function<std::string(const char* name)> Variable;
    std::function<XAnswer(const std::string& display)> OpenX;
    std::function<bool(const std::string& socket)> WaylandAccepts;
    std::function<bool(const std::string& platform)> HasPlatform;
};

// arguments are the program's own, its name first, as main gets them.
DisplayOutlook CheckDisplay(const std::vector<std::string>& arguments, const DisplaySight& sight);

// The decision for this process (its environment, xcb, the compositor's socket and Qt's platform plugins), with
// the application's arguments that follow from it. Made before the QApplication, which it outlives:
//
//     DisplayCheck display(argc, argv);
//     QApplication application(display.ArgumentCount(), display.Arguments());
//     display.Release();
class DisplayCheck {
public:
    DisplayCheck(int argc, char** argv);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    const DisplayOutlook& Outlook() const { return outlook_; }
    bool Opens() const { return outlook_.Opens; }
    bool Shows() const { return outlook_.Opens && outlook_.Shows; }
    // Where nothing opens, the platform to run on all the same: offscreen (the server without its windows).
    void RunOffscreen();

    // The program's name, "-platform" and the platform that opens, then the program's own arguments less their
    // "-platform" options; for the QApplication, which takes them out again.
    int& ArgumentCount() { return argumentCount_; }
    char** Arguments() { return arguments_.data(); }

    // Gives back the connection kept to the X display, once the QApplication has made its own.
    void Release();

private:
    void SetArguments();

    DisplayOutlook outlook_;
    std::vector<char*> own_; // as main got them
    std::vector<std::string> added_;
    std::vector<char*> arguments_;
    int argumentCount_ = 0;
    struct Held;
    std::unique_ptr<Held> held_;
};

// For a program that is nothing without its windows (the display, the updater): true where a platform can open;
// else false, once one line on the standard error output has said that program needs a display and why none can
// be opened.
bool DisplayOpensOrSay(const char* program, const DisplayCheck& display);

// The line of a program on a platform that shows no window, whose boxes therefore go to the error output.
std::string ShowsNoWindowLine(const char* program, const DisplayOutlook& outlook);
