// Editing the installed theaters and their bullseyes: the operations behind the theater and bullseye
// lists and their details dialogs, free of any window.
#pragma once

#include "common/Result.h"
#include "display/base/SettingsRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- Bullseyes of one theater ----

// Appends a bullseye, makes it the current one and returns its number.
std::int16_t AddBullseye(TheaterRecord& theater, BullseyeRecord bullseye);

// A bullseye from the texts of the details dialog: numbers as ParseNumber reads them ("," or "." as
// decimal separator, 0 for text without a number).
BullseyeRecord BullseyeFromTexts(std::string name, std::string xText, std::string yText);

enum class ListDeleteCheck {
    Allowed,
    IsCurrent,   // the current element cannot be deleted
    NoSelection, // the selection names no element
};
ListDeleteCheck CheckBullseyeDelete(const TheaterRecord& theater, std::int32_t selected);
// Deletes bullseye selected (checked Allowed): the current bullseye keeps its record, and selected moves
// to the new last bullseye when it was the last one.
void DeleteBullseye(TheaterRecord& theater, std::int32_t& selected);

// ---- Theaters ----

// The file names of a new theater. Name is the base of its four data files.
struct NewTheaterNames {
    std::string Name;
    std::string IniFile;
    std::string Picture;
};

// A name typed by the user as a safe base for file names: the characters a file name cannot hold, control
// characters and trailing dots and blanks removed, a device name (CON, NUL, COM1, ...) given a trailing
// "_", long names cut; "New" when nothing usable is left.
std::string SafeTheaterBaseName(std::string_view typed);

// The names of a new theater: the safe base, then the base followed by "(1)", "(2)", ..., the first for
// which none of the six files (".ini", ".gif", "_Areas.dat", "_Elevation.dat", "_ViewShort.dat",
// "_Frequencies.dat") exists in "Theaters/" or is named by an installed theater, without regard to case.
NewTheaterNames UniqueTheaterNames(const std::filesystem::path& appPath, const SettingsRecord& settings,
                                   std::string_view typed);

// What the theater details dialog stores.
struct TheaterDetailsInput {
    std::string Name;
    std::string SizeText;
    std::string LatText;
    std::string LonText;
    std::string BullXText; // a new theater's first bullseye
    std::string BullYText;
};

// Display name, size and origin of an existing theater from the dialog's texts.
void ApplyTheaterDetails(TheaterRecord& theater, const TheaterDetailsInput& input);
// A new theater: its names, the details and one bullseye "Default", which is current.
TheaterRecord NewTheaterRecord(const NewTheaterNames& names, const TheaterDetailsInput& input);

ListDeleteCheck CheckTheaterDelete(const SettingsRecord& settings, std::int32_t selected);

struct TheaterDeleteOutcome {
    std::vector<std::filesystem::path> Deleted; // files removed
    std::vector<std::filesystem::path> Kept;    // files another theater still names
    std::string Error;                          // empty when everything went well
};

// Deletes theater selected (checked Allowed): it leaves Maps (CurrentMap keeps naming the same theater,
// selected moves to the new last theater when it was the last), the settings are saved at once through
// save, and then its files are removed from "Theaters/": its settings file, its picture and its four data
// files, except those that another theater names. When the save fails the theater is put back and no
// file is touched.
TheaterDeleteOutcome DeleteTheater(const std::filesystem::path& appPath, SettingsRecord& settings,
                                   std::int32_t& selected, const std::function<Status()>& save);

// ---- Files from outside ----

// The origin of a theater read from the header of a simulator "theater.map" file: the 32-bit floats at
// offsets 1108 (latitude) and 1104 (longitude) of its first 1112 bytes.
struct MapFileOrigin {
    double Lat = 0;
    double Lon = 0;
};
inline constexpr std::size_t MapFileHeaderSize = 1112;
Result<MapFileOrigin> ReadMapFileOrigin(const std::filesystem::path& file);

// The bullseye stored in a campaign, tactical engagement or training file, named after the file (its name
// with extension). A file whose campaign header the library cannot read gives an error.
Result<BullseyeRecord> BullseyeFromCampaign(const std::filesystem::path& file);
