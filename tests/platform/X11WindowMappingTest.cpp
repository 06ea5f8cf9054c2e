// A hidden window may be mapped again once the window manager has withdrawn it, and the X server's report
// of that comes through the event loop: while the manager is held the window stays in its frame and nothing
// reports it done; once it runs, the report comes and the window is out of its frame and without the
// manager's state. Qt counts the window mapped until the event loop has handled the unmap. Under a window
// manager and on a bare X server (where nothing ever frames it).
#include "platform/WindowMapping.h"
#include "tests/support/TimerMark.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowManagerHold.h"
#include "tests/support/X11Client.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

TEST(X11WindowMapping, AHiddenWindowIsReportedOutOfItsFrameFromTheEventLoop)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    QWidget window(nullptr, Qt::Tool);
    window.resize(200, 100);
    // Never shown: nothing to wait for.
    ASSERT_EQ(window.windowHandle(), nullptr);
    const auto id = static_cast<std::uint32_t>(window.winId());
    ASSERT_NE(window.windowHandle(), nullptr);
    const QWindow& handle = *window.windowHandle();
    EXPECT_EQ(WithdrawalOf(handle), Withdrawal::Done);
    int reports = 0;
    bool reportedDone = false;
    WithdrawalReports watch([&] {
        ++reports;
        reportedDone = reportedDone || WithdrawalOf(handle) == Withdrawal::Done;
    });
    ASSERT_TRUE(watch.Watch(id));
    EXPECT_FALSE(watch.QtCountsMapped(id));
    window.show();
    const bool managed = WindowManagerRuns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(id) && Reparented(id) == managed; }, HangMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.QtCountsMapped(id); }, HangMs()));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        reports = 0;
        reportedDone = false;
        {
            WindowManagerHold hold(managed ? WindowManagerPid() : 0);
            window.hide();
            // Qt learns of the unmap from the event loop only, and it is reported. Held, the window manager does
            // nothing more however long it takes.
            EXPECT_TRUE(watch.QtCountsMapped(id));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.QtCountsMapped(id); }, HangMs()));
            ASSERT_TRUE(RunUntilTimerFires(0));
            EXPECT_GT(reports, 0);
            if (managed) {
                EXPECT_EQ(WithdrawalOf(handle), Withdrawal::Framed);
                EXPECT_TRUE(Reparented(id));
                EXPECT_FALSE(reportedDone);
            } else {
                EXPECT_EQ(WithdrawalOf(handle), Withdrawal::Done);
            }
        }
        if (managed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return reportedDone; }, HangMs())) << reports << " reports";
        }
        EXPECT_EQ(WithdrawalOf(handle), Withdrawal::Done);
        EXPECT_FALSE(Reparented(id));
        window.show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Viewable(id) && Reparented(id) == managed && watch.QtCountsMapped(id); }, HangMs()));
    }
    // Forgotten, the window is reported no more (a report made before still comes). Its unmap, which a watched
    // window's report follows, is handled, and so is what was queued by then.
    watch.Forget(id);
    ASSERT_TRUE(RunUntilTimerFires(0));
    reports = 0;
    window.hide();
    if (managed) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return WithdrawalOf(handle) == Withdrawal::Done; }, HangMs()));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.QtCountsMapped(id); }, HangMs()));
    ASSERT_TRUE(RunUntilTimerFires(0));
    EXPECT_EQ(reports, 0);
}
