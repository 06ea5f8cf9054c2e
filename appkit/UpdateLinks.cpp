/*
 * Parses the link file into key and value pairs, and reads, writes and flips the auto-update
 * setting in the INI file. ReadUpdateLinks makes one pass over the bytes, which stay Windows-1252.
 * FlipAutoUpdate joins the other functions: it writes first, then brings the caller's flag in line
 * with the file, and starts the updater only after a saved switch to on. From the returned Status,
 * AutoUpdateNotSavedText words a flip that failed.
 */
#include "appkit/UpdateLinks.h"

#include "appkit/ProgramLauncher.h"
#include "appkit/TextConvert.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/TextUtil.h"

#include <QString>
#include <QStringList>

namespace {

// "update.txt" is a handful of lines; anything far larger is not that file.
constexpr std::uintmax_t MaxUpdateFileBytes = 1024 * 1024;

} // namespace

#ifdef _WIN32
const char* const UpdaterProgramName = "pellwick.exe";
#else
const char* const UpdaterProgramName = "pellwick";
#endif

// The loop runs on past a match, so a later duplicate replaces an earlier one. The comparison is
// exact and the stored keys are upper case: "docs" finds nothing. An absent key and an empty value
// look the same to the caller.
std::string UpdateLinks::Value(const std::string& key) const
{
    std::string found;
    for (const auto& [k, v] : Values) {
        if (k == key) {
            found = v;
        }
    }
    return found;
}

Result<UpdateLinks> ReadUpdateLinks(const std::filesystem::path& path)
{
    auto bytes = ReadWholeFile(path, MaxUpdateFileBytes);
    if (!bytes) {
        return Result<UpdateLinks>::Fail(bytes.Error());
    }
    UpdateLinks links;
    const std::string& text = bytes.Value();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + pos, end - pos);
        pos = end;
        // Here pos stands on the line end or at the end of the text. CR LF is taken as one end: in
        // "A=1\r\nB=2" the line stops at 3 and the next starts at 5.
        if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            pos += 2;
        } else if (pos < text.size()) {
            pos += 1;
        }
        if (TrimBlanks(line).empty()) {
            continue;
        }
        const KeyEqualsValue kv = SplitAtEquals(line);
        if (!kv.HasEquals) {
            continue;
        }
        const std::string key = Cp1252Upper(kv.Key);
        if (key == "DOCS") {
            links.DocsUrl = kv.Value;
        } else if (key == "MAIL") {
            links.MailAddress = kv.Value;
        }
        // DOCS and MAIL are stored here as well, so Value("DOCS") gives the same last value as
        // DocsUrl.
        links.Values.emplace_back(key, kv.Value);
    }
    return links;
}

bool ReadAutoUpdate(const std::filesystem::path& commonIni)
{
    std::string key = "AUTOUPDATE";
    return ReadIniValue("GENERAL", key, commonIni, "1") == "1";
}

Status WriteAutoUpdate(const std::filesystem::path& commonIni, bool on)
{
    return WriteIniValue("GENERAL", "AUTOUPDATE", on ? "1" : "0", commonIni);
}

bool UpdaterLaunch(ProgramLauncher& launcher, const std::filesystem::path& programFolder)
{
    const QString folder = QString::fromStdString(programFolder.string());
    const QString program = QString::fromStdString((programFolder / UpdaterProgramName).string());
    return launcher.StartDetached(program, QStringList{QStringLiteral("-s")}, folder);
}

Status FlipAutoUpdate(bool& autoUpdate, const std::filesystem::path& programFolder, ProgramLauncher& launcher)
{
    // The setting follows the file: a value the file did not take is not in force either, and the file may hold
    // another value than this program last saw (another program of the folder saved it meanwhile): the setting is
    // what the file holds, as the next start reads it.
    const std::filesystem::path commonIni = programFolder / "common.ini";
    const Status saved = WriteAutoUpdate(commonIni, !autoUpdate);
    if (!saved) {
        // With the flag off and a save that fails while the file already holds "1", the flag turns
        // on here, yet the early return starts no updater.
        autoUpdate = ReadAutoUpdate(commonIni);
        return saved;
    }
    autoUpdate = !autoUpdate;
    if (autoUpdate) {
        UpdaterLaunch(launcher, programFolder);
    }
    return saved;
}

// Here was is the flag before FlipAutoUpdate and on is the flag after it. Off and off gives "It
// stays off."; off and on gives "It is on", as the file holds it.
QString AutoUpdateNotSavedText(const Status& saved, bool was, bool on)
{
    QString why = ToQString(saved.Error());
    if (!why.endsWith(QLatin1Char('.'))) {
        why += QLatin1Char('.');
    }
    const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral("\"Auto Check for Update\" could not be saved in \"common.ini\".\n") + why +
           (was == on ? QStringLiteral("\nIt stays ") + state + QLatin1Char('.')
                      : QStringLiteral("\nIt is ") + state + QStringLiteral(", as \"common.ini\" holds it."));
}
