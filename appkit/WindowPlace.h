// Where the programs' top-level windows stand. A window's place is the top-left corner of its frame (a
// window manager's title bar and border included), so that a place saved and restored is the same with
// and without a window manager; a place off every screen comes back on one.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

// The top-left corner of the window's frame, in screen pixels.
QPoint FramePosition(const QWidget& window);

// The point, moved where needed so that a frame of this size standing there shows its top strip (where
// a title bar is) on a screen: unchanged when it does on any screen, else pulled inside the available area
// of the screen nearest to it.
QPoint OnScreen(QPoint point, QSize frameSize);

// The point, moved where needed so that a whole frame of this size standing there lies inside the
// available area of the screen nearest to it (its top-left corner inside when the frame is larger).
QPoint WholeOnScreen(QPoint point, QSize frameSize);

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

// Installed once on the application: a top-level window hidden and shown again comes back with its frame
// where it stood, unless the program moved it meanwhile, and is mapped again only once the window manager
// is done with its hide (AwaitWithdrawal). Without it a dialog that places itself at every
// show, or a window manager that takes the old inside position for the frame, moves it at each re-show.
class FramePlaceKeeper : public QObject {
public:
    explicit FramePlaceKeeper(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
