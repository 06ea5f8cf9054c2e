#include "updater/core/UpdateLog.h"

#include "appkit/Clock.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

std::string UpdateLogStamp(const QDateTime& now)
{
    std::string stamp = now.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString();
    std::replace(stamp.begin(), stamp.end(), ',', '.');
    return stamp;
}

Status UpdateLog::Open(const std::string& applicationName, const ProductVersion& installed)
{
    Close();
    problem_.clear();
#ifdef _WIN32
    out_ = _wfopen(file_.c_str(), L"ab");
#else
    out_ = std::fopen(file_.c_str(), "ab");
#endif
    if (out_ == nullptr) {
        return Status::Fail(std::strerror(errno));
    }
    Line("");
    Line("");
    Line("Update Started at " + UpdateLogStamp(clock_.Now()));
    Line("Upgrading " + applicationName + " from v" + VersionText(installed));
    if (!problem_.empty()) {
        const std::string why = problem_;
        Close();
        return Status::Fail(why);
    }
    return {};
}

void UpdateLog::Write(const std::string& text)
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    Line('<' + UpdateLogStamp(clock_.Now()) + "> " + text);
}

void UpdateLog::Close()
{
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
}

void UpdateLog::Line(const std::string& text)
{
    if (out_ == nullptr) {
        return;
    }
    // The lines carry what the package and the site sent: shown as text, each one line.
    const std::string line = PrintableText(text, MaxShownLineChars) + "\r\n";
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0;
    if (!written && problem_.empty()) {
        problem_ = errno != 0 ? std::strerror(errno) : "the file could not be written";
    }
}
