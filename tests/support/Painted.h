// Waits on what a window manager and the paint do in their own time, for the tests that look at the screen
// under their own X server (with or without a window manager).
#pragma once

#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Whether the shown window is where it stays: exposed, and under a window manager framed (a window manager
// reparents, places and maps a window in its own time; until its frame is set it may still move it). A window
// that is closed or deleted meanwhile (a box answered while it was being shown) is not framed: the waits end then.
inline bool Framed(QWidget& widget)
{
    const QPointer<QWidget> window(&widget);
    const auto shown = [&] { return window != nullptr && window->isVisible() && window->windowHandle() != nullptr; };
    const auto id = [&] { return static_cast<std::uint32_t>(window->winId()); };
    if (!QTest::qWaitFor([&] { return !shown() || window->windowHandle()->isExposed(); }, HangMs()) || !shown() ||
        !QTest::qWaitFor([&] { return !shown() || Viewable(id()); }, HangMs()) || !shown()) {
        return false;
    }
    const bool framedByManager =
        window->windowType() == Qt::Window || window->windowType() == Qt::Dialog || window->windowType() == Qt::Tool;
    if (!WindowManagerRuns() || !framedByManager) {
        return true;
    }
    // A window manager reparents the window into its frame (which unmaps it) and maps the frame then. Until
    // the frame is placed the program can have the window where the frame was made: its place must be the
    // one the X server has. The widget learns its frame at its next move; a window framed without being
    // moved never tells it, and then the X server's word counts: reparented, its frame size known to the
    // window. A window without a border sits in a frame of no size.
    const bool borderless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    return QTest::qWaitFor(
               [&] {
                   if (!shown()) {
                       return true;
                   }
                   if (!Viewable(id()) || RootPosition(id()) != window->geometry().topLeft()) {
                       return false;
                   }
                   return borderless || window->frameGeometry() != window->geometry() ||
                          (Reparented(id()) && !window->windowHandle()->frameMargins().isNull());
               },
               HangMs()) &&
           shown();
}

// The whole screen with every shown window framed and its pending redraw done: each is painted now, which
// draws into the X server before the grab's request reaches it.
inline QImage PaintedScreen()
{
    // The waits run the event loop, which may delete a window closed before (deleteLater).
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << w;
    }
    for (QWidget* w : windows) {
        // A window closed during the wait (a box answered meanwhile) is no longer on the screen: no failure.
        if (w != nullptr && w->isVisible() && !Framed(*w) && w != nullptr && w->isVisible()) {
            ADD_FAILURE() << "not framed: " << w->metaObject()->className() << " \"" << w->windowTitle().toStdString()
                          << "\", frame " << w->frameGeometry().width() << "x" << w->frameGeometry().height()
                          << ", inside " << w->width() << "x" << w->height() << ", reparented "
                          << Reparented(static_cast<std::uint32_t>(w->winId())) << ", viewable "
                          << Viewable(static_cast<std::uint32_t>(w->winId()));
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
