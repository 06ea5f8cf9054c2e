/*
 * Adds, checks and deletes bullseyes and theaters in the settings, and reads a map's origin or a
 * campaign's bullseye from files. List positions count from 1, and a delete keeps both the current
 * index and the caller's selection on valid entries. A new theater first gets a file name base
 * that neither the folder nor the settings use, and then a record built from it. Deleting a
 * theater changes the list, saves it, and only then removes files, so a failed save can still be
 * undone. File names are compared in lower case throughout.
 */
#include "display/theaters/TheaterEditing.h"

#include "common/ByteReader.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "display/base/TheaterFiles.h"
#include "display/theaters/LibraryPath.h"
#include "simdata/molvy.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <span>
#include <system_error>

namespace {

// The first two suffixes must stay in front: AddNamesOf skips them, since a record stores its ini
// and picture names itself. UniqueTheaterNames tests all of them.
constexpr std::array<std::string_view, 6> TheaterFileSuffixes = {
    ".ini", ".gif", "_Areas.dat", "_Elevation.dat", "_ViewShort.dat", "_Frequencies.dat",
};

// Leaves room for the longest suffix and a number in brackets within the usual 255-character limit.
constexpr std::size_t MaxBaseNameLength = 200;

bool IsDeviceName(std::string_view base)
{
    // Windows reserves a device name whatever extension follows, so only the part before the first
    // dot counts: "con.map" is tested as "CON".
    const std::string stem = Cp1252Upper(base.substr(0, base.find('.')));
    static const std::set<std::string> devices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                  "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                  "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return devices.count(Trim(stem)) != 0;
}

// The lower-case names of every file a theater uses.
void AddNamesOf(const TheaterRecord& theater, std::set<std::string>& names)
{
    names.insert(Cp1252Lower(theater.IniFile));
    names.insert(Cp1252Lower(theater.Picture));
    for (std::string_view suffix : std::span(TheaterFileSuffixes).subspan<2>()) {
        names.insert(Cp1252Lower(theater.Name + std::string(suffix)));
    }
}

std::set<std::string> FilesInFolder(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing; the names gathered up to
    // then are returned, possibly none. Subfolders are included, as they block a file name just as
    // well.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(Cp1252Lower(FromFsPath(it->path().filename())));
    }
    return names;
}

} // namespace

std::int16_t AddBullseye(TheaterRecord& theater, BullseyeRecord bullseye)
{
    // Add gives the 1-based position of the new entry, which becomes the current bullseye at once.
    theater.CurrentBull = static_cast<std::int16_t>(theater.Bullseyes.Add(std::move(bullseye)));
    return theater.CurrentBull;
}

BullseyeRecord BullseyeFromTexts(std::string name, std::string xText, std::string yText)
{
    BullseyeRecord bullseye;
    bullseye.Name = std::move(name);
    bullseye.X = ParseNumber(xText);
    bullseye.Y = ParseNumber(yText);
    return bullseye;
}

ListDeleteCheck CheckBullseyeDelete(const TheaterRecord& theater, std::int32_t selected)
{
    if (selected < 1 || static_cast<std::size_t>(selected) > theater.Bullseyes.Count()) {
        return ListDeleteCheck::NoSelection;
    }
    return selected == theater.CurrentBull ? ListDeleteCheck::IsCurrent : ListDeleteCheck::Allowed;
}

void DeleteBullseye(TheaterRecord& theater, std::int32_t& selected)
{
    if (CheckBullseyeDelete(theater, selected) != ListDeleteCheck::Allowed) {
        return;
    }
    // Entries behind the removed one move up by one. With bullseye 3 current and 1 deleted, the
    // current one is then found at 2.
    if (theater.CurrentBull > selected) {
        --theater.CurrentBull;
    }
    theater.Bullseyes.RemoveAt(static_cast<std::size_t>(selected));
    // The selection stays in place and so names the entry that moved up. Only after deleting the
    // last entry does it step back, for example from 4 to 3.
    if (static_cast<std::size_t>(selected) > theater.Bullseyes.Count()) {
        selected = static_cast<std::int32_t>(theater.Bullseyes.Count());
    }
}

std::string SafeTheaterBaseName(std::string_view typed)
{
    std::string base;
    for (char c : SanitizeFileName(typed)) {
        // Control characters are dropped. Without the cast, letters above 127 would be negative
        // where char is signed and would be dropped as well.
        if (static_cast<unsigned char>(c) >= 32) {
            base += c;
        }
    }
    if (base.size() > MaxBaseNameLength) {
        base.resize(MaxBaseNameLength);
    }
    // Windows drops trailing dots and blanks from file names, so two theaters could meet in one file.
    while (!base.empty() && (base.back() == '.' || base.back() == ' ')) {
        base.pop_back();
    }
    // Tested after the trimming, because a name made only of dots and blanks is empty by now.
    if (!IsPlainName(base) || base.empty()) {
        return "New";
    }
    if (IsDeviceName(base)) {
        base += '_';
    }
    return base;
}

