#include "server/relay/ServerLog.h"

#include "appkit/Clock.h"

std::string LogStamp(const QDateTime& now)
{
    return now.toString(QStringLiteral("MM/dd/yyyy - HH:mm:ss")).toStdString();
}

ServerLog::ServerLog(const std::filesystem::path& folder, const Clock& clock) : folder_(folder), clock_(clock) {}

ServerLog::~ServerLog()
{
    CloseDebugLog();
}

bool ServerLog::OpenDebugLog(std::string* error)
{
    CloseDebugLog();
    debug_.setFileName(QString::fromStdString(DebugLogPath().string()));
    if (!debug_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error != nullptr) {
            *error = debug_.errorString().toStdString();
        }
        return false;
    }
    return true;
}

void ServerLog::CloseDebugLog()
{
    FlushDebugLog();
    debug_.close();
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
        debug_.write(pending_.data(), static_cast<qint64>(pending_.size()));
        debug_.flush();
    }
    pending_.clear();
}

void ServerLog::ErrorLog(const std::string& text)
{
    QFile file(QString::fromStdString(ErrorLogPath().string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    const std::string line = LogStamp(clock_.Now()) + " -/- Error at " + text + "\r\n";
    file.write(line.data(), static_cast<qint64>(line.size()));
}
