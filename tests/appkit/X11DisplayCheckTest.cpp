// Under the test's own X server, the display that DISPLAY (or "-display") names opens: a program that needs a
// display goes on to make its QApplication, also where no platform is chosen for it.
#include "appkit/DisplayCheck.h"
#include "tests/support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

TEST(DisplayCheckX11, TheDisplayOfTheXServerOpens)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "the X11 tests run with DISPLAY set";
    const std::string name = display;
    const EnvironmentVariable noPlatform("QT_QPA_PLATFORM", std::nullopt);
    const EnvironmentVariable noWayland("WAYLAND_DISPLAY", std::nullopt);
    const char* const plain[] = {"program", nullptr};
    const DisplayOutlook outlook = CheckDisplay(1, plain);
    EXPECT_TRUE(outlook.Opens) << outlook.Why;

    const EnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    const char* const given[] = {"program", "-display", name.c_str(), nullptr};
    const DisplayOutlook named = CheckDisplay(3, given);
    EXPECT_TRUE(named.Opens) << named.Why;
    EXPECT_FALSE(CheckDisplay(1, plain).Opens);
}
