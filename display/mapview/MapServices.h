// What the shell asks of the map view and its interaction: the zoom and centre commands, the options
// window's filling at start-up, the keyboard hook. MapView implements the map's part; the options window
// and the keyboard hook fill in the rest.
#pragma once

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
};
