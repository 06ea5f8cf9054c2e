// A hidden window is mapped again only once the window manager has withdrawn it: after the wait, no frame
// holds it any more. Under a window manager and on a bare X server (where nothing ever frames it).
#include "platform/WindowMapping.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(X11WindowMapping, AHiddenWindowIsOutOfItsFrameWhenTheWaitEnds)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    QWidget window(nullptr, Qt::Tool);
    window.resize(200, 100);
    // Not shown yet: nothing to wait for.
    ASSERT_EQ(window.windowHandle(), nullptr);
    window.show();
    const auto id = static_cast<std::uint32_t>(window.winId());
    const bool managed = WindowManagerRuns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(id) && Reparented(id) == managed; }, HangMs));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        window.hide();
        AwaitWithdrawal(*window.windowHandle(), HangMs);
        EXPECT_FALSE(Reparented(id));
        window.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Viewable(id) && Reparented(id) == managed; }, HangMs));
    }
}
