// The display program's diagnostic output as its subsystems write it: the debug log and the raw dump
// (DebugFiles.h). The application object owns the files and implements this.
#pragma once

#include <string_view>

class DebugOutput {
public:
    virtual ~DebugOutput() = default;
    // A line of the debug log; nothing while the log is closed.
    virtual void LogLine(std::string_view line) = 0;
    // A received block for the raw dump; nothing while the dump is off.
    virtual void DumpLine(std::string_view chunk) = 0;
    // The options window's debug box: on starts a new dump (a failure is told to the user), off ends it.
    virtual void SetDebugDump(bool on) = 0;
};
