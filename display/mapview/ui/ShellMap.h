// The map view as the display program's shell sees it: it takes its data from the program's settings and
// current theater and puts the map widget into the main window's map form once that exists.
#pragma once

#include "display/areas/AreaModel.h"
#include "display/base/ui/DisplayContext.h"
#include "display/mapview/KeyboardHook.h"
#include "display/mapview/MapInput.h"
#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"
#include "display/mapview/ShortcutKeys.h"
#include "display/mapview/ui/CursorWindow.h"
#include "display/mapview/ui/MapInputOverlay.h"
#include "display/mapview/ui/MapWidget.h"
#include "display/mapview/ui/MiniMap.h"
#include "display/mapview/ui/OptionsWindow.h"
#include "display/mapview/ui/TransparencySlider.h"
#include "display/radio/IvcLink.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class TheaterServices;

class ShellMap : public MapView,
                 private MapViewHost,
                 private MapInputHost,
                 private ShortcutTarget,
                 private AreaObserver {
public:
    ShellMap();
    ~ShellMap() override;

    // The program's settings, windows and current theater, reached until DetachShell, the folders and
    // groups of areas (none: no areas are drawn), whose changes redraw the map, and the airfields (none:
    // none are drawn); before the program's start-up. areas and airfields must outlive the map.
    void Bind(const DisplayContext& shell, AreaModel* areas = nullptr,
              const OneBasedList<AirfieldRecord>* airfields = nullptr);
    // The widget, once the main window exists; nullptr before.
    MapWidget* Widget() const { return widget_; }

    // What the map's input and tool windows call in other subsystems; set before app.Start(). A null or
    // empty one does nothing.
    void SetTheaters(TheaterServices* theaters) { theaters_ = theaters; }
    void SetAreaInput(AreaMapInput* areas);
    // The keyboard grab of the push-to-talk keys and the window directory where the voice client is found;
    // by default the platform's grab and the runtime folder's directory.
    void SetKeyboardGrab(std::unique_ptr<KeyboardGrab> grab);
    void SetWindowDirectory(std::unique_ptr<WindowDirectory> directory);
    // The window directory, made when first asked for.
    WindowDirectory& VoiceDirectory();

    // The theater changed: the minimap lays itself out for the new size and shows the new picture.
    void ReloadMiniMap();

    // The map's tool windows, once their frames exist, and its input, once FillOptionsWindow has run;
    // nullptr before.
    ViewFrm* Options() const { return options_.get(); }
    CursFrm* Cursor() const { return cursor_.get(); }
    MiniMapFrm* MiniMap() const { return miniMap_.get(); }
    MapInput* Input() const { return input_.get(); }
    MapInputOverlay* Overlay() const { return overlay_; }
    TransparencySlider& Slider() { return slider_; }
    KeyboardHook* Hook() const { return hook_.get(); }
    IvcPushToTalk* PushToTalk() const { return ptt_.get(); }
    KeyboardGrab* Grab() const { return grab_.get(); }

    // MapServices: each first makes sure the widget is in place.
    void InstallKeyboardHook() override;
    void RemoveKeyboardHook() override;
    void FillOptionsWindow() override;
    void ChangeRes(double resolution, bool keepScroll) override;
    void IncreaseResolution() override;
    void DecreaseResolution() override;
    void SetCenterOfScreen(bool noRedraw) override;
    void ResetZoomAndCenter() override;
    void DetachShell() override { shell_.reset(); }

private:
    void Attach();
    // The measuring line, its read-out and the map's mouse and key input, once the map widget exists.
    void CreateInput();
    // The controls of one of the map's tool windows (options, cursor, minimap), in its frame.
    void FillToolWindow(ToolWindowId id, ToolWindow& tool);
    void EnsureHook();
    void CursorStyle();
    // MapViewHost
    void Refresh() override;
    void SetZoomText(const std::string& text) override;
    void MovePointer(int x, int y) override;
    void SetZoomScroll(int value) override;
    void UpdateMiniMap() override;
    void RedrawRequested() override;
    // MapInputHost
    void ShowMeasuringLine(bool visible, double x1, double y1, double x2, double y2) override;
    void ShowFloatingLabel(bool visible, const std::string& text, double x, double y) override;
    void SetCursorReadOut(const std::string& bearings, const std::string& range) override;
    void SetStatusReadOut(const std::string& position, const std::string& lat, const std::string& lon,
                          const std::string& elevation) override;
    void ShowBullseyeReadOut(int bearing, double rangeNm) override;
    void OfferBullseyeClick(double xKm, double yKm) override;
    void TakeFocus() override;
    // AreaObserver: an edit can change many areas in one pass.
    void AreaDrawingChanged() override { RequestDrawMap(); }
    void AreaHighlightsChanged() override { RequestOverlay(); }
    // ShortcutTarget
    void MoveScreen(int direction) override { MapView::MoveScreen(direction); }
    void ToggleOption(int action) override;
    void ViewPreset(int preset, bool save) override;
    void TransmitDown(int action) override;

    MainWindowOperations* Main() const;
    // The screen's refresh interval of the map's window.
    int FrameIntervalMs() const;
    // The application object may go before the map does: it detaches the map first.
    std::optional<DisplayContext> shell_;
    MapWidget* widget_ = nullptr;
    TheaterServices* theaters_ = nullptr;
    AreaMapInput* areas_ = nullptr;
    AreaModel* areaLists_ = nullptr;
    MapInputOverlay* overlay_ = nullptr;
    std::unique_ptr<MapInput> input_;
    std::unique_ptr<ViewFrm> options_;
    std::unique_ptr<CursFrm> cursor_;
    std::unique_ptr<MiniMapFrm> miniMap_;
    TransparencySlider slider_;
    std::unique_ptr<WindowDirectory> directory_;
    std::unique_ptr<IvcPushToTalk> ptt_;
    std::unique_ptr<KeyboardGrab> grab_;
    std::unique_ptr<KeyboardHook> hook_;
    // Asked-for redraws wait for it: at the end of the event loop's pass, and then not again before one
    // screen refresh has gone by.
    QTimer frame_;
};
