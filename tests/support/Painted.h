// Waits on what a window manager and the paint do in their own time, for the tests that look at the screen
// under their own X server (with or without a window manager).
#pragma once

#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Whether the shown window is where it stays: exposed, and under a window manager framed (a window manager
// reparents, places and maps a window in its own time; until its frame is set it may still move it).
inline bool Framed(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window, HangMs) ||
        !QTest::qWaitFor([&] { return Viewable(static_cast<std::uint32_t>(window.winId())); }, HangMs)) {
        return false;
    }
    const bool framedByManager =
        window.windowType() == Qt::Window || window.windowType() == Qt::Dialog || window.windowType() == Qt::Tool;
    if (!WindowManagerRuns() || !framedByManager || window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return true;
    }
    // A window manager reparents the window into its frame (which unmaps it), maps the frame then and
    // tells the frame's size. The window's own frame size is asked for: a widget keeps the frame size it
    // knew at its last move, and a frame put round a window without moving its inside leaves that behind.
    return QTest::qWaitFor(
        [&] {
            const auto id = static_cast<std::uint32_t>(window.winId());
            return Reparented(id) && Viewable(id) && !window.windowHandle()->frameMargins().isNull();
        },
        HangMs);
}

// The whole screen with every shown window framed and its pending redraw done: each is painted now, which
// draws into the X server before the grab's request reaches it.
inline QImage PaintedScreen()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !Framed(*w)) {
            return {};
        }
    }
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            w->repaint();
        }
    }
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}