NewTheaterNames UniqueTheaterNames(const std::filesystem::path& appPath, const SettingsRecord& settings,
                                   std::string_view typed)
{
    // Names count as taken from the folder and from the settings, so a listed theater keeps its
    // names even while some of its files do not exist.
    std::set<std::string> taken = FilesInFolder(TheaterFiles::Folder(appPath));
    for (const TheaterRecord& theater : settings.Maps) {
        AddNamesOf(theater, taken);
    }
    const std::string base = SafeTheaterBaseName(typed);
    std::string candidate = base;
    for (int k = 1;; ++k) {
        // A candidate is free only if none of its six files is taken. A leftover "Alps_Areas.dat"
        // is enough to turn "Alps" into "Alps(1)".
        const bool free = std::none_of(TheaterFileSuffixes.begin(), TheaterFileSuffixes.end(), [&](std::string_view s) {
            return taken.count(Cp1252Lower(candidate + std::string(s))) != 0;
        });
        if (free) {
            break;
        }
        // The number goes onto base, not onto the last candidate, which gives "Alps(2)" and not
        // "Alps(1)(2)". The loop ends because the set of taken names is finite.
        candidate = base + "(" + std::to_string(k) + ")";
    }
    return {candidate, candidate + ".ini", candidate + ".gif"};
}

void ApplyTheaterDetails(TheaterRecord& theater, const TheaterDetailsInput& input)
{
    // The numbers are parsed from copies, so the input's own texts stay as they came.
    std::string size = input.SizeText;
    std::string lat = input.LatText;
    std::string lon = input.LonText;
    theater.DisplayName = input.Name;
    theater.Size = ParseNumber(size);
    theater.Lat0 = ParseNumber(lat);
    theater.Lon0 = ParseNumber(lon);
}

TheaterRecord NewTheaterRecord(const NewTheaterNames& names, const TheaterDetailsInput& input)
{
    TheaterRecord theater;
    // The record gets its bullseye first, so it has a valid current one from the start.
    AddBullseye(theater, BullseyeFromTexts("Default", input.BullXText, input.BullYText));
    // Name is the base for the file names, while ApplyTheaterDetails puts the text as typed into
    // DisplayName. Later edits of the details therefore leave the file names alone.
    theater.Name = names.Name;
    theater.IniFile = names.IniFile;
    theater.Picture = names.Picture;
    ApplyTheaterDetails(theater, input);
    return theater;
}

ListDeleteCheck CheckTheaterDelete(const SettingsRecord& settings, std::int32_t selected)
{
    if (selected < 1 || static_cast<std::size_t>(selected) > settings.Maps.Count()) {
        return ListDeleteCheck::NoSelection;
    }
    return selected == settings.CurrentMap ? ListDeleteCheck::IsCurrent : ListDeleteCheck::Allowed;
}

