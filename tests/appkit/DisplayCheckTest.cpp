// The decision, made before a program's QApplication, whether a display can be opened: where the platform is
// chosen or a Wayland display named, Qt decides; else the X display that "-display" or DISPLAY names must open.
#include "appkit/DisplayCheck.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/UnservedDisplay.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The process as a case sees it: its environment, the X displays that open, and which displays were asked.
struct Sight {
    std::map<std::string, std::string> Variables;
    std::set<std::string> Opening;
    std::vector<std::string> Asked;

    DisplaySight Seen()
    {
        return {[this](const char* name) {
                    const auto found = Variables.find(name);
                    return found != Variables.end() ? found->second : std::string();
                },
                [this](const std::string& display) {
                    Asked.push_back(display);
                    return Opening.count(display) != 0;
                }};
    }
};

} // namespace

TEST(DisplayCheck, QtDecidesWhereThePlatformIsChosenElseTheNamedXDisplayMustOpen)
{
    struct Case {
        const char* What;
        std::map<std::string, std::string> Variables;
        std::vector<std::string> Arguments; // after the program's name
        std::set<std::string> Opening;
        bool Opens;
        std::string Why;
        std::vector<std::string> Asked; // the X displays opened to decide
    };
    const Case cases[] = {
        {"nothing set", {}, {}, {":0"}, false, "DISPLAY is not set", {}},
        {"DISPLAY empty", {{"DISPLAY", ""}}, {}, {":0"}, false, "DISPLAY is not set", {}},
        {"DISPLAY opens", {{"DISPLAY", ":0"}}, {}, {":0"}, true, "", {":0"}},
        {"DISPLAY of a remote session opens",
         {{"DISPLAY", "localhost:10.0"}},
         {},
         {"localhost:10.0"},
         true,
         "",
         {"localhost:10.0"}},
        {"DISPLAY does not open",
         {{"DISPLAY", ":917"}},
         {},
         {":0"},
         false,
         "the display \":917\" that DISPLAY names cannot be opened",
         {":917"}},
        {"the program's own arguments",
         {{"DISPLAY", ":917"}},
         {"-s"},
         {},
         false,
         "the display \":917\" that DISPLAY names cannot be opened",
         {":917"}},
        {"QT_QPA_PLATFORM offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, {}, true, "", {}},
        {"QT_QPA_PLATFORM xcb on a display that does not open",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":917"}},
         {},
         {},
         true,
         "",
         {}},
        {"QT_QPA_PLATFORM empty", {{"QT_QPA_PLATFORM", ""}}, {}, {}, false, "DISPLAY is not set", {}},
        {"WAYLAND_DISPLAY", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, {}, true, "", {}},
        {"WAYLAND_DISPLAY empty", {{"WAYLAND_DISPLAY", ""}}, {}, {}, false, "DISPLAY is not set", {}},
        {"-platform", {}, {"-platform", "offscreen"}, {}, true, "", {}},
        {"--platform among other arguments", {}, {"-s", "--platform", "offscreen", "x"}, {}, true, "", {}},
        {"-platform without its value", {}, {"-platform"}, {}, false, "DISPLAY is not set", {}},
        {"-display opens without DISPLAY", {}, {"-display", ":5"}, {":5"}, true, "", {":5"}},
        {"-display does not open, DISPLAY would",
         {{"DISPLAY", ":0"}},
         {"--display", ":5"},
         {":0"},
         false,
         "the display \":5\" given with -display cannot be opened",
         {":5"}},
        {"-display and -platform", {}, {"-display", ":5", "-platform", "offscreen"}, {}, true, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Sight sight{c.Variables, c.Opening, {}};
        std::vector<std::string> arguments = {"program"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const DisplayOutlook outlook = CheckDisplay(arguments, sight.Seen());
        EXPECT_EQ(outlook.Opens, c.Opens);
        EXPECT_EQ(outlook.Why, c.Why);
        EXPECT_EQ(sight.Asked, c.Asked);
    }
}

// The process's own environment and xcb: a DISPLAY that no server serves does not open, and the line of a program
// that needs a display names it; with the platform chosen, Qt decides.
TEST(DisplayCheck, ThisProcessReadsItsEnvironmentAndOpensTheXDisplay)
{
    const std::string unserved = UnservedDisplay();
    if (unserved.empty()) {
        GTEST_SKIP() << "every display :917 to :999 is served on this machine";
    }
    const char* const argv[] = {"program", nullptr};
    const EnvironmentVariable noWayland("WAYLAND_DISPLAY", std::nullopt);
    {
        const EnvironmentVariable noPlatform("QT_QPA_PLATFORM", std::nullopt);
        for (const std::optional<std::string>& display : {std::optional<std::string>(), std::optional(unserved)}) {
            const EnvironmentVariable named("DISPLAY", display);
            const DisplayOutlook outlook = CheckDisplay(1, argv);
            EXPECT_FALSE(outlook.Opens);
            EXPECT_EQ(outlook.Why, display ? "the display \"" + unserved + "\" that DISPLAY names cannot be opened"
                                           : "DISPLAY is not set");
        }
    }
    const EnvironmentVariable offscreen("QT_QPA_PLATFORM", "offscreen");
    const EnvironmentVariable named("DISPLAY", unserved);
    EXPECT_TRUE(CheckDisplay(1, argv).Opens);
}
