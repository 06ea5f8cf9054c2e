// Mouse input on the map surface: pointer tracking with the measuring line and its floating read-out,
// the read-outs of the status bar, the cursor window and the bullseye window, and the left click that
// sets the measuring start point and feeds the bullseye and area editors.
#pragma once

#include "display/areas/AreaMapInput.h"
#include "display/base/ElevationGrid.h"
#include "display/base/SettingsRecord.h"
#include "display/mapview/MapView.h"

#include <string>

// Mouse buttons as the map's handlers see them.
inline constexpr int MouseLeft = 1;
inline constexpr int MouseRight = 2;
inline constexpr int MouseMiddle = 4;

// Where the read-outs go. Texts are Windows-1252.
class MapInputHost {
public:
    virtual ~MapInputHost() = default;
    // The measuring line from the start point to the pointer (surface twips), or hidden.
    virtual void ShowMeasuringLine(bool /*visible*/, double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {}
    // The floating read-out beside the pointer at (x, y) twips, or hidden (it keeps its last text).
    virtual void ShowFloatingLabel(bool /*visible*/, const std::string& /*text*/, double /*x*/, double /*y*/) {}
    // The cursor window's bearing pair and range.
    virtual void SetCursorReadOut(const std::string& /*bearings*/, const std::string& /*range*/) {}
    // The status bar: position, latitude, longitude, elevation.
    virtual void SetStatusReadOut(const std::string& /*position*/, const std::string& /*lat*/,
                                  const std::string& /*lon*/, const std::string& /*elevation*/)
    {
    }
    // The bullseye window: bearing in whole degrees and range in nautical miles.
    virtual void ShowBullseyeReadOut(int /*bearing*/, double /*rangeNm*/) {}
    // A left click at (x, y) km offered to the bullseye details dialog.
    virtual void OfferBullseyeClick(double /*xKm*/, double /*yKm*/) {}
    // The map surface takes the keyboard focus.
    virtual void TakeFocus() {}
    virtual void ShowPopupMenu() {}
};

// The measuring read-outs of one pointer position.
struct MeasureTexts {
    std::string CursorBearings; // "090° / 270°"
    std::string CursorRange;    // "12.34 NM"
    std::string Floating;       // "090° - 12.34nm"
};

// The cursor window's and the floating label's texts for bearings b1 (start to pointer), b2 (pointer to
// start) and range r1 nautical miles.
MeasureTexts MeasureReadOut(int b1, int b2, double rangeNm);
// "x:12.30 / y:-4.00"
std::string PositionText(double xKm, double yKm);

class MapInput {
public:
    MapInput(MapView& map, const SettingsRecord& settings, MapInputHost& host);

    // The elevation grid of the current theater (nullptr: no read-out); the area editor's input.
    const ElevationGrid* Elevations = nullptr;
    AreaMapInput* Areas = nullptr;

    // A pointer move at (x, y) twips with the buttons held (bit mask of MouseLeft, MouseRight, MouseMiddle).
    void MouseMove(int buttons, double x, double y);
    // A button went down; the click works with the position of the last move.
    void MouseDown(int button);
    // Double click: centre on the pointer.
    void DblClick();
    // The last pointer position becomes the measuring start point.
    void SetCursorStart();
    // Recomputes the bearing and range read-outs.
    void UpdateBRs();

    bool CursorLineVisible() const { return cursorLineVisible_; }
    const std::string& FloatingText() const { return floating_; }

private:
    void AreaInput();

    MapView& map_;
    const SettingsRecord& settings_;
    MapInputHost& host_;
    bool cursorLineVisible_ = false;
    std::string floating_;
};
