#include "appkit/WindowPlace.h"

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
#include <iterator>
#include <limits>
#include <optional>

namespace {

// The top strip of a frame that must show: where a window manager puts the title bar.
constexpr int StripHeight = 24;
// How much of the strip's width must show for the window to be grabbed there.
constexpr int StripWidth = 48;

// How long a window shown again is followed at most until its window manager holds it again. Following
// keeps nothing off the screen, so this bound only ends it for a window manager that never takes the window
// back (one that ended meanwhile), and it is far above any real duration: a busy window manager can take
// longer than the withdrawal's bound, and a window no longer followed keeps, for the program, the place where
// its new frame was made, which it would save.
constexpr int FollowBoundMs = 60000;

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

// A window shown again where it was hidden: its frame goes back where it stood, with the offset it had
// then (now, hidden, the window may know no frame), and a dialog does not place itself anew. The place and
// the offset, when it was put back there.
std::optional<FramePlace> RestorePlace(QWidget& window)
{
    const QVariant frame = window.property(FrameProperty);
    const QVariant offset = window.property(OffsetProperty);
    window.setProperty(FrameProperty, QVariant());
    window.setProperty(OffsetProperty, QVariant());
    if (!frame.isValid() || window.testAttribute(Qt::WA_Moved)) {
        return std::nullopt;
    }
    PlaceFrameAt(window, frame.toPoint(), offset.toPoint());
    window.setAttribute(Qt::WA_Moved);
    return FramePlace{frame.toPoint(), offset.toPoint()};
}

} // namespace

QPoint FramePosition(const QWidget& window)
{
    // Hidden, the window may have lost its frame already; it comes back where its frame stood when it was
    // hidden, unless the program moved it since.
    const QVariant kept = window.property(FrameProperty);
    if (kept.isValid() && !window.testAttribute(Qt::WA_Moved)) {
        return kept.toPoint();
    }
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

QSize FrameRoom(const QWidget& window)
{
    const QSize room = window.frameGeometry().size() - window.size();
    return room.isNull() ? UnknownFrame : room;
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

FramePlaceKeeper::FramePlaceKeeper(QObject* parent) : QObject(parent), reports_([this] { Reported(); })
{
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] { Reported(); });
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, [this] { Reported(); });
}

FramePlaceKeeper::~FramePlaceKeeper()
{
    const std::deque<Tracked> held = std::move(held_);
    held_.clear();
    for (const Tracked& h : held) {
        if (!h.Window.isNull()) {
            Map(*h.Window);
        }
    }
}

bool FramePlaceKeeper::IsHeld(const QWidget* window) const
{
    return std::any_of(held_.begin(), held_.end(), [&](const Tracked& h) { return h.Window == window; });
}

void FramePlaceKeeper::Hold(QWidget& window)
{
    // Shown for the program, but not mapped: Qt maps no window that is not to show on the screen.
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    const WId id = window.winId();
    held_.push_back({&window, id, QDeadlineTimer(withdrawalBoundMs_), {}});
    reports_.Watch(id);
    ArmBound();
}

void FramePlaceKeeper::Release(QWidget& window)
{
    const auto it = std::find_if(held_.begin(), held_.end(), [&](const Tracked& h) { return h.Window == &window; });
    if (it == held_.end()) {
        return;
    }
    const bool first = it == held_.begin();
    const WId id = it->Id;
    held_.erase(it);
    StopWatching(id);
    window.setAttribute(Qt::WA_DontShowOnScreen, false);
    if (first) {
        // The windows behind it may be ready.
        soon_.start();
    }
    ArmBound();
}

bool FramePlaceKeeper::MayMap(const QWidget& window) const
{
    const QWindow* handle = window.windowHandle();
    return handle == nullptr || (!reports_.QtCountsMapped(window.winId()) && WithdrawalOf(*handle) == Withdrawal::Done);
}

void FramePlaceKeeper::Reported()
{
    MapReady();
    Settle();
    ArmBound();
}

void FramePlaceKeeper::MapReady()
{
    while (!held_.empty()) {
        const Tracked head = held_.front();
        QWidget* const w = head.Window.data();
        if (w != nullptr && w->isVisible() && !head.Bound.hasExpired() && !MayMap(*w)) {
            break;
        }
        held_.pop_front();
        StopWatching(head.Id);
        if (w != nullptr && w->isVisible()) {
            Map(*w);
        }
    }
}

void FramePlaceKeeper::Map(QWidget& window)
{
    window.setAttribute(Qt::WA_DontShowOnScreen, false);
    const std::optional<FramePlace> restored = RestorePlace(window);
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    // Shown again through its native window: the widget, shown already, runs its show once more and is
    // mapped this time.
    mapping_ = &window;
    handle->setVisible(true);
    mapping_ = nullptr;
    Follow(window, restored);
}

