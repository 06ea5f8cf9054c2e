// The decision, made before a program's QApplication, which platform opens: each platform that Qt would try, in
// Qt's order, the first that opens its display; none where nothing opens, whatever chose the platforms.
#include "appkit/DisplayCheck.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnservedDisplay.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The process as a case sees it: its environment, how the X displays answer (one not named refuses), the Wayland
// sockets that take a connection, the platforms Qt has, and what was asked.
struct Sight {
    std::map<std::string, std::string> Variables;
    std::map<std::string, XAnswer> Displays;
    std::set<std::string> Sockets;
    std::set<std::string> Platforms;
    // X displays and Wayland sockets share this one list, so a case can check the order in which
    // they were tried across both kinds.
    std::vector<std::string> Asked;

    // The four callables hold a pointer to this Sight, so it must stay in place and outlive the
    // DisplaySight it returns. They answer, in order, for the environment, the X displays, the
    // Wayland sockets and Qt's platforms.
    DisplaySight Seen()
    {
        return {[this](const char* name) {
                    const auto found = Variables.find(name);
                    // An unset variable reads as an empty string, so the check sees no difference
                    // between DISPLAY missing and DISPLAY set to nothing; the first two cases
                    // expect the same outcome.
                    return found != Variables.end() ? found->second : std::string();
                },
                [this](const std::string& display) {
                    // Noted before the answer is looked up, so that a display that refuses is
                    // listed too.
                    Asked.push_back(display);
                    const auto found = Displays.find(display);
                    return found != Displays.end() ? found->second : XAnswer::Refuses;
                },
                [this](const std::string& socket) {
                    Asked.push_back(socket);
                    return Sockets.count(socket) != 0;
                },
                [this](const std::string& platform) { return Platforms.count(platform) != 0; }};
    }
};

// The two sets differ in Wayland: with this one a Wayland session yields "Qt has no platform
// "wayland" here" and no socket is tried, while the set below lets the check go on to the socket.
const std::set<std::string> ThisQt = {"xcb", "offscreen", "minimal", "vnc", "linuxfb"};
const std::set<std::string> WithWayland = {"xcb", "offscreen", "minimal", "wayland", "wayland-egl"};

} // namespace

