// A floating tool window as the shell makes its frame: which one it is, its name, the title strip's text
// and its sizes. Each subsystem declares the entries of the windows it fills; the shell makes the eight
// frames from them, in its own order.
#pragma once

#include "display/base/SettingsRecord.h"

// Sizes are in twips as the windows are laid out (15 twips per pixel).
struct ToolWindowLayout {
    int TitleWidthTwips = 3435;
    int ContentWidthTwips = 3375;
    int ContentHeightTwips = 990;
};

struct ToolWindowInfo {
    ToolWindowId Id;
    // The window's name (BullsFrm, ...), also its objectName.
    const char* Name;
    // The title strip's text, in capitals.
    const char* Title;
    ToolWindowLayout Layout;
};
