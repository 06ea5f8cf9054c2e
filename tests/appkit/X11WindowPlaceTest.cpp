// A window shown again comes back where its frame stood when it was hidden, under its own X server with a
// window manager. Between a window's map and the window manager's taking it back, the X server can report
// the window where the manager's new frame was made, at the screen's corner, before the frame is placed; a
// hide in that moment (a box that opens at once) must not take that corner for the window's place.
#include "appkit/WindowPlace.h"
#include "platform/WindowMapping.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowManagerHold.h"
#include "tests/support/X11Client.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Tells the window it stands at point, as a window manager tells a client where its frame put it: the
// client takes it as its place on the screen.
void ReportPlace(std::uint32_t window, QPoint point, QSize size)
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(conn), 0);
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = window;
    event.window = window;
    event.x = static_cast<std::int16_t>(point.x());
    event.y = static_cast<std::int16_t>(point.y());
    event.width = static_cast<std::uint16_t>(size.width());
    event.height = static_cast<std::uint16_t>(size.height());
    xcb_send_event(conn, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    xcb_disconnect(conn);
}

std::string Text(std::optional<QPoint> point)
{
    return point ? std::to_string(point->x()) + ", " + std::to_string(point->y()) : "none";
}

} // namespace

TEST(X11WindowPlace, AWindowHiddenBeforeTheWindowManagerHoldsItAgainKeepsItsPlace)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    if (!WindowManagerRuns()) {
        GTEST_SKIP() << "no window manager: nothing makes a frame for the window";
    }
    FramePlaceKeeper keeper;
    qApp->installEventFilter(&keeper);
    QWidget window(nullptr, Qt::Tool);
    window.resize(200, 100);
    const QPoint place(300, 250);
    PlaceFrame(window, place);
    const auto id = static_cast<std::uint32_t>(window.winId());
    // Whether Qt has learnt of an unmap, from its first map on.
    WithdrawalReports reports([] {});
    ASSERT_TRUE(reports.Watch(id));
    window.show();
    // Framed at the point, and the program has learnt where the window is.
    const auto framedAt = [&](QPoint at) {
        return Viewable(id) && Reparented(id) && FrameRootPosition(id) == at &&
               RootPosition(id) == window.geometry().topLeft() && FramePosition(window) == at;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return framedAt(place); }, HangMs())) << "shown first";
    // Withdrawn, and Qt has learnt of it: the window is shown again at once.
    const auto withdrawn = [&] {
        return !Viewable(id) && !Reparented(id) && WithdrawalOf(*window.windowHandle()) == Withdrawal::Done &&
               !reports.QtCountsMapped(id);
    };
    // The window manager is held from the show on, so that it does not take the window back before the hide.
    // The keeper follows the window far longer than any machine takes for these steps.
    window.hide();
    ASSERT_TRUE(QTest::qWaitFor(withdrawn, HangMs())) << "hidden";
    {
        WindowManagerHold hold(WindowManagerPid());
        window.show();
        ReportPlace(id, QPoint(0, 0), window.size());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().topLeft() == QPoint(0, 0); }, HangMs()))
            << "the report of the corner reaches the window";
        window.hide();
    }
    // Hidden, the window's place is where it comes back, and what a quit now saves.
    EXPECT_EQ(Text(FramePosition(window)), Text(place));
    ASSERT_TRUE(QTest::qWaitFor(withdrawn, HangMs())) << "hidden at last";
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return framedAt(place); }, HangMs()))
        << "back at " << Text(FramePosition(window)) << ", the frame at " << Text(FrameRootPosition(id));
    qApp->removeEventFilter(&keeper);
}
