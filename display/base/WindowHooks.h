// Around long blocking work (the imports from the simulator's files) the main window's own handling of
// activation and of the mouse wheel, and the keyboard hook, are taken away and given back. The
// application object implements this.
#pragma once

class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    virtual void UnhookWindows() = 0;
    virtual void HookWindows() = 0;
};
