// The frequencies store as the theater reload uses it: the current theater's frequencies file and the
// frequencies window's trees. RadioStore implements it; the do-nothing bodies serve where the radio
// subsystem is not wired in (tests of other subsystems).
#pragma once

#include "common/Result.h"

#include <string>

class FrequenciesStore {
public:
    virtual ~FrequenciesStore() = default;
    // Loads the current theater's frequencies file (channels, team frequencies, folders, airfields). A
    // file that cannot be read gives the defaults and a failure that says so, for the caller to tell.
    virtual Status LoadTheaterFrequencies() { return {}; }
    // Writes the current theater's frequencies file; a failure is returned to the caller.
    virtual Status SaveTheaterFrequencies() { return {}; }
    // Rebuilds tree treeIndex (1..3; any other value all three) and selects selectKey in tree selectTree.
    virtual void RefreshList(int /*treeIndex*/, int /*selectTree*/, const std::string& /*selectKey*/, bool /*collapse*/)
    {
    }
    // Sets the airfield tree's check marks from the airfields' visibility flags.
    virtual void UpdateTreeviewCheckBoxes() {}
};
