// Under the test's own X server, the display that DISPLAY (or "-display") names opens: a program that needs a
// display goes on to make its QApplication on the xcb platform, also where no platform is chosen for it.
#include "appkit/DisplayCheck.h"
#include "tests/support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

TEST(DisplayCheckX11, TheDisplayOfTheXServerOpens)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "the X11 tests run with DISPLAY set";
    std::string name = display;
    const EnvironmentVariable noPlatform("QT_QPA_PLATFORM", std::nullopt);
    const EnvironmentVariable noWayland("WAYLAND_DISPLAY", std::nullopt);
    const EnvironmentVariable noSession("XDG_SESSION_TYPE", std::nullopt);
    char program[] = "program";
    char* plain[] = {program, nullptr};
    {
        DisplayCheck check(1, plain);
        EXPECT_TRUE(check.Shows()) << check.Outlook().Why;
        EXPECT_EQ(std::vector<std::string>(check.Arguments(), check.Arguments() + check.ArgumentCount()),
                  (std::vector<std::string>{"program", "-platform", "xcb"}));
        // An option of the program's own left without its value takes nothing of what the check adds.
        char cut[] = "-platform";
        char* withCut[] = {program, cut, nullptr};
        DisplayCheck cutCheck(2, withCut);
        EXPECT_TRUE(cutCheck.Shows()) << cutCheck.Outlook().Why;
        EXPECT_EQ(std::vector<std::string>(cutCheck.Arguments(), cutCheck.Arguments() + cutCheck.ArgumentCount()),
                  (std::vector<std::string>{"program", "-platform", "xcb"}));
    }

    const EnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    char option[] = "-display";
    char* given[] = {program, option, name.data(), nullptr};
    const DisplayCheck named(3, given);
    EXPECT_TRUE(named.Shows()) << named.Outlook().Why;
    EXPECT_FALSE(DisplayCheck(1, plain).Opens());
}