TheaterDeleteOutcome DeleteTheater(const std::filesystem::path& appPath, SettingsRecord& settings,
                                   std::int32_t& selected, const std::function<Status()>& save)
{
    TheaterDeleteOutcome outcome;
    if (CheckTheaterDelete(settings, selected) != ListDeleteCheck::Allowed) {
        return outcome;
    }
    const std::size_t index = static_cast<std::size_t>(selected);
    // A copy is needed because RemoveAt takes the record out of the list, and both the undo and
    // the file search below still use it.
    const TheaterRecord removed = settings.Maps[index];
    const std::int16_t oldCurrent = settings.CurrentMap;
    const std::int32_t oldSelected = selected;

    if (settings.CurrentMap > selected) {
        --settings.CurrentMap;
    }
    settings.Maps.RemoveAt(index);
    if (static_cast<std::size_t>(selected) > settings.Maps.Count()) {
        selected = static_cast<std::int32_t>(settings.Maps.Count());
    }
    // save takes no arguments, so the settings must already be in their new state when it is
    // called.
    if (Status saved = save(); !saved) {
        // Put the list back as it was, so that the list on disk, in memory and the files still agree.
        OneBasedList<TheaterRecord> restored;
        for (std::size_t i = 1; i <= settings.Maps.Count() + 1; ++i) {
            // With A, B, C, D and B removed, Maps holds A, C, D. Positions 1 to 4 are then filled
            // from Maps[1], removed, Maps[2] and Maps[3].
            restored.Add(i == index ? removed : settings.Maps[i < index ? i : i - 1]);
        }
        settings.Maps = std::move(restored);
        settings.CurrentMap = oldCurrent;
        selected = oldSelected;
        outcome.Error = saved.Error();
        return outcome;
    }

    // Collected after the removal, so it holds only the names that the remaining theaters use. A
    // picture shared with one of them is kept.
    std::set<std::string> stillNamed;
    for (const TheaterRecord& other : settings.Maps) {
        AddNamesOf(other, stillNamed);
    }
    // File names are compared as the theaters' home platform does, without regard to letter case: a
    // theater's name stands for the file of the folder that differs from it only in case.
    const TheaterFiles files(appPath, removed);
    std::set<std::string> wanted;
    for (const auto& path : {files.IniPath(), files.PicturePath(), files.AreasPath(), files.ElevationPath(),
                             files.ViewShortPath(), files.FrequenciesPath()}) {
        if (path) { // not a plain name inside "Theaters/": never touched
            wanted.insert(Cp1252Lower(FromFsPath(path->filename())));
        }
    }
    // The paths are gathered before anything is deleted, because it is unspecified whether a
    // running directory iterator notices such changes.
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(TheaterFiles::Folder(appPath), ec), end; !ec && it != end;
         it.increment(ec)) {
        // A separate error code keeps one entry whose type cannot be read from ending the whole
        // search.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && wanted.count(Cp1252Lower(FromFsPath(it->path().filename()))) != 0) {
            found.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting gives the outcome's lists and messages a fixed
    // order.
    std::sort(found.begin(), found.end());
    for (const std::filesystem::path& path : found) {
        if (stillNamed.count(Cp1252Lower(FromFsPath(path.filename()))) != 0) {
            outcome.Kept.push_back(path);
            continue;
        }
        // A failed delete does not stop the loop or bring the theater back, since the saved list
        // no longer holds it. The messages are gathered, one to a line.
        if (const Status deleted = RemoveFile(path); deleted) {
            outcome.Deleted.push_back(path);
        } else {
            // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
            // falsely (-Wrestrict) about a one-character literal copied into a string.
            if (!outcome.Error.empty()) {
                outcome.Error += '\n';
            }
            outcome.Error += "The file " + FromFsPath(path.filename()) + " cannot be deleted: " + deleted.Error();
        }
    }
    return outcome;
}

Result<MapFileOrigin> ReadMapFileOrigin(const std::filesystem::path& file)
{
    const std::string shown = FromFsPath(file.filename());
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Result<MapFileOrigin>::Fail("The file " + shown + " cannot be opened.");
    }
    std::string header(MapFileHeaderSize, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    // read fills less than the buffer at the end of a short file, so the count is compared before
    // any field is taken from the zero-filled rest.
    if (static_cast<std::size_t>(in.gcount()) != MapFileHeaderSize) {
        return Result<MapFileOrigin>::Fail("The file " + shown + " is too short for a theater map header.");
    }
    ByteReader reader(header);
    // Longitude comes first, at byte 1104, and latitude follows at 1108; swapping the two reads
    // would swap the coordinates.
    reader.Seek(1104);
    MapFileOrigin origin;
    origin.Lon = reader.F32();
    origin.Lat = reader.F32();
    return origin;
}

Result<BullseyeRecord> BullseyeFromCampaign(const std::filesystem::path& file)
{
    const std::string shown = FromFsPath(file.filename());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Result<BullseyeRecord>::Fail("The file " + shown + " cannot be opened.");
    }
    const std::string path = LibraryPath(file);
    // Both start at 0, so a call that writes nothing ends in the 0, 0 case below.
    std::int16_t x = 0;
    std::int16_t y = 0;
    GetBullseyeFromTac(path.c_str(), &x, &y);
    // A bullseye at 0, 0 may also be real, so the position alone does not decide. The names are
    // fetched only in this case, and one non-blank name is enough to accept the file.
    if (x == 0 && y == 0) {
        // The library gives 0, 0 and empty names for a file without a readable campaign header; a real
        // campaign names its teams.
        std::array<std::array<char, 20>, 8> teams{};
        std::array<std::array<char, 40>, 4> names{};
        GetTacCountryNames(path.c_str(), teams[0].data(), teams[1].data(), teams[2].data(), teams[3].data(),
                           teams[4].data(), teams[5].data(), teams[6].data(), teams[7].data(), names[0].data(),
                           names[1].data(), names[2].data(), names[3].data());
        const auto blank = [](const auto& field) {
            return std::all_of(field.begin(), field.end(), [](char c) { return c == 0; });
        };
        if (std::all_of(teams.begin(), teams.end(), blank) && std::all_of(names.begin(), names.end(), blank)) {
            return Result<BullseyeRecord>::Fail("The file " + shown + " holds no campaign data that can be read.");
        }
    }
    BullseyeRecord bullseye;
    // The bullseye takes the campaign's file name, extension included, as its name.
    bullseye.Name = shown;
    bullseye.X = x;
    bullseye.Y = y;
    return bullseye;
}
