// The map view as the display program's shell sees it: it takes its data from the application object and
// puts the map widget into the main window's map form once that exists.
#pragma once

#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"
#include "display/mapview/ui/MapWidget.h"

class KestravApp;

class ShellMap : public MapView, private MapViewHost {
public:
    ShellMap();
    ~ShellMap() override;

    // The settings, the map picture and the suspension flag of app; call before app.Start().
    void Bind(KestravApp& app);
    // The widget, once the main window exists; nullptr before.
    MapWidget* Widget() const { return widget_; }

    // MapServices: each first makes sure the widget is in place.
    void FillOptionsWindow() override;
    void ChangeRes(double resolution, bool keepScroll) override;
    void IncreaseResolution() override;
    void DecreaseResolution() override;
    void SetCenterOfScreen(bool noRedraw) override;
    void ResetZoomAndCenter() override;

private:
    void Attach();
    // MapViewHost
    void Refresh() override;
    void SetZoomText(const std::string& text) override;
    void MovePointer(int x, int y) override;

    KestravApp* app_ = nullptr;
    MapWidget* widget_ = nullptr;
};
