#include "appkit/WindowPlace.h"

#include "platform/WindowMapping.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The top strip of a frame that must show: where a window manager puts the title bar.
constexpr int StripHeight = 24;
// How much of the strip's width must show for the window to be grabbed there.
constexpr int StripWidth = 48;

// Room kept for a window manager's border and title bar around a window that has no frame yet.
constexpr QSize UnknownFrame(16, 40);

const char* const FrameProperty = "halvernFramePlace";
const char* const OffsetProperty = "halvernFrameOffset";

bool KeepsPlace(const QWidget* w)
{
    if (w == nullptr || !w->isWindow()) {
        return false;
    }
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

qint64 DistanceSquared(const QRect& area, QPoint p)
{
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : (p.x() > area.right() ? p.x() - area.right() : 0);
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : (p.y() > area.bottom() ? p.y() - area.bottom() : 0);
    return dx * dx + dy * dy;
}

// The offset of the inside from the frame's corner that the widget itself counts with (move() among
// others).
QPoint WidgetOffset(const QWidget& window)
{
    return window.geometry().topLeft() - window.frameGeometry().topLeft();
}

// The offset of a window's inside from its frame's corner. The window manager tells the window its
// frame, and the widget keeps the frame it knew at its last move; either can lag: a widget framed without
// being moved keeps an empty frame, and a window being hidden may have lost its frame already. A frame
// that either of them knows holds.
QPoint FrameOffset(const QWidget& window)
{
    if (window.testAttribute(Qt::WA_WState_Created)) {
        if (const QWindow* handle = window.windowHandle()) {
            const QMargins margins = handle->frameMargins();
            if (!margins.isNull()) {
                return {margins.left(), margins.top()};
            }
        }
    }
    return WidgetOffset(window);
}

// The available area of the screen nearest to the rectangle's centre; nullopt without a screen.
std::optional<QRect> NearestArea(const QRect& rect)
{
    const QScreen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const qint64 d = DistanceSquared(screen->availableGeometry(), rect.center());
        if (d < best) {
            best = d;
            nearest = screen;
        }
    }
    return nearest != nullptr ? std::optional(nearest->availableGeometry()) : std::nullopt;
}

// The point, moved as little as it takes for a frame of this size standing there to lie inside area (its
// top-left corner inside when the frame is larger).
QPoint PulledInto(const QRect& area, QPoint point, QSize frameSize)
{
    const int x = std::max(area.left(), std::min(point.x(), area.right() + 1 - frameSize.width()));
    const int y = std::max(area.top(), std::min(point.y(), area.bottom() + 1 - frameSize.height()));
    return {x, y};
}

// PlaceFrame, with the frame's offset known for a window made before.
void PlaceFrameAt(QWidget& window, QPoint point, QPoint offset, bool whole = false)
{
    const bool made = window.testAttribute(Qt::WA_WState_Created);
    if (!made) {
        // The window takes its size now, as its first show would: a size set once the window is made
        // turns the place into that of the inside, and a window manager would put the frame above it.
        if (QLayout* layout = window.layout()) {
            layout->activate();
        }
        if (!window.testAttribute(Qt::WA_Resized)) {
            window.adjustSize();
        }
    }
    // A window not yet shown has no frame yet: room for one is kept.
    QSize size = window.frameGeometry().size();
    if (!made) {
        size += UnknownFrame;
    }
    const std::optional<QRect> area = whole ? NearestArea(QRect(point, size)) : std::nullopt;
    if (area && !area->contains(QRect(point, size))) {
        // Larger than the screen's free area, it is made smaller, as far as its contents allow.
        const QSize frameRoom = size - window.size();
        const QSize fitted = window.size()
                                 .boundedTo(area->size() - frameRoom)
                                 .expandedTo(window.minimumSize())
                                 .expandedTo(window.minimumSizeHint());
        if (fitted != window.size()) {
            window.resize(fitted);
            size = fitted + frameRoom;
        }
    }
    const QPoint frame = whole ? WholeOnScreen(point, size) : OnScreen(point, size);
    if (made) {
        // move() puts the inside at the point plus the offset the widget knows, which may be out of date:
        // the inside goes where the offset found stands it.
        window.move(frame + offset - WidgetOffset(window));
    } else {
        window.move(frame);
    }
    // A window made before shows its place as its own: without that a window manager places a window
    // anew at every show (a move to where the window already was changes nothing by itself).
    if (QWindow* handle = window.windowHandle()) {
        handle->setPosition(window.geometry().topLeft());
    }
}

} // namespace

QPoint FramePosition(const QWidget& window)
{
    return window.geometry().topLeft() - FrameOffset(window);
}

QPoint OnScreen(QPoint point, QSize frameSize)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return point;
    }
    const QRect strip(point,
                      QSize(std::max(frameSize.width(), 1), std::min(std::max(frameSize.height(), 1), StripHeight)));
    for (const QScreen* screen : screens) {
        const QRect shown = screen->availableGeometry().intersected(strip);
        if (shown.height() == strip.height() && shown.width() >= std::min(strip.width(), StripWidth)) {
            return point;
        }
    }
    return PulledInto(*NearestArea(strip), point, frameSize);
}

QPoint WholeOnScreen(QPoint point, QSize frameSize)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return point;
    }
    const QRect frame(point, frameSize);
    for (const QScreen* screen : screens) {
        if (screen->availableGeometry().contains(frame)) {
            return point;
        }
    }
    return PulledInto(*NearestArea(frame), point, frameSize);
}

void PlaceFrame(QWidget& window, QPoint point, bool whole)
{
    PlaceFrameAt(window, point, FrameOffset(window), whole);
}

void ShowWholeCaption(QWidget& window)
{
    QFont font = window.font();
    font.setBold(true);
    const int need = QFontMetrics(font).horizontalAdvance(window.windowTitle()) + CaptionFrameRoom;
    if (window.minimumWidth() < need) {
        window.setMinimumWidth(need);
    }
}

FramePlaceKeeper::FramePlaceKeeper(QObject* parent) : QObject(parent) {}

bool FramePlaceKeeper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Hide && type != QEvent::Show) || event->spontaneous() || !watched->isWidgetType()) {
        return false;
    }
    auto* w = static_cast<QWidget*>(watched);
    if (!KeepsPlace(w)) {
        return false;
    }
    if (type == QEvent::Hide) {
        // A move by the program while the window is hidden marks it moved again (the window manager's
        // own moves do not).
        const QPoint offset = FrameOffset(*w);
        w->setProperty(FrameProperty, w->geometry().topLeft() - offset);
        w->setProperty(OffsetProperty, offset);
        w->setAttribute(Qt::WA_Moved, false);
        return false;
    }
    if (const QWindow* handle = w->windowHandle()) {
        // Shown again: mapped only once the window manager is done with its hide.
        AwaitWithdrawal(*handle);
    }
    const QVariant frame = w->property(FrameProperty);
    const QVariant offset = w->property(OffsetProperty);
    w->setProperty(FrameProperty, QVariant());
    w->setProperty(OffsetProperty, QVariant());
    if (frame.isValid() && !w->testAttribute(Qt::WA_Moved)) {
        // Shown again where it was hidden: its frame goes back where it stood, with the offset it had
        // then (now, hidden, the window may know no frame), and a dialog does not place itself anew.
        PlaceFrameAt(*w, frame.toPoint(), offset.toPoint());
        w->setAttribute(Qt::WA_Moved);
    }
    return false;
}
