#include "appkit/WindowPlace.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// The top strip of a frame that must show: where a window manager puts the title bar.
constexpr int StripHeight = 24;
// How much of the strip's width must show for the window to be grabbed there.
constexpr int StripWidth = 48;

// Room kept for a window manager's border and title bar around a window that has no frame yet.
constexpr QSize UnknownFrame(16, 40);

const char* const FrameProperty = "halvernFramePlace";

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

} // namespace

QPoint FramePosition(const QWidget& window)
{
    return window.frameGeometry().topLeft();
}

QPoint OnScreen(QPoint point, QSize frameSize)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return point;
    }
    const QRect strip(point,
                      QSize(std::max(frameSize.width(), 1), std::min(std::max(frameSize.height(), 1), StripHeight)));
    const QScreen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const QRect shown = area.intersected(strip);
        if (shown.height() == strip.height() && shown.width() >= std::min(strip.width(), StripWidth)) {
            return point;
        }
        const qint64 d = DistanceSquared(area, strip.center());
        if (d < best) {
            best = d;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    const int x = std::max(area.left(), std::min(point.x(), area.right() + 1 - frameSize.width()));
    const int y = std::max(area.top(), std::min(point.y(), area.bottom() + 1 - frameSize.height()));
    return {x, y};
}

void PlaceFrame(QWidget& window, QPoint point)
{
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        // The window takes its size now, as its first show would: a size set once the window is made
        // turns the place into that of the inside, and a window manager would put the frame above it.
        if (QLayout* layout = window.layout()) {
            layout->activate();
        }
        if (!window.testAttribute(Qt::WA_Resized)) {
            window.adjustSize();
        }
    }
    // frameGeometry() brings the known frame size up to date, which move() counts on for a window shown
    // before. A window not yet shown has no frame yet: room for one is kept.
    QSize size = window.frameGeometry().size();
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        size += UnknownFrame;
    }
    window.move(OnScreen(point, size));
    // A window made before shows its place as its own: without that a window manager places a window
    // anew at every show (a move to where the window already was changes nothing by itself).
    if (QWindow* handle = window.windowHandle()) {
        handle->setPosition(window.geometry().topLeft());
    }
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
        w->setProperty(FrameProperty, FramePosition(*w));
        w->setAttribute(Qt::WA_Moved, false);
        return false;
    }
    const QVariant frame = w->property(FrameProperty);
    w->setProperty(FrameProperty, QVariant());
    if (frame.isValid() && !w->testAttribute(Qt::WA_Moved)) {
        // Shown again where it was hidden: its frame goes back where it stood, and a dialog does not
        // place itself anew.
        PlaceFrame(*w, frame.toPoint());
        w->setAttribute(Qt::WA_Moved);
    }
    return false;
}
