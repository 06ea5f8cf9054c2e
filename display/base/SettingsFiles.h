// "Kestrav.ini" and the theater ini files: every key, its default, its reading rule and its written form.
#pragma once

#include "common/Result.h"
#include "display/base/FileFaults.h"
#include "display/base/SettingsRecord.h"

#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* MainSettingsFileName = "Kestrav.ini";

struct SettingsLoad {
    enum class Outcome {
        Loaded,
        NoTheaters, // [MAPS] TOTALMAPS below 1
        Failed,     // a value that does not fit its field, an unreadable file
    };
    Outcome What = Outcome::Loaded;
    DisplaySettings Values;
    std::string Detail; // what failed, naming the file, for the user
    // Files that were read as far as they go but do not read cleanly (for Loaded only): a section or key
    // that their writer always writes is missing, a line is neither a section nor a key, a NUL byte.
    std::vector<FileFault> Damaged;
};

// Reads "Kestrav.ini" of the program folder and every theater's ini file. A missing main file gives
// every default (and so no theaters); a missing theater file gives an empty theater record. A main file
// whose lines are not those of an ini file fails rather than giving no theaters.
SettingsLoad LoadSettings(const std::filesystem::path& appPath);

// The bytes of "Kestrav.ini" and of one theater's ini file as SaveSettings writes them.
std::string BuildMainSettingsFile(const DisplaySettings& values);
std::string BuildTheaterSettingsFile(const TheaterRecord& theater);

// Writes the main file and every theater's file, each built in memory and replaced atomically. A file
// that cannot be written keeps its old content; the others are still written. The Status names every
// file that failed. The files in keep (damaged files that could not be copied aside) are not written.
Status SaveSettings(const std::filesystem::path& appPath, const DisplaySettings& values,
                    const std::vector<std::filesystem::path>& keep = {});

// Writes [CONNLIST] NUM and the [CONNLIST<i>] NAME and IP keys into the existing "Kestrav.ini", keeping
// the rest of the file (sections of entries beyond NUM stay until the next SaveSettings). Nothing is
// written when "Kestrav.ini" is among the files in keep.
Status SaveConnectionList(const std::filesystem::path& appPath, const OneBasedList<PhonebookEntry>& phonebook,
                          const std::vector<std::filesystem::path>& keep = {});

// Removes the temporary files that the display's saves leave when a kill cuts them off: those of
// "Kestrav.ini" in the program folder and every one in "Theaters/", the display's own folder. Other
// programs of the family save into the program folder too, so their files there are let be. Returns how
// many were removed. Only for a display that is alone on its program folder.
int RemoveDisplaySaveLeftovers(const std::filesystem::path& appPath);
