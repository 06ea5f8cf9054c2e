// What the theaters and bullseyes subsystem needs of the display shell, which owns the map picture, the
// view presets, the elevation grid, the minimap and the settings files.
#pragma once

#include "common/Result.h"

class TheaterHost {
public:
    virtual ~TheaterHost() = default;
    // Loads the current theater's picture as the map picture; a failure is returned.
    virtual Status LoadMapPicture() = 0;
    // Loads the current theater's three stored views.
    virtual void LoadViewShortcuts() = 0;
    // Loads the current theater's elevation grid.
    virtual void LoadTheaterElevation() = 0;
    // The minimap takes the current theater's picture.
    virtual void ReloadMiniMap() = 0;
    // Writes the main settings file, every theater's settings file and the current theater's view
    // presets; a failure is returned.
    virtual Status SaveSettings() = 0;
    // The "Saving Theater Data... Please Wait" window.
    virtual void ShowSavingMessage() = 0;
    virtual void HideSavingMessage() = 0;
    // False, after telling the user why, while an area is under edit or the group window is open (the main
    // window's theater menu is disabled meanwhile) or while a tape is open: the theater must not change
    // under them.
    virtual bool TheaterSwitchAllowed() { return true; }
};
