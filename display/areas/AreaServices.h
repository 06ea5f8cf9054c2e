// What the shell asks of the areas subsystem. Its own issue replaces these do-nothing bodies.
#pragma once

#include "common/Result.h"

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
};
