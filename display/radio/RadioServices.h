// What the shell asks of the frequencies and voice radio subsystem. RadioStore implements the frequencies
// file's part; the do-nothing bodies serve where the subsystem is not wired in.
#pragma once

#include "common/Result.h"
#include "display/base/ToolWindowInfo.h"

#include <string>

// The frame of the frequencies window: 5955 by 6640 twips with its title strip.
inline constexpr ToolWindowInfo FrequenciesToolWindow{ToolWindowId::Freq, "FreqFrm", "FREQs", {5955, 5895, 6255}};

class RadioServices {
public:
    virtual ~RadioServices() = default;
    // Writes the current theater's frequencies file; a failure is returned to the caller.
    virtual Status SaveTheaterFrequencies() { return {}; }
    // Sets the airfield tree's check marks from the airfields' flags (start-up).
    virtual void UpdateTreeviewCheckBoxes() {}
    // Puts the frequencies window on the tab that start-up shows, the second ("Airports").
    virtual void ShowStartTab() {}
    // "Tune UHF" / "Tune VHF" with the frequency text under the frequencies window's context menu.
    virtual void IvcSetFrequency(int /*radio*/, const std::string& /*text*/) {}
    // The frequency text under the frequencies window's context menu, kept when the window pops it up.
    virtual std::string SelectedFrequency() const { return {}; }
};
