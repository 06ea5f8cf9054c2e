// The content of the minimap tool window "MINIMAP": the whole theater picture at one pixel per
// MiniMapScale km, the etched rectangle of what the main map shows, a click to recentre the main map on
// that point and the wheel to zoom it. The window's size follows the theater and the scale.
#pragma once

#include "display/base/ui/ToolWindow.h"
#include "display/mapview/MapView.h"

#include <QImage>
#include <QRect>
#include <QWidget>

// The view rectangle in pixels of the minimap picture, from the main map's view state; every step keeps
// whole numbers (halves to even), as the layout of the picture does.
QRect MiniMapViewRect(const MapViewport& view, int miniMapScale);

class MiniMapFrm;

// The picture box Picture1.
class MiniMapPicture : public QWidget {
    Q_OBJECT
public:
    MiniMapPicture(MiniMapFrm& owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    MiniMapFrm& owner_;
};

class MiniMapFrm {
public:
    MiniMapFrm(ToolWindow& window, MapView& map, const SettingsRecord& settings, const QImage& picture);

    // Lays the window out again for the theater's size and the scale (keeps a rolled-up window rolled up).
    void ReloadMiniMap();
    // Repaints the picture and the view rectangle.
    void UpdateMiniMap();

    // The pointer moved over the picture to (x, y) pixels.
    void PointerMoved(double x, double y);
    // Recentres the main map on the last pointer position and redraws it.
    void Click();
    void Wheel(bool forward);

    ToolWindow& Window() { return window_; }
    MiniMapPicture* Picture1;
    // The rectangle drawn by the last update (pixels of the picture).
    QRect ViewRect() const { return viewRect_; }
    int Scale() const { return ClampedMiniMapScale(settings_.MiniMapScale); }
    const QImage& MapPicture() const { return picture_; }
    int Updates() const { return updates_; }

private:
    void Layout();

    ToolWindow& window_;
    MapView& map_;
    const SettingsRecord& settings_;
    const QImage& picture_;
    double pointerX_ = 0; // twips
    double pointerY_ = 0;
    QRect viewRect_;
    int updates_ = 0;
};
