// What the rest of the display program asks of the theaters and bullseyes subsystem. These do-nothing
// bodies serve where the subsystem is not wired in (tests of other subsystems); TheaterTools implements
// them.
#pragma once

#include "display/base/ToolWindowInfo.h"

// The bullseye tool window's frame, which the subsystem fills with the bullseye read-out.
inline constexpr ToolWindowInfo BullseyeToolWindow{ToolWindowId::Bull, "BullsFrm", "BULLSEYE", {3435, 3375, 990}};

class TheaterServices {
public:
    virtual ~TheaterServices() = default;
    // Loads the current theater's picture, then ResetTheaterData and ReloadNameMenu.
    virtual void ReloadTheater() {}
    // Loads everything that depends on the current theater (run at the map form's load and on every
    // theater load).
    virtual void ResetTheaterData() {}
    // Rebuilds the theater and bullseye menu arrays.
    virtual void ReloadNameMenu() {}
    // Puts the bullseye on the current theater's current bullseye and redraws.
    virtual void ReloadBulls() {}
    // Puts the bullseye on the map point (x, y) km (a tape's own bullseye) and redraws.
    virtual void ReloadBulls(double /*xKm*/, double /*yKm*/) {}
    // The bullseye menu's element n (1-based): it becomes the current theater's current bullseye.
    virtual void MakeBullseyeCurrent(int /*n*/) {}
    // Enables or disables the bullseye menu and "Set New Bullseye" (off while a tape is open).
    virtual void DisableBullsAction(bool /*flag*/) {}
    // The bullseye window's read-out: bearing in whole degrees and range in nautical miles from the
    // current bullseye to the pointer.
    virtual void ShowBearingRange(int /*bearingDegrees*/, double /*rangeNm*/) {}
    // A left click on the map at (x, y) km: while the bullseye details dialog takes map input it shows
    // the position. True when the dialog took it.
    virtual bool OfferMapClick(double /*xKm*/, double /*yKm*/) { return false; }
    virtual void ShowModifyTheaters() {}
    virtual void ShowModifyBullseyes() {}
    // The import wizard: 0 a theater, 1 objectives.
    virtual void ShowImportWizard(int /*importMode*/) {}
    virtual void GetBullseyeFromCampaign() {}
    virtual void CreateBullsAndMakeCurrent() {}
};
