// "Update.log" in the program folder: appended to by every apply, one time-stamped line per step.
#pragma once

#include "common/Result.h"
#include "updater/core/UpdaterConfig.h"

#include <QDateTime>

#include <cstdio>
#include <filesystem>
#include <string>

class Clock;

// The local time as "dd/mm/yyyy Hh:Nn" (two-digit day, month, hour 0..23 and minute, four-digit year),
// every "," of it made a ".".
std::string UpdateLogStamp(const QDateTime& now);

class UpdateLog {
public:
    UpdateLog(std::filesystem::path file, const Clock& clock) : file_(std::move(file)), clock_(clock) {}
    ~UpdateLog() { Close(); }
    UpdateLog(const UpdateLog&) = delete;
    UpdateLog& operator=(const UpdateLog&) = delete;

    // Opens the log for appending and writes the header of a run: two empty lines after the previous
    // run's last line, "Update Started at <stamp>" and "Upgrading <name> from v<version>". Fails, with the system's
    // reason, where the file cannot be opened or the header cannot be written (then nothing is open).
    Status Open(const std::string& applicationName, const ProductVersion& installed);
    // One line "<stamp> text", text shown as text (PrintableText: no control character, a long line cut with a mark).
    // A line that cannot be written does not stop the caller: the first such failure is kept (Problem).
    void Write(const std::string& text);
    void Close();
    bool IsOpen() const { return out_ != nullptr; }
    const std::filesystem::path& File() const { return file_; }
    // Why a line of the log could not be written since it was opened (the system's reason); empty where all were.
    const std::string& Problem() const { return problem_; }

private:
    void Line(const std::string& text);

    std::filesystem::path file_;
    const Clock& clock_;
    std::FILE* out_ = nullptr;
    std::string problem_;
};
