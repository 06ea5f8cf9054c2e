#include "platform/WindowMapping.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Whether the X window sits in another window than the root: a window manager's frame.
bool InFrame(xcb_connection_t* conn, xcb_window_t window)
{
    auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    const bool framed = tree != nullptr && tree->parent != tree->root && tree->parent != XCB_NONE;
    std::free(tree);
    return framed;
}

} // namespace

void AwaitWithdrawal(const QWindow& window, int boundMs)
{
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || window.handle() == nullptr) {
        return;
    }
    xcb_connection_t* const conn = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    QElapsedTimer clock;
    clock.start();
    while (InFrame(conn, id) && clock.elapsed() < boundMs) {
        QThread::msleep(1);
    }
}
