// Showing a hidden window again under X11. Hiding a top-level window withdraws it: the window manager takes
// it out of its frame and then drops its state for it (WM_STATE), in its own time. A window mapped again
// before that can be lost by the window manager, which is still busy with the withdrawal: it never shows,
// while the program counts it shown; or it comes back without the state the program set for it (always on
// top), which the window manager erases last. A client maps such a window again only once the withdrawal is
// done. Nothing here waits for it: the X server's reports are read from the event loop.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QtGui/qwindowdefs.h>

#include <functional>
#include <optional>
#include <set>

class QWindow;

enum class Withdrawal {
    Done,    // out of every frame and without the window manager's state: it may be mapped again
    Framed,  // a window manager's frame still holds it
    Managed, // out of its frame, but the window manager still keeps its state for it
};

// Where the window's withdrawal stands, as the X server has it now: one round trip, which the X server
// answers at once, whatever the window manager is doing. Done for a window without a native window,
// without a window manager and off X11.
Withdrawal WithdrawalOf(const QWindow& window);

// Where the inside of the window is on the screen once its window manager holds it again with its state
// set to shown (WM_STATE normal), as the X server has it; nullopt before, without a window manager and off
// X11. A window manager that takes a window back may reparent it into a frame that is placed only after
// Qt asked the X server where the window is: the program then has the window at the frame's first place.
// One round trip.
std::optional<QPoint> ManagedPosition(const QWindow& window);

// How long a window shown again is kept off the screen at most by a window manager that never reports its
// withdrawal (one that ended meanwhile); the event loop runs on all that time.
inline constexpr int WithdrawalBoundMs = 2000;

// Follows the X server's reports about the program's windows, read where Qt reads them: from its own
// connection, through a native event filter installed at construction (off X11 nothing comes).
// - Each step of a watched window's withdrawal or of its taking back by the window manager (it was
//   unmapped, left or entered a frame, the window manager dropped or set its state, it went away) is told:
//   reported is called from the event loop, at most once per pass, after the pass's events were handled.
// - Whether Qt still counts a window mapped: Qt learns of an unmap only when it handles the unmap event,
//   and does not set the state of a window it counts mapped (always on top) when it shows it again.
class WithdrawalReports : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WithdrawalReports(std::function<void()> reported, QObject* parent = nullptr);
    ~WithdrawalReports() override;
    WithdrawalReports(const WithdrawalReports&) = delete;
    WithdrawalReports& operator=(const WithdrawalReports&) = delete;

    // False off X11, where nothing is ever reported.
    bool Watch(WId window);
    void Forget(WId window);
    // Whether the last of the window's map and unmap events was a map (Qt handles each right after).
    bool QtCountsMapped(WId window) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> reported_;
    std::set<WId> watched_;
    std::set<WId> mapped_;
    bool installed_ = false;
    bool pending_ = false;
};
