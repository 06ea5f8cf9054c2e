// What the shell asks of the frequencies and voice radio subsystem. Its own issue replaces these
// do-nothing bodies.
#pragma once

#include "common/Result.h"

#include <string>

class RadioServices {
public:
    virtual ~RadioServices() = default;
    // Writes the current theater's frequencies file; a failure is returned to the caller.
    virtual Status SaveTheaterFrequencies() { return {}; }
    // Sets the airfield tree's check marks from the airfields' flags (start-up).
    virtual void UpdateTreeviewCheckBoxes() {}
    // "Tune UHF" / "Tune VHF" with the frequency text under the frequencies window's context menu.
    virtual void IvcSetFrequency(int /*radio*/, const std::string& /*text*/) {}
};
