// The content of the cursor tool window "CURSOR": the bearing pair and range from the measuring start
// point to the pointer, and the "Static Cursor" switch. The frame is the shell's ToolWindow.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/base/ui/ToolWindow.h"

#include <QLabel>
#include <QPushButton>

#include <string>

class CursFrm {
public:
    CursFrm(ToolWindow& window, SettingsRecord& settings);

    // The read-outs (Windows-1252); empty texts while the measuring line is hidden.
    void SetReadOut(const std::string& bearings, const std::string& range);
    // Toggles the switch as a click does (its handling runs).
    void ToggleStaticCursor();

    ToolWindow& Window() { return window_; }

    QLabel* Label3;      // bearing pair
    QLabel* Label2;      // range
    QPushButton* Check1; // "Static Cursor"

private:
    ToolWindow& window_;
    SettingsRecord& settings_;
};
