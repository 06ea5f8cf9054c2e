// What the shell asks of the areas subsystem. AreaCommands implements the file commands and AreaTools the
// area editor's "Add New Icon Area"; these do-nothing bodies serve tests of other subsystems.
#pragma once

#include "common/Result.h"
#include "display/base/ToolWindowInfo.h"

// The frame of the areas window.
inline constexpr ToolWindowInfo AreasToolWindow{ToolWindowId::Areas, "AreasFrm", "AREAS", {3435, 3375, 5175}};

class AreaServices {
public:
    virtual ~AreaServices() = default;
    // Writes the current theater's areas file; a failure is returned to the caller.
    virtual Status SaveAreasFile() { return {}; }
    virtual void ImportAreas() {}
    virtual void ExportVisibleAreas() {}
    virtual void ImportFalconIni() {}
    // "Add New Icon Area" of the map's context menu.
    virtual void AddNewIconArea() {}
    // An area is under edit or the group window is open: both work on the current theater's areas.
    virtual bool Editing() const { return false; }
};
