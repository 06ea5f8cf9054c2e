// The two diagnostic files of the display program: the debug log "KestravLog.txt" (every message
// exchanged with the server) and the raw dump "debug_out.dat" (every block received while the options
// window's debug box is ticked).
#pragma once

#include "common/Result.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

inline constexpr const char* DebugLogFileName = "KestravLog.txt";
inline constexpr const char* DebugDumpFileName = "debug_out.dat";

// "Hh:Nn:Ss": hours 00..23, minutes and seconds, two digits each.
std::string LogTimeText(int hours, int minutes, int seconds);

class DebugFiles {
public:
    // timeText gives the current local time as LogTimeText does.
    DebugFiles(std::filesystem::path folder, std::function<std::string()> timeText);

    // The log: created (an existing one emptied, where the save gates let it) at start-up when [DEBUG] LOG is
    // on; open until the map form unloads. While it is closed, LogLine writes nothing.
    Status OpenLog();
    void LogLine(std::string_view text);
    void CloseLog();
    bool LogOpen() const { return log_.is_open(); }

    // The dump switch: ticking the options window's debug box starts a new dump (emptying the previous
    // one, where the save gates let it), clearing it or the program's end closes it with the end banner, once.
    Status StartDump();
    void DumpLine(std::string_view text);
    void EndDump();
    bool DumpOpen() const { return dump_.is_open(); }

private:
    void WriteLine(std::ofstream& out, std::string_view text);

    std::filesystem::path folder_;
    std::function<std::string()> timeText_;
    std::ofstream log_;
    std::ofstream dump_;
};
