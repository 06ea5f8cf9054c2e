/*
 * Writes two diagnostic text files, a log and a dump, one flushed line at a time. Each has its own
 * stream, and whether that stream is open is the only switch: lines sent while it is closed are
 * dropped. Opening asks the save gate and then empties the old file; closing notes the file with
 * the gate as this program's own.
 */
#include "display/base/DebugFiles.h"

#include "common/SaveGate.h"

#include <cstdio>

std::string LogTimeText(int hours, int minutes, int seconds)
{
    char text[16];
    // The remainders bound each field, so the text always fits the 16 bytes.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours % 100, minutes % 100, seconds % 100);
    return text;
}

DebugFiles::DebugFiles(std::filesystem::path folder, std::function<std::string()> timeText)
    : folder_(std::move(folder)), timeText_(std::move(timeText))
{
}

void DebugFiles::WriteLine(std::ofstream& out, std::string_view text)
{
    // Each line goes to the file at once: the files are read while the program runs, and what was written
    // stays when it dies.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write("\r\n", 2);
    out.flush();
}

Status DebugFiles::OpenLog()
{
    // On a reopen, CloseLog notes the finished file with the save gate before MayWriteFile is
    // asked about the same path.
    CloseLog();
    const auto path = folder_ / DebugLogFileName;
    if (const Status may = MayWriteFile(path); !may) {
        return Status::Fail("The debug log " + path.string() + " cannot be created: " + may.Error() + ".");
    }
    log_.open(path, std::ios::binary | std::ios::trunc);
    if (!log_) {
        log_.close();
        return Status::Fail("The debug log " + path.string() + " cannot be created.");
    }
    return {};
}

void DebugFiles::LogLine(std::string_view text)
{
    if (log_.is_open()) {
        WriteLine(log_, text);
    }
}

void DebugFiles::CloseLog()
{
    if (log_.is_open()) {
        log_.close();
        // Written by this program: a save gate takes the file as it left it.
        NoteSaved(folder_ / DebugLogFileName);
    }
}

Status DebugFiles::StartDump()
{
    EndDump();
    const auto path = folder_ / DebugDumpFileName;
    if (const Status may = MayWriteFile(path); !may) {
        return Status::Fail("The debug dump " + path.string() + " cannot be created: " + may.Error() + ".");
    }
    // Binary, because WriteLine adds the CR LF itself and text mode on Windows would turn it into
    // CR CR LF.
    dump_.open(path, std::ios::binary | std::ios::trunc);
    if (!dump_) {
        dump_.close();
        return Status::Fail("The debug dump " + path.string() + " cannot be created.");
    }
    WriteLine(dump_, "--------->>>>>> Debug Started at " + timeText_() + "<<<<<<---------");
    return {};
}

void DebugFiles::DumpLine(std::string_view text)
{
    if (dump_.is_open()) {
        WriteLine(dump_, timeText_() + "|" + std::string(text));
    }
}

void DebugFiles::EndDump()
{
    // A second call finds the stream closed, so each dump gets one end banner.
    if (dump_.is_open()) {
        WriteLine(dump_, "--------->>>>>> Debug ended at " + timeText_() + "<<<<<<---------");
        dump_.close();
        NoteSaved(folder_ / DebugDumpFileName);
    }
}
