// The server's two log files: the debug log "ValidatorSrvLog.txt" (debug mode only, emptied at each
// start) and the error log "ValidatorSrvErrorLog.txt" (appended to, one line per trapped error).
//
// Each file has a size bound, whatever the peers send: once a file reaches it, the file is closed at the end
// of the line that reached it, kept as one older file ("ValidatorSrvLog.old.txt",
// "ValidatorSrvErrorLog.old.txt", replacing the older file kept before) and started again empty. A session
// thus keeps at most two files of each log, each at most the bound and one line.
#pragma once

#include <QDateTime>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class Clock;

// "mm/dd/yyyy - Hh:Nn:Ss", the stamp at the start of every log line.
std::string LogStamp(const QDateTime& now);

// The debug log gathers its lines in memory and writes them to the file in one block per pass of the event
// loop (the owner calls FlushDebugLog once per pass), so that a burst of a million lines costs a few large
// writes rather than a million small ones. A block that grows past BlockBytes is written at once; closing the
// log, and the end of this object, write what is left.
class ServerLog {
public:
    static constexpr std::size_t BlockBytes = std::size_t{1} << 22;
    // The size bound of each log file.
    static constexpr std::uint64_t DefaultLimitBytes = std::uint64_t{64} << 20;
    // The environment setting that gives another bound in bytes (tests use small ones); without it, or with
    // a value that is no positive number, the default holds.
    static constexpr const char* LimitVariable = "HALVERN_SERVER_LOG_BYTES";

    // The bound from the environment, else the default.
    ServerLog(const std::filesystem::path& folder, const Clock& clock);
    ServerLog(const std::filesystem::path& folder, const Clock& clock, std::uint64_t limitBytes);
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    // Creates or empties the debug log (and removes its older file) and keeps it open; false (with the
    // reason) when it cannot or the save gates refuse it. Once open, the log rolls over by itself.
    bool OpenDebugLog(std::string* error = nullptr);
    // Writes what is gathered, then closes the file.
    void CloseDebugLog();
    bool DebugLogOpen() const { return debug_.isOpen(); }

    // One line "stamp : text" for the debug log, when it is open; gathered until the next flush.
    void WriteLog(const std::string& text);
    // Writes every gathered line to the file and hands it to the system, so that the lines stay when the
    // program ends abruptly afterwards.
    void FlushDebugLog();
    bool DebugLinesWaiting() const { return !pending_.empty(); }
    // Appends "stamp -/- Error at text" to the error log.
    void ErrorLog(const std::string& text);

    std::uint64_t LimitBytes() const { return limit_; }
    std::filesystem::path DebugLogPath() const { return folder_ / "ValidatorSrvLog.txt"; }
    std::filesystem::path DebugLogOlderPath() const { return folder_ / "ValidatorSrvLog.old.txt"; }
    std::filesystem::path ErrorLogPath() const { return folder_ / "ValidatorSrvErrorLog.txt"; }
    std::filesystem::path ErrorLogOlderPath() const { return folder_ / "ValidatorSrvErrorLog.old.txt"; }

private:
    // Writes whole lines to the debug log, starting it again each time it reaches the bound.
    void WriteDebug(std::string_view lines);
    // Closes the debug log, keeps it as the older file and opens it again empty.
    void RollDebugLog();

    std::filesystem::path folder_;
    const Clock& clock_;
    std::uint64_t limit_;
    QFile debug_;
    std::uint64_t debugSize_ = 0;
    std::string pending_;
    // The stamp of the last line and the millisecond count it was made at: the lines of one millisecond
    // (a burst) read the date and time once. A flush reads them anew.
    std::string stamp_;
    std::int64_t stampMs_ = 0;
    bool stampValid_ = false;
};
