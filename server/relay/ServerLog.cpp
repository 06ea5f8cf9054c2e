#include "server/relay/ServerLog.h"

#include "appkit/Clock.h"

std::string LogStamp(const QDateTime& now)
{
    return now.toString(QStringLiteral("MM/dd/yyyy - HH:mm:ss")).toStdString();
}

ServerLog::ServerLog(const std::filesystem::path& folder, const Clock& clock) : folder_(folder), clock_(clock) {}

bool ServerLog::OpenDebugLog(std::string* error)
{
    debug_.close();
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
    debug_.close();
}

void ServerLog::WriteLog(const std::string& text)
{
    if (!debug_.isOpen()) {
        return;
    }
    const std::string line = LogStamp(clock_.Now()) + " : " + text + "\r\n";
    debug_.write(line.data(), static_cast<qint64>(line.size()));
    // Written through at once, so that the log is complete when the program ends abruptly.
    debug_.flush();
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
