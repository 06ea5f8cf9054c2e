// What the programs share in their folder: "update.txt" (KEY=VALUE lines), "common.ini" [GENERAL]
// AUTOUPDATE, and the start of the updater.
#pragma once

#include "common/Result.h"

#include <QString>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class ProgramLauncher;

// The values of "update.txt", Windows-1252 text as in the file.
struct UpdateLinks {
    std::string DocsUrl;     // DOCS
    std::string MailAddress; // MAIL
    // Every KEY=VALUE line in file order: the key trimmed of blanks and upper-cased, the value as read.
    std::vector<std::pair<std::string, std::string>> Values;
    // The last value of Key (upper case), or empty.
    std::string Value(const std::string& key) const;
};

// Reads "update.txt". Lines end at CR LF, LF or CR. A line that is blank is skipped; otherwise it is
// split at "=": with at least two parts, the first part (trimmed of blanks, upper-cased) is the key and
// the second part, untrimmed and up to the next "=", is the value. Lines without "=" are ignored; a key
// may repeat and the last one wins. A missing or unreadable file is an error (the caller decides: the
// display program ends, the server runs on without links).
Result<UpdateLinks> ReadUpdateLinks(const std::filesystem::path& path);

// "common.ini" [GENERAL] AUTOUPDATE: on when the value is "1"; a missing file, section or value counts
// as "1".
bool ReadAutoUpdate(const std::filesystem::path& commonIni);
// Writes AUTOUPDATE "1" or "0", keeping everything else of the file.
Status WriteAutoUpdate(const std::filesystem::path& commonIni, bool on);

// The updater's file name in the program folder.
extern const char* const UpdaterProgramName;
// Starts the updater of the program folder with the argument "-s", working folder = the program folder.
// Callers start it when auto-update is on and do not report a failed start.
bool UpdaterLaunch(ProgramLauncher& launcher, const std::filesystem::path& programFolder);

// "Auto Check for Update" of a program's Help menu: writes the flipped setting to the program folder's
// "common.ini"; once the file has taken it, autoUpdate flips and the updater starts when it is now on. A save that
// fails (or that the folder's save gate refuses) writes nothing and is returned: a value the file did not take is
// not in force, and autoUpdate becomes what the file holds (another program may have saved it meanwhile), as the
// next start reads it; no updater starts.
Status FlipAutoUpdate(bool& autoUpdate, const std::filesystem::path& programFolder, ProgramLauncher& launcher);
// The text of the box that tells a flip that "common.ini" did not take: that the setting could not be saved there,
// why, and what is in force now as the file holds it: on or off, as it was before the flip (was) or not.
QString AutoUpdateNotSavedText(const Status& saved, bool was, bool on);
