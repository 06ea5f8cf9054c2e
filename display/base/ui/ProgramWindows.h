// The display program's windows as its subsystems reach them: the main window and the eight floating
// tool-window frames, which the shell makes during its start-up. A subsystem fills the frame of its own
// tool window (the frame's entry is declared by the subsystem, ToolWindowInfo.h). The application object
// implements this.
#pragma once

#include "display/base/MainWindowOperations.h"
#include "display/base/SettingsRecord.h"
#include "display/base/ui/MainWindowWidgets.h"

#include <functional>

class ToolWindow;

class ProgramWindows {
public:
    virtual ~ProgramWindows() = default;
    // The main window; nullptr until the shell has made its windows.
    virtual MainWindowOperations* MainOperations() = 0;
    virtual MainWindowWidgets* MainWidgets() = 0;
    // A tool window's frame; nullptr until the shell has made its windows.
    virtual ToolWindow* Tool(ToolWindowId window) const = 0;
    // fill runs once with the frame of window as soon as the shell has made it, before the frame is placed
    // or shown (at once when the frame exists already). The subsystem puts its content into the frame's
    // Content() there; fill must not outlive what it refers to.
    virtual void WhenToolWindowMade(ToolWindowId window, std::function<void(ToolWindow&)> fill) = 0;
    // True while the shell sets its windows up at start-up: the map is not drawn meanwhile.
    virtual bool DrawingSuspended() const = 0;
};
