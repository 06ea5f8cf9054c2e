// Where the programs' top-level windows stand. A window's place is the top-left corner of its frame (a
// window manager's title bar and border included), so that a place saved and restored is the same with
// and without a window manager; a place off every screen comes back on one.
#pragma once

#include "platform/WindowMapping.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

// The top-left corner of the window's frame, in screen pixels. For a window hidden, or shown again and not
// yet back on the screen, the place where it comes back.
QPoint FramePosition(const QWidget& window);

// The point, moved where needed so that a frame of this size standing there shows its top strip (where
// a title bar is) on a screen: unchanged when it does on any screen, else pulled inside the available area
// of the screen nearest to it.
QPoint OnScreen(QPoint point, QSize frameSize);

// The point, moved where needed so that a whole frame of this size standing there lies inside the
// available area of the screen nearest to it (its top-left corner inside when the frame is larger).
QPoint WholeOnScreen(QPoint point, QSize frameSize);

// The room a window manager's frame takes around the window: its frame's once it has one, else the room
// kept for a frame still to come (a window about to be shown for the first time).
QSize FrameRoom(const QWidget& window);

// Puts the window's frame's top-left corner at point, pulled on screen (OnScreen). When whole (a place the
// program chose rather than one the user saved) the whole frame goes on the screen (WholeOnScreen), the
// window made smaller first where it is larger than the screen's free area and its contents allow. Best
// done before the window is first shown: the window manager then places the frame itself.
void PlaceFrame(QWidget& window, QPoint point, bool whole = false);

// Room in a window's frame beside its caption: a window manager's icon and buttons.
inline constexpr int CaptionFrameRoom = 112;

// Widens a narrow dialog so that a window manager shows its whole caption (in a bold face of the
// program's font) beside its icon and buttons, rather than cutting it short.
void ShowWholeCaption(QWidget& window);

// Where a window's frame was put back, and the offset of its inside from the frame's corner then.
struct FramePlace {
    QPoint Frame;
    QPoint Offset;
};

// Installed once on the application: a top-level window hidden and shown again comes back with its frame
// where it stood, unless the program moved it meanwhile. Without it a dialog that places itself at every
// show, or a window manager that takes the old inside position for the frame, moves it at each re-show.
// A window shown again before the window manager is done with its hide is kept off the screen (it counts
// as shown for the program) and mapped once the X server reports the withdrawal, read from the event loop,
// which runs on meanwhile; windows shown after it wait their turn, so they come back in the order they
// were shown (the later above the earlier). A window hidden again meanwhile stays hidden. Off X11, without
// a window manager and for a window whose withdrawal is done the show is immediate.
class FramePlaceKeeper : public QObject {
public:
    explicit FramePlaceKeeper(QObject* parent = nullptr);
    // Windows still kept off the screen are mapped now: nothing would map them later.
    ~FramePlaceKeeper() override;
    FramePlaceKeeper(const FramePlaceKeeper&) = delete;
    FramePlaceKeeper& operator=(const FramePlaceKeeper&) = delete;

    // How long a window shown again from now on is kept off the screen at most while its window manager does
    // not report the withdrawal (WithdrawalBoundMs unless set): a test that holds the window manager for
    // longer sets it above its hold.
    void SetWithdrawalBoundMs(int ms) { withdrawalBoundMs_ = ms; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tracked {
        QPointer<QWidget> Window;
        WId Id = 0;
        // Past it the keeper stops waiting for the window manager's report.
        QDeadlineTimer Bound;
        // A window followed: where the program put its frame. Until the window manager holds the window
        // again, the X server can report the window where its new frame was made, before the frame is
        // placed: a hide meanwhile keeps this place, not that one.
        FramePlace Shown;
    };

    bool IsHeld(const QWidget* window) const;
    void Hold(QWidget& window);
    // Hidden again while held: it leaves the queue and stays hidden.
    void Release(QWidget& window);
    // Whether the window may be mapped again: the window manager is done with its hide, and Qt has learnt
    // of the unmap.
    bool MayMap(const QWidget& window) const;
    // The X server reported a step of a watched window, or a bound passed.
    void Reported();
    // Maps the held windows in their order, as far as their withdrawals are done (or their bounds passed).
    void MapReady();
    void Map(QWidget& window);
    // A window shown again is followed until its window manager holds it again, so that the program has
    // it where it is (Settle).
    void Follow(QWidget& window, const std::optional<FramePlace>& restored);
    void Settle();
    // The followed window's entry, or nullptr.
    Tracked* Followed(const QWidget& window);
    // Hidden: nothing to follow any more.
    void Unfollow(const QWidget& window);
    // The X server's reports of the window are needed no more once neither list has it.
    void StopWatching(WId id);
    void ArmBound();

    std::deque<Tracked> held_;
    std::vector<Tracked> following_;
    WithdrawalReports reports_;
    QTimer bound_;
    QTimer soon_;
    // The held window whose show the keeper itself is making.
    QWidget* mapping_ = nullptr;
    int withdrawalBoundMs_ = WithdrawalBoundMs;
};
