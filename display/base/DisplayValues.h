// The display program's settings as its subsystems share them: the values of "Kestrav.ini" and the
// friendly names read at start-up, changed in place, and a notice when a subsystem changed a value that
// other subsystems follow. The application object holds them and implements this.
#pragma once

#include "common/OneBasedList.h"
#include "display/base/SettingsRecord.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The values whose change other subsystems follow.
enum class ValueChange {
    RealLabelsVisible, // the display link sets every client's label flag to it
    AutoFriends,       // the display link fills the friendly list from the friendly names
};

class DisplayValues {
public:
    virtual ~DisplayValues() = default;
    virtual DisplaySettings& Values() = 0;
    // The names of "FriendlyNames.ini".
    virtual const OneBasedList<std::string>& FriendlyNames() const = 0;
    // Files that did not read cleanly and could not be copied aside: they are kept as they are, and no
    // save writes over them (the user was told at start).
    virtual const std::vector<std::filesystem::path>& NotSavedOver() const = 0;
    // Tells every listener, in the order they were added, that a value changed; the new value is in
    // place before.
    virtual void NotifyValueChanged(ValueChange change) = 0;
    // The listener is kept as long as the values are.
    virtual void AddValueListener(std::function<void(ValueChange)> listener) = 0;
};
