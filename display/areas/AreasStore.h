// The areas store as the theater reload uses it: the current theater's areas file and the areas window's
// tree. AreaFileStore implements it; these do-nothing bodies serve tests of other subsystems.
#pragma once

#include "common/Result.h"

#include <string>

class AreasStore {
public:
    virtual ~AreasStore() = default;
    // Loads the current theater's areas file into the folders and groups.
    virtual void LoadAreasFile() {}
    // Writes the current theater's areas file; a failure is returned to the caller.
    virtual Status SaveAreasFile() { return {}; }
    // Rebuilds the areas window's tree and selects the node selectKey (none for an empty key).
    virtual void RefreshList(const std::string& /*selectKey*/) {}
};
