#include "server/relay/ServerLog.h"

#include "appkit/Clock.h"
#include "common/FileUtil.h"
#include "common/SaveGate.h"

#include <cstdlib>
#include <system_error>

namespace {

std::uint64_t LimitFromEnvironment()
{
    const char* value = std::getenv(ServerLog::LimitVariable);
    if (value == nullptr || *value == '\0') {
        return ServerLog::DefaultLimitBytes;
    }
    char* end = nullptr;
    const unsigned long long limit = std::strtoull(value, &end, 10);
    return *end == '\0' && limit > 0 ? static_cast<std::uint64_t>(limit) : ServerLog::DefaultLimitBytes;
}

// Keeps file as the one older file, in place of the one kept before, where the save gates let it. Where the
// system or a gate refuses, the file is left as it is (its owner starts it again empty all the same, where the
// gates let it).
void KeepAsOlder(const std::filesystem::path& file, const std::filesystem::path& older)
{
    static_cast<void>(RemoveFile(older));
    static_cast<void>(RenameFile(file, older));
}

} // namespace

std::string LogStamp(const QDateTime& now)
{
    return now.toString(QStringLiteral("MM/dd/yyyy - HH:mm:ss")).toStdString();
}

ServerLog::ServerLog(const std::filesystem::path& folder, const Clock& clock)
    : ServerLog(folder, clock, LimitFromEnvironment())
{
}

ServerLog::ServerLog(const std::filesystem::path& folder, const Clock& clock, std::uint64_t limitBytes)
    : folder_(folder), clock_(clock), limit_(limitBytes > 0 ? limitBytes : DefaultLimitBytes)
{
}

ServerLog::~ServerLog()
{
    CloseDebugLog();
}

bool ServerLog::OpenDebugLog(std::string* error)
{
    CloseDebugLog();
    if (const Status may = MayWriteFile(DebugLogPath()); !may) {
        if (error != nullptr) {
            *error = may.Error();
        }
        return false;
    }
    // The files of an earlier run go: the run's disk use starts from nothing.
    static_cast<void>(RemoveFile(DebugLogOlderPath()));
    debug_.setFileName(QString::fromStdString(DebugLogPath().string()));
    debugSize_ = 0;
    if (!debug_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error != nullptr) {
            *error = debug_.errorString().toStdString();
        }
        return false;
    }
    NoteSaved(DebugLogPath());
    return true;
}

void ServerLog::CloseDebugLog()
{
    FlushDebugLog();
    if (debug_.isOpen()) {
        debug_.close();
        // Written by this program: a save gate takes the file as it left it.
        NoteSaved(DebugLogPath());
    }
}

void ServerLog::WriteLog(const std::string& text)
{
    if (!debug_.isOpen()) {
        return;
    }
    const std::int64_t ms = clock_.Milliseconds();
    if (!stampValid_ || ms != stampMs_) {
        stamp_ = LogStamp(clock_.Now());
        stampMs_ = ms;
        stampValid_ = true;
    }
    pending_.append(stamp_).append(" : ").append(text).append("\r\n");
    if (pending_.size() >= BlockBytes) {
        FlushDebugLog();
    }
}

void ServerLog::FlushDebugLog()
{
    stampValid_ = false;
    if (pending_.empty()) {
        return;
    }
    if (debug_.isOpen()) {
        WriteDebug(pending_);
        debug_.flush();
    }
    pending_.clear();
}

void ServerLog::WriteDebug(std::string_view lines)
{
    while (!lines.empty() && debug_.isOpen()) {
        std::size_t take = lines.size();
        const std::uint64_t room = limit_ > debugSize_ ? limit_ - debugSize_ : 0;
        if (lines.size() > room) {
            // The file ends with the line that reaches the bound.
            const std::size_t end = lines.find('\n', room > 0 ? static_cast<std::size_t>(room) - 1 : 0);
            take = end == std::string_view::npos ? lines.size() : end + 1;
        }
        debug_.write(lines.data(), static_cast<qint64>(take));
        debugSize_ += take;
        lines.remove_prefix(take);
        if (debugSize_ >= limit_) {
            RollDebugLog();
        }
    }
}

void ServerLog::RollDebugLog()
{
    debug_.close();
    NoteSaved(DebugLogPath());
    KeepAsOlder(DebugLogPath(), DebugLogOlderPath());
    debugSize_ = 0;
    // When the file cannot be made again (or the save gates refuse it), the log stays closed: nothing more is
    // written.
    if (MayWriteFile(DebugLogPath()) && debug_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        NoteSaved(DebugLogPath());
    }
}

void ServerLog::ErrorLog(const std::string& text)
{
    if (!MayWriteFile(ErrorLogPath())) {
        return;
    }
    std::error_code noSize;
    const std::uintmax_t size = std::filesystem::file_size(ErrorLogPath(), noSize);
    if (!noSize && size >= limit_) {
        KeepAsOlder(ErrorLogPath(), ErrorLogOlderPath());
    }
    QFile file(QString::fromStdString(ErrorLogPath().string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    const std::string line = LogStamp(clock_.Now()) + " -/- Error at " + text + "\r\n";
    file.write(line.data(), static_cast<qint64>(line.size()));
    file.close();
    NoteSaved(ErrorLogPath());
}
