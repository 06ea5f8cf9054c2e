// Where the updater's window shows in a screenshot of the test's X server.
#pragma once

#include <QImage>
#include <QRect>

// The window's inside (without a window manager's frame), found by the updater's caption; the painted part
// of the screen when no window of that caption shows; empty while the window is not painted yet.
QRect UpdaterWindowIn(const QImage& shot);
