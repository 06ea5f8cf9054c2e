// What the shell asks of the map view and its interaction: the zoom and centre commands, the options
// window's filling at start-up, the keyboard hook. MapView implements the map's part; the options window
// and the keyboard hook fill in the rest.
#pragma once

#include "display/base/ToolWindowInfo.h"

// The frames of the map's tool windows.
inline constexpr ToolWindowInfo CursorToolWindow{ToolWindowId::Cursor, "CursFrm", "CURSOR", {3435, 3375, 990}};
inline constexpr ToolWindowInfo OptionsToolWindow{ToolWindowId::View, "ViewFrm", "OPTIONS", {5610, 5535, 4695}};
inline constexpr ToolWindowInfo MiniMapToolWindow{ToolWindowId::MiniMap, "MiniMapFrm", "MINIMAP", {3180, 3120, 3120}};

class MapServices {
public:
    virtual ~MapServices() = default;
    virtual void InstallKeyboardHook() {}
    virtual void RemoveKeyboardHook() {}
    // Copies the display options into the options and cursor windows and styles the measuring line.
    virtual void FillOptionsWindow() {}
    // Sets the zoom (a value above 0; 0 keeps it), moves the zoom scroll bar unless keepScroll, and
    // redraws; the first call at start-up draws the map for the first time.
    virtual void ChangeRes(double /*resolution*/, bool /*keepScroll*/) {}
    virtual void IncreaseResolution() {}
    virtual void DecreaseResolution() {}
    // Centres the view on the last pointer position; with noRedraw the map is not redrawn.
    virtual void SetCenterOfScreen(bool /*noRedraw*/) {}
    // "Reset Zoom and Screen Center".
    virtual void ResetZoomAndCenter() {}
    // The application object goes (the map outlives it): from now on the map reaches none of its values
    // and windows.
    virtual void DetachShell() {}
};