void FramePlaceKeeper::Follow(QWidget& window, const std::optional<FramePlace>& restored)
{
    const WId id = window.winId();
    if (reports_.Watch(id)) {
        const QPoint offset = restored ? restored->Offset : FrameOffset(window);
        const QPoint place = restored ? restored->Frame : window.geometry().topLeft() - offset;
        following_.push_back({&window, id, QDeadlineTimer(FollowBoundMs), {place, offset}});
    }
}

FramePlaceKeeper::Tracked* FramePlaceKeeper::Followed(const QWidget& window)
{
    const auto it =
        std::find_if(following_.begin(), following_.end(), [&](const Tracked& f) { return f.Window == &window; });
    return it == following_.end() ? nullptr : &*it;
}

void FramePlaceKeeper::Settle()
{
    for (auto it = following_.begin(); it != following_.end();) {
        QWidget* const w = it->Window.data();
        const QWindow* handle = w == nullptr ? nullptr : w->windowHandle();
        if (handle != nullptr && w->isVisible() && !it->Bound.hasExpired()) {
            const std::optional<QPoint> at = ManagedPosition(*handle);
            if (!at) {
                ++it;
                continue;
            }
            if (*at != w->geometry().topLeft()) {
                // Taken back, but the program has the window where the frame stood before it was placed:
                // set where it is, which the window manager confirms to the program.
                w->move(*at - WidgetOffset(*w));
            }
        }
        const WId id = it->Id;
        it = following_.erase(it);
        StopWatching(id);
    }
}

void FramePlaceKeeper::Unfollow(const QWidget& window)
{
    const auto gone = std::remove_if(following_.begin(), following_.end(),
                                     [&](const Tracked& f) { return f.Window == &window || f.Window.isNull(); });
    std::vector<WId> ids;
    std::transform(gone, following_.end(), std::back_inserter(ids), [](const Tracked& f) { return f.Id; });
    following_.erase(gone, following_.end());
    for (const WId id : ids) {
        StopWatching(id);
    }
}

void FramePlaceKeeper::StopWatching(WId id)
{
    const auto tracks = [id](const Tracked& t) { return t.Id == id; };
    if (std::none_of(held_.begin(), held_.end(), tracks) &&
        std::none_of(following_.begin(), following_.end(), tracks)) {
        reports_.Forget(id);
    }
}

void FramePlaceKeeper::ArmBound()
{
    QDeadlineTimer next = QDeadlineTimer::Forever;
    if (!held_.empty()) {
        next = held_.front().Bound;
    }
    for (const Tracked& f : following_) {
        next = std::min(next, f.Bound);
    }
    if (next.isForever()) {
        bound_.stop();
        return;
    }
    bound_.start(static_cast<int>(std::max<qint64>(0, next.remainingTime())));
}

bool FramePlaceKeeper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Move && !event->spontaneous() && watched->isWidgetType()) {
        // The program moved a window that the window manager does not hold again yet: it comes back there.
        const auto* moved = static_cast<const QWidget*>(watched);
        if (Tracked* f = Followed(*moved)) {
            f->Shown.Frame = moved->geometry().topLeft() - f->Shown.Offset;
        }
    }
    if ((type != QEvent::Hide && type != QEvent::Show) || event->spontaneous() || !watched->isWidgetType()) {
        return false;
    }
    auto* w = static_cast<QWidget*>(watched);
    if (!KeepsPlace(w) || w == mapping_) {
        return false;
    }
    if (type == QEvent::Hide) {
        // Hidden before the window manager held it again: it stands where the program put it, whatever
        // the X server reported of its frame meanwhile.
        std::optional<FramePlace> shown;
        if (const Tracked* f = Followed(*w)) {
            shown = f->Shown;
        }
        Unfollow(*w);
        if (IsHeld(w)) {
            Release(*w);
            if (!w->testAttribute(Qt::WA_Moved)) {
                // Never back on the screen: its place stays the one it was hidden at.
                return false;
            }
        }
        // A move by the program while the window is hidden marks it moved again (the window manager's
        // own moves do not).
        const QPoint offset = shown ? shown->Offset : FrameOffset(*w);
        const QPoint place = shown ? shown->Frame : w->geometry().topLeft() - offset;
        w->setProperty(FrameProperty, place);
        w->setProperty(OffsetProperty, offset);
        w->setAttribute(Qt::WA_Moved, false);
        return false;
    }
    if (w->testAttribute(Qt::WA_DontShowOnScreen) && !IsHeld(w)) {
        // Never on the screen anyway.
        return false;
    }
    // Shown again while the window manager is still busy with its hide, or after another window that
    // waits for that: held off the screen until its turn comes.
    const bool hidden = w->property(FrameProperty).isValid();
    if (!held_.empty() || (hidden && !MayMap(*w))) {
        Hold(*w);
        return false;
    }
    const std::optional<FramePlace> restored = RestorePlace(*w);
    if (hidden) {
        Follow(*w, restored);
        ArmBound();
    }
    return false;
}
