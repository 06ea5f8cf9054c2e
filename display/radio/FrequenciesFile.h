// The per-theater frequencies file ("Theaters/" + theater name + "_Frequencies.dat"): the theater's
// channels, team frequencies, folders, airfields and team names as ini text, rewritten whole on every save
// in one fixed order, so that saving unchanged data gives the same bytes.
#pragma once

#include "common/AtomicFile.h"
#include "common/IniDocument.h"
#include "common/Result.h"
#include "display/radio/RadioData.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The counts a file may give; a larger count is taken as this many (the file is anyone's to edit, and a
// count makes that many records even where the file holds none of their keys).
inline constexpr std::size_t MaxFreqFolders = 1000;
inline constexpr std::size_t MaxFolderEntries = 1000;
inline constexpr std::size_t MaxFreqEntriesTotal = 20000;
inline constexpr std::size_t MaxAirfields = 2000;

// The data of a file's document. Missing or empty keys give the defaults: "000000" for channels, team
// frequencies and folder values, "Team #" and the number for team names, empty texts, 0 and false
// otherwise. A count below 0 is 0; a team index outside 0..255 is 0. Only "1" reads as true.
RadioData ReadFrequencies(const IniIndex& doc);
// The same from the bytes of a file.
RadioData ParseFrequenciesFile(std::string_view bytes);

// data as the file gives it back once written: numbers rounded to the file's five decimals, texts as the
// reader takes them. What an import puts in memory is so the same before and after a restart.
RadioData AsFileHolds(const RadioData& data);

// Buffer = buffer & line & CR LF.
void AppendLine(std::string& buffer, std::string_view line);
// The whole file text of data, in the file's fixed order, ending with an empty line.
std::string FrequenciesFileText(const RadioData& data);

// What a file's document holds that the file's layout does not allow, given the data read from it: a line
// or byte that is no part of an ini file, a section or key that the writer writes for that data but the
// file lacks (a count announcing more folders, entries or airfields than the file holds, a file cut
// short), a count the reader does not take whole; empty when it reads cleanly.
std::string FrequenciesFault(const IniDocument& doc, const IniIndex& index, const RadioData& data);

struct FrequenciesRead {
    RadioData Data;
    std::string Fault; // FrequenciesFault of a file that exists; empty when it reads cleanly
};

// The data of the file at path; a missing file gives the defaults (no folders, no airfields). A file that
// exists but cannot be read is an error.
Result<FrequenciesRead> ReadFrequenciesFile(const std::filesystem::path& path);
// The data alone.
Result<RadioData> LoadFrequenciesFile(const std::filesystem::path& path);
// Replaces the file at path with the text of data atomically; on failure the old file stays.
Status SaveFrequenciesFile(const std::filesystem::path& path, const RadioData& data,
                           FileWriter& writer = ActiveFileWriter());