// Each row describes a whole process, and CheckDisplay gets it through a Sight, so no real
// display, socket or variable has a part in the result. A row fixes both the outcome and the exact
// tries that led to it.
TEST(DisplayCheck, TheFirstPlatformThatOpensIsTakenElseNone)
{
    using V = std::map<std::string, std::string>;
    using D = std::map<std::string, XAnswer>;
    constexpr XAnswer Opens = XAnswer::Opens;
    constexpr XAnswer Silent = XAnswer::Silent;
    struct Case {
        const char* What;
        V Variables;
        std::vector<std::string> Arguments; // after the program's name
        D Displays;
        std::set<std::string> Sockets;
        std::set<std::string> Platforms;
        // In the order Opens, Shows, Platform, Why. Shows is false just for a platform that opens
        // without a window, such as offscreen; where nothing opens it stays true and Platform is
        // empty. Why is empty when a platform with windows opens, even if an earlier one failed.
        DisplayOutlook Outlook;
        // Compared as an ordered list, so a try too many fails the case as much as one left out.
        // Once a platform opens, the later ones must not be tried: with "wayland-1" open, ":0" is
        // not asked.
        std::vector<std::string> Asked; // the X displays and Wayland sockets tried
    };
    // The reasons are kept apart because Why is put together from them: one for each platform that
    // failed, joined by "; " in the order of the tries, after a lead such as "QT_QPA_PLATFORM
    // chooses "xcb", and " where the variable made the choice.
    const std::string noPlain = "DISPLAY is not set";
    const std::string refused = "the display \":917\" that DISPLAY names cannot be opened";
    const std::string wayland1 = "the Wayland display \"wayland-1\" that WAYLAND_DISPLAY names cannot be opened";
    // The socket's path is the runtime folder, a slash and the name, so these two give
    // "/run/user/7/wayland-1". A WAYLAND_DISPLAY that is itself a path needs no folder.
    const V staleWayland = {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}};
    // Some rows hold rules that are easy to miss. A "-display" replaces DISPLAY with no way back:
    // ":5" fails although ":0" would open. "vnc:size=800x600" is found in the set as "vnc", and
    // "XCB" as "xcb", yet Platform keeps the text as it was given. With "xcb;offscreen" and a dead
    // ":917", X is tried first, then offscreen opens with nothing more asked. A "-platform"
    // without a value chooses nothing, so Qt's own choice applies.
    const Case cases[] = {
        // Qt's own choice: X.
        {"nothing set", {}, {}, {{":0", Opens}}, {}, ThisQt, {false, true, "", noPlain}, {}},
        {"DISPLAY empty", {{"DISPLAY", ""}}, {}, {{":0", Opens}}, {}, ThisQt, {false, true, "", noPlain}, {}},
        {"DISPLAY opens", {{"DISPLAY", ":0"}}, {}, {{":0", Opens}}, {}, ThisQt, {true, true, "xcb", ""}, {":0"}},
        {"DISPLAY of a remote session opens",
         {{"DISPLAY", "localhost:10.0"}},
         {},
         {{"localhost:10.0", Opens}},
         {},
         ThisQt,
         {true, true, "xcb", ""},
         {"localhost:10.0"}},
        {"DISPLAY does not open", {{"DISPLAY", ":917"}}, {}, {}, {}, ThisQt, {false, true, "", refused}, {":917"}},
        {"DISPLAY does not answer",
         {{"DISPLAY", ":917"}},
         {},
         {{":917", Silent}},
         {},
         ThisQt,
         {false, true, "", "the display \":917\" that DISPLAY names does not answer"},
         {":917"}},
        {"the program's own arguments",
         {{"DISPLAY", ":917"}},
         {"-s"},
         {},
         {},
         ThisQt,
         {false, true, "", refused},
         {":917"}},
        {"-display opens without DISPLAY",
         {},
         {"-display", ":5"},
         {{":5", Opens}},
         {},
         ThisQt,
         {true, true, "xcb", ""},
         {":5"}},
        {"-display does not open, DISPLAY would",
         {{"DISPLAY", ":0"}},
         {"--display", ":5"},
         {{":0", Opens}},
         {},
         ThisQt,
         {false, true, "", "the display \":5\" given with -display cannot be opened"},
         {":5"}},
        // Qt's own choice in a Wayland session: Wayland first, then X; a Qt without Wayland passes it over.
        {"a stale WAYLAND_DISPLAY, a Qt without Wayland, no DISPLAY",
         staleWayland,
         {},
         {},
         {},
         ThisQt,
         {false, true, "", "Qt has no platform \"wayland\" here; " + noPlain},
         {}},
        {"a stale WAYLAND_DISPLAY, no DISPLAY",
         staleWayland,
         {},
         {},
         {},
         WithWayland,
         {false, true, "", wayland1 + "; " + noPlain},
         {"/run/user/7/wayland-1"}},
        {"a stale WAYLAND_DISPLAY, a DISPLAY that does not open",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}, {"DISPLAY", ":917"}},
         {},
         {},
         {},
         WithWayland,
         {false, true, "", wayland1 + "; " + refused},
         {"/run/user/7/wayland-1", ":917"}},
        {"a stale WAYLAND_DISPLAY, a DISPLAY that opens",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {},
         WithWayland,
         {true, true, "xcb", ""},
         {"/run/user/7/wayland-1", ":0"}},
        {"a Wayland display that opens goes before X",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {"/run/user/7/wayland-1"},
         WithWayland,
         {true, true, "wayland", ""},
         {"/run/user/7/wayland-1"}},
        {"a Wayland session names no display: wayland-0",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         {},
         {},
         {"/run/user/7/wayland-0"},
         WithWayland,
         {true, true, "wayland", ""},
         {"/run/user/7/wayland-0"}},
        {"a WAYLAND_DISPLAY by its path",
         {{"WAYLAND_DISPLAY", "/tmp/w/sock"}},
         {},
         {},
         {"/tmp/w/sock"},
         WithWayland,
         {true, true, "wayland", ""},
         {"/tmp/w/sock"}},
        {"a WAYLAND_DISPLAY without XDG_RUNTIME_DIR",
         {{"WAYLAND_DISPLAY", "wayland-1"}},
         {},
         {},
         {},
         WithWayland,
         {false, true, "", "XDG_RUNTIME_DIR is not set, which holds the Wayland display's socket; " + noPlain},
         {}},
        {"a Wayland session on GNOME: X",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
          {"XDG_RUNTIME_DIR", "/r"},
          {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {"/r/wayland-0"},
         WithWayland,
         {true, true, "xcb", ""},
         {":0"}},
        // Chosen by QT_QPA_PLATFORM or -platform (the last one given counts).
        {"QT_QPA_PLATFORM xcb, no DISPLAY",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {},
         {},
         {},
         ThisQt,
         {false, true, "", "QT_QPA_PLATFORM chooses \"xcb\", and " + noPlain},
         {}},
        {"QT_QPA_PLATFORM xcb on a display that does not open",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":917"}},
         {},
         {},
         {},
         ThisQt,
         {false, true, "", "QT_QPA_PLATFORM chooses \"xcb\", and " + refused},
         {":917"}},
        {"QT_QPA_PLATFORM xcb on a display that opens",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {},
         ThisQt,
         {true, true, "xcb", ""},
         {":0"}},
        {"QT_QPA_PLATFORM wayland;xcb, a Qt without Wayland, no DISPLAY",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}},
         {},
         {},
         {},
         ThisQt,
         {false, true, "",
          "QT_QPA_PLATFORM chooses \"wayland;xcb\", and Qt has no platform \"wayland\" here; " + noPlain},
         {}},
        {"QT_QPA_PLATFORM wayland;xcb, a DISPLAY that opens",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {},
         ThisQt,
         {true, true, "xcb", ""},
         {":0"}},
        {"QT_QPA_PLATFORM in capitals",
         {{"QT_QPA_PLATFORM", "XCB"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {},
         ThisQt,
         {true, true, "XCB", ""},
         {":0"}},
        {"QT_QPA_PLATFORM empty", {{"QT_QPA_PLATFORM", ""}}, {}, {}, {}, ThisQt, {false, true, "", noPlain}, {}},
        {"QT_QPA_PLATFORM offscreen: it shows nothing",
         {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {},
         ThisQt,
         {true, false, "offscreen", "the platform \"offscreen\" that QT_QPA_PLATFORM chooses shows no window"},
         {}},
        {"-platform minimal: it shows nothing",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"-platform", "minimal"},
         {},
         {},
         ThisQt,
         {true, false, "minimal", "the platform \"minimal\" that -platform chooses shows no window"},
         {}},
        {"xcb, then offscreen where X does not open",
         {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":917"}},
         {},
         {},
         {},
         ThisQt,
         {true, false, "offscreen", "the platform \"offscreen\" that QT_QPA_PLATFORM chooses shows no window"},
         {":917"}},
        {"a platform of the user's own that Qt has",
         {{"QT_QPA_PLATFORM", "vnc:size=800x600"}},
         {},
         {},
         {},
         ThisQt,
         {true, true, "vnc:size=800x600", ""},
         {}},
        {"a platform that Qt does not have",
         {{"QT_QPA_PLATFORM", "nosuch"}, {"DISPLAY", ":0"}},
         {},
         {{":0", Opens}},
         {},
         ThisQt,
         {false, true, "", "QT_QPA_PLATFORM chooses \"nosuch\", and Qt has no platform \"nosuch\" here"},
         {}},
        {"--platform among other arguments",
         {},
         {"-s", "--platform", "offscreen", "x"},
         {},
         {},
         ThisQt,
         {true, false, "offscreen", "the platform \"offscreen\" that -platform chooses shows no window"},
         {}},
        {"-platform without its value", {}, {"-platform"}, {}, {}, ThisQt, {false, true, "", noPlain}, {}},
        {"-display and -platform offscreen",
         {},
         {"-display", ":5", "-platform", "offscreen"},
         {{":5", Opens}},
         {},
         ThisQt,
         {true, false, "offscreen", "the platform \"offscreen\" that -platform chooses shows no window"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new Sight for each case, its last member the empty list of tries. It has a name
        // because the callables point into it and Asked is read after the call.
        Sight sight{c.Variables, c.Displays, c.Sockets, c.Platforms, {}};
        // The program's name comes first, as in argv; the row's arguments follow it.
        std::vector<std::string> arguments = {"program"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const DisplayOutlook outlook = CheckDisplay(arguments, sight.Seen());
        EXPECT_EQ(outlook.Opens, c.Outlook.Opens);
        EXPECT_EQ(outlook.Shows, c.Outlook.Shows);
        EXPECT_EQ(outlook.Platform, c.Outlook.Platform);
        EXPECT_EQ(outlook.Why, c.Outlook.Why);
        EXPECT_EQ(sight.Asked, c.Asked);
    }
}

// The process's own environment, xcb and Qt's plugins: a DISPLAY that no server serves does not open, one whose
// socket never answers is given up, a stale Wayland name opens nothing; a platform chosen that opens is handed to
// the QApplication before the program's own arguments.
TEST(DisplayCheck, ThisProcessReadsItsEnvironmentAndTriesTheDisplays)
{
    // Lives to the end of the test, since its name must go on belonging to a socket that accepts
    // no talk while the cases below try it.
    const SilentDisplay silent;
    const std::string unserved = UnservedDisplay();
    // Without both names the cases below would prove nothing, so the test fails here and FAIL
    // leaves it at once.
    if (unserved.empty() || silent.Name().empty()) {
        FAIL() << "no display number is free on this machine";
    }
    // Writable arrays, because argv holds char* and a string literal is const.
    char program[] = "program";
    char own[] = "-s";
    char* argv[] = {program, own, nullptr};
    // std::nullopt stands for a variable that is not set. Both Wayland variables are cleared so
    // that a developer's own Wayland session cannot put another platform before X and change the
    // reasons expected below. The objects have names so that they last for the scope; a temporary
    // would end with its own statement.
    const EnvironmentVariable noWayland("WAYLAND_DISPLAY", std::nullopt);
    const EnvironmentVariable noSession("XDG_SESSION_TYPE", std::nullopt);
    {
        // Within this block Qt's own order applies. The block ends before offscreen is chosen
        // further down.
        const EnvironmentVariable noPlatform("QT_QPA_PLATFORM", std::nullopt);
        struct Case {
            std::optional<std::string> Display;
            std::string Why;
        };
        const Case cases[] = {
            {std::nullopt, "DISPLAY is not set"},
            {unserved, "the display \"" + unserved + "\" that DISPLAY names cannot be opened"},
            {silent.Name(), "the display \"" + silent.Name() + "\" that DISPLAY names does not answer"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Why);
            // DISPLAY has to be in place before the check on the next line is made, because the
            // check reads the process's environment.
            const EnvironmentVariable named("DISPLAY", c.Display);
            const DisplayCheck check(2, argv);
            EXPECT_FALSE(check.Opens());
            EXPECT_EQ(check.Outlook().Why, c.Why);
        }
        // A name left over from a Wayland session: this Qt either has no Wayland platform or finds no compositor.
        const TempHome runtime;
        // The test puts no socket into the runtime folder, so nothing can answer under this name,
        // and DISPLAY is unset so that X cannot open either.
        const EnvironmentVariable stale("WAYLAND_DISPLAY", "wayland-1");
        const EnvironmentVariable folder("XDG_RUNTIME_DIR", runtime.Path().string());
        const EnvironmentVariable noDisplay("DISPLAY", std::nullopt);
        const DisplayCheck check(2, argv);
        EXPECT_FALSE(check.Opens());
        // The end alone is compared, because the first reason depends on the Qt in use: without a
        // Wayland platform it says so, with one it says that "wayland-1" cannot be opened. The X
        // reason comes last in both.
        EXPECT_TRUE(check.Outlook().Why.ends_with("; DISPLAY is not set")) << check.Outlook().Why;
    }
    const EnvironmentVariable offscreen("QT_QPA_PLATFORM", "offscreen");
    // X still could not open here, so a check that opens can owe it to offscreen alone.
    const EnvironmentVariable named("DISPLAY", unserved);
    DisplayCheck check(2, argv);
    EXPECT_TRUE(check.Opens());
    EXPECT_FALSE(check.Shows());
    // The two given arguments and the inserted pair make four. It is an ASSERT because the next
    // lines read that many pointers and one beyond them.
    ASSERT_EQ(check.ArgumentCount(), 4);
    EXPECT_EQ(std::vector<std::string>(check.Arguments(), check.Arguments() + 4),
              (std::vector<std::string>{"program", "-platform", "offscreen", "-s"}));
    // The new list ends in a null pointer just as argv does, for code that walks it without the
    // count.
    EXPECT_EQ(check.Arguments()[4], nullptr);
}

// Where nothing opens, the server runs on the offscreen platform all the same.
TEST(DisplayCheck, NothingOpensSoTheServerRunsOffscreen)
{
    // The platform is chosen outright as xcb, and with no DISPLAY there is no second platform to
    // turn to, so nothing opens whatever Qt is installed.
    const EnvironmentVariable noPlatform("QT_QPA_PLATFORM", "xcb");
    const EnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    char program[] = "dunmarle";
    char* argv[] = {program, nullptr};
    DisplayCheck check(1, argv);
    EXPECT_FALSE(check.Opens());
    EXPECT_EQ(check.Outlook().Why, "QT_QPA_PLATFORM chooses \"xcb\", and DISPLAY is not set");
    // The failed outcome is read first, then the program goes on: the call puts the offscreen pair
    // behind the program's name, and one argument becomes three.
    check.RunOffscreen();
    EXPECT_EQ(std::vector<std::string>(check.Arguments(), check.Arguments() + check.ArgumentCount()),
              (std::vector<std::string>{"dunmarle", "-platform", "offscreen"}));
}

// The platform that opens goes before the program's own arguments, which lose their "-platform" options: an option
// given last without its value (a cut command line, a script's empty variable) cannot take it as its value.
TEST(DisplayCheck, TheProgramsOwnArgumentsNeverTakeThePlatformThatOpens)
{
    struct Case {
        std::vector<std::string> Own; // after the program's name
        std::vector<std::string> ForQt;
    };
    // Two rows show why the order matters. A lone "-style" is kept, but stands last; were the pair
    // to follow it, "-style" would take "-platform" as its value. A lone "-platform" is dropped,
    // as is a full one together with its value, so "-s -platform offscreen x" leaves "-s x" behind
    // the inserted pair. In the last row the list "offscreen;minimal" goes as well, and just the
    // platform that opened is passed on.
    const Case cases[] = {
        {{}, {"program", "-platform", "offscreen"}},
        {{"-platform"}, {"program", "-platform", "offscreen"}},
        {{"--platform"}, {"program", "-platform", "offscreen"}},
        {{"-style"}, {"program", "-platform", "offscreen", "-style"}},
        {{"-s", "-platform", "offscreen", "x"}, {"program", "-platform", "offscreen", "-s", "x"}},
        {{"-platform", "offscreen;minimal", "-platform"}, {"program", "-platform", "offscreen"}},
    };
    // Offscreen needs no display, so the rows open on a machine without one, including those whose
    // own arguments choose no platform.
    const EnvironmentVariable offscreen("QT_QPA_PLATFORM", "offscreen");
    for (const Case& c : cases) {
        std::vector<std::string> own = {"program"};
        own.insert(own.end(), c.Own.begin(), c.Own.end());
        SCOPED_TRACE(testing::PrintToString(own));
        std::vector<char*> argv;
        // By reference, since argv must point into the strings of own; a copy would be gone after
        // each turn and leave its pointer dangling. For the same reason own must not change once
        // the pointers are taken.
        for (std::string& argument : own) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The count comes from own and not from argv, which has the closing null pointer as an
        // extra element.
        DisplayCheck check(static_cast<int>(own.size()), argv.data());
        ASSERT_TRUE(check.Opens());
        EXPECT_EQ(std::vector<std::string>(check.Arguments(), check.Arguments() + check.ArgumentCount()), c.ForQt);
        EXPECT_EQ(check.Arguments()[check.ArgumentCount()], nullptr);
        // Where nothing would open, the server's offscreen run keeps the same order.
        check.RunOffscreen();
        // The same list as before the call: RunOffscreen does not add a second pair to the one
        // already there.
        EXPECT_EQ(std::vector<std::string>(check.Arguments(), check.Arguments() + check.ArgumentCount()), c.ForQt);
    }
}
