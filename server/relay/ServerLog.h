// The server's two log files: the debug log "ValidatorSrvLog.txt" (debug mode only, emptied at each
// start) and the error log "ValidatorSrvErrorLog.txt" (appended to, one line per trapped error).
#pragma once

#include <QDateTime>
#include <QFile>

#include <filesystem>
#include <string>

class Clock;

// "mm/dd/yyyy - Hh:Nn:Ss", the stamp at the start of every log line.
std::string LogStamp(const QDateTime& now);

class ServerLog {
public:
    ServerLog(const std::filesystem::path& folder, const Clock& clock);

    // Creates or empties the debug log and keeps it open; false (with the reason) when it cannot.
    bool OpenDebugLog(std::string* error = nullptr);
    void CloseDebugLog();
    bool DebugLogOpen() const { return debug_.isOpen(); }

    // One line "stamp : text" in the debug log, when it is open.
    void WriteLog(const std::string& text);
    // Appends "stamp -/- Error at text" to the error log.
    void ErrorLog(const std::string& text);

    std::filesystem::path DebugLogPath() const { return folder_ / "ValidatorSrvLog.txt"; }
    std::filesystem::path ErrorLogPath() const { return folder_ / "ValidatorSrvErrorLog.txt"; }

private:
    std::filesystem::path folder_;
    const Clock& clock_;
    QFile debug_;
};
