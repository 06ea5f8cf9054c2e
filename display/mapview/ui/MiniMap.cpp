/*
 * Shows the theater picture scaled down, marks the main map's visible part on it and steers the
 * main map from mouse input. The picture box hands pointer positions to the frame object, which
 * keeps the last one in twips; a click uses that stored position, so it must be reported first.
 * The view rectangle is computed in UpdateMiniMap and only read when painting.
 */
#include "display/mapview/ui/MiniMap.h"

#include "common/NumberText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Twips = 15;

// Halves go to the even pixel here: 37.5 twips are 2.5 pixels and give 2.
int Px(double twips)
{
    return static_cast<int>(RoundHalfEven(twips / Twips));
}

double Nearest(double v)
{
    return RoundHalfEven(v);
}

} // namespace

// Scale, resolution and twips per pixel are divisors and must not be zero. With PicWidth 15000,
// scale 4, resolution 5 and centre 2000, the width is 750 twips and the left edge 500 - 375 = 125;
// at 15 twips per pixel the edges are 8 and 58.
QRect MiniMapViewRect(const MapViewport& view, int miniMapScale)
{
    const double scale = miniMapScale;
    const double w = Nearest(view.PicWidth / (scale * view.Resolution));
    const double h = Nearest(view.PicHeight / (scale * view.Resolution));
    const double x0 = Nearest(view.ViewCenterX / scale - w / 2);
    const double y0 = Nearest(view.ViewCenterY / scale - h / 2);
    const int left = static_cast<int>(Nearest(x0 / view.TwipsPerPixelX));
    const int top = static_cast<int>(Nearest(y0 / view.TwipsPerPixelY));
    const int right = static_cast<int>(Nearest((x0 + w) / view.TwipsPerPixelX));
    const int bottom = static_cast<int>(Nearest((y0 + h) / view.TwipsPerPixelY));
    // QRect counts its second corner as inside, so edges 8 and 58 become pixels 8 to 57, a width
    // of 50.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

MiniMapPicture::MiniMapPicture(MiniMapFrm& owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setObjectName("Picture1");
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void MiniMapPicture::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!owner_.MapPicture().isNull()) {
        p.drawImage(rect(), owner_.MapPicture());
    }
    // An etched edge: a dark line with a light one inside it.
    const QRect r = owner_.ViewRect();
    p.setPen(QColor(128, 128, 128));
    // A one-pixel outline reaches one pixel beyond the rectangle's size, hence the adjustment: for
    // pixels 8 to 57 the dark line runs from 8 to 57 and the light one from 9 to 58.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawRect(r.adjusted(1, 1, 0, 0));
}

void MiniMapPicture::mouseMoveEvent(QMouseEvent* event)
{
    owner_.PointerMoved(event->position().x(), event->position().y());
}

void MiniMapPicture::mousePressEvent(QMouseEvent* event)
{
    // Click takes the stored position, so this press must be recorded before it.
    owner_.PointerMoved(event->position().x(), event->position().y());
    if (event->button() == Qt::LeftButton) {
        owner_.Click();
    }
}

void MiniMapPicture::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        owner_.Wheel(delta > 0);
    }
    event->accept();
}

MiniMapFrm::MiniMapFrm(ToolWindow& window, MapView& map, const SettingsRecord& settings, const QImage& picture)
    : window_(window), map_(map), settings_(settings), picture_(picture)
{
    Picture1 = new MiniMapPicture(*this, &window);
    // The frame's own content area is not used: the picture box takes the theater's size.
    window.Content()->hide();
    Layout();
    if (!window.IsMaximized()) {
        window.MinFrm();
    }
}

void MiniMapFrm::Layout()
{
    const TheaterRecord* theater = settings_.CurrentTheater();
    // Without a current theater the picture has no size, and the window falls back to the title's
    // least width.
    const double size = theater != nullptr ? theater->Size : 0;
    // A theater of size 1024 at scale 4 gives 256 pixels, or 3840 twips; the title is then at
    // least 4020 twips wide.
    const double pictureWidth = size / Scale() * Twips;
    const double pictureHeight = size / Scale() * Twips;
    Picture1->setGeometry(Px(75), Px(390), Px(pictureWidth), Px(pictureHeight));
    // A small theater's picture is narrower than its title: the strip and the border take the title's
    // width, the picture keeps its own.
    const double titleWidth = std::max(pictureWidth + 180, window_.MinimumTitleWidth() * Twips);
    const double shapeWidth = titleWidth - 60;
    const double shapeHeight = pictureHeight + 120;
    for (QFrame* shape : {window_.Shape1_0, window_.Shape1_1}) {
        shape->setGeometry(Px(30), Px(360), Px(shapeWidth), Px(shapeHeight));
    }
    // Both shapes got the same rectangle above; the inner one is now drawn in by 3 pixels on each
    // side.
    window_.Shape1_1->setGeometry(window_.Shape1_0->geometry().adjusted(3, 3, -3, -3));
    const double titleHeight = 345;
    window_.Label1->setGeometry(0, 0, Px(titleWidth), Px(titleHeight));
    const int buttonTop = Px((titleHeight - 285) / 2);
    window_.CMD1->setGeometry(Px(titleWidth - 255 - 30), buttonTop, Px(255), Px(285));
    window_.Command4->setGeometry(Px(30), buttonTop, Px(255), Px(285));
    window_.Command_TR->setGeometry(Px(30 + 255 + 30), buttonTop, Px(255), Px(285));
    window_.setFixedWidth(Px(titleWidth));
    window_.SetFullHeight(Px(titleHeight + shapeHeight + 40));
    // The frame shapes overlap the picture's area, so the picture is brought in front of them.
    Picture1->raise();
}

void MiniMapFrm::ReloadMiniMap()
{
    Layout();
    if (settings_.MiniMapFormState.Minimized) {
        window_.MinFrm();
    }
}

void MiniMapFrm::UpdateMiniMap()
{
    viewRect_ = MiniMapViewRect(map_.View(), Scale());
    ++updates_;
    Picture1->update();
}

void MiniMapFrm::PointerMoved(double x, double y)
{
    pointerX_ = x * Twips;
    pointerY_ = y * Twips;
}

void MiniMapFrm::Click()
{
    // The reverse of the view rectangle's scaling: pixel 50 is 750 twips, which at scale 4 puts
    // the centre at 3000. The new centre has to be set before the anchor, the rectangle and the
    // map are renewed from it.
    MapViewport& v = map_.View();
    v.ViewCenterX = Scale() * pointerX_;
    v.ViewCenterY = Scale() * pointerY_;
    v.AnchorRefresh(map_.Surface().Width(), map_.Surface().Height());
    UpdateMiniMap();
    map_.DrawMap(false);
}

void MiniMapFrm::Wheel(bool forward)
{
    if (forward) {
        map_.IncreaseResolution();
    } else {
        map_.DecreaseResolution();
    }
}
