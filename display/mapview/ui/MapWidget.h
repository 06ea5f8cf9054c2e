// The map surface on the screen: it shows the map view's image and forwards resize, pointer moves,
// centring clicks and the wheel to the map view. It draws nothing of its own.
#pragma once

#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"

#include <QWidget>

#include <functional>

class MapWidget : public QWidget, public MapViewHost {
    Q_OBJECT
public:
    // surface is the map view's own surface.
    MapWidget(MapView& view, PainterSurface& surface, QWidget* parent = nullptr);

    // Called with the pointer's screen position when the right button goes down over the map.
    std::function<void(const QPoint&)> OnContextMenu;

    // MapViewHost: the window part of the host.
    void Refresh() override;
    void MovePointer(int x, int y) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void PointerAt(const QPointF& position);

    MapView& view_;
    PainterSurface& surface_;
    // While painting, the redraw it makes first needs no further paint.
    bool painting_ = false;
};
