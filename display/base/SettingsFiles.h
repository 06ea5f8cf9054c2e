// "Kestrav.ini" and the theater ini files: every key, its default, its reading rule and its written form.
#pragma once

#include "common/Result.h"
#include "display/base/SettingsRecord.h"

#include <filesystem>
#include <string>

inline constexpr const char* MainSettingsFileName = "Kestrav.ini";

struct SettingsLoad {
    enum class Outcome {
        Loaded,
        NoTheaters, // [MAPS] TOTALMAPS below 1
        Failed,     // a value that does not fit its field, an unreadable file
    };
    Outcome What = Outcome::Loaded;
    DisplaySettings Values;
    std::string Detail; // what failed, for the log
};

// Reads "Kestrav.ini" of the program folder and every theater's ini file. A missing main file gives
// every default (and so no theaters); a missing theater file gives an empty theater record.
SettingsLoad LoadSettings(const std::filesystem::path& appPath);

// The bytes of "Kestrav.ini" and of one theater's ini file as SaveSettings writes them.
std::string BuildMainSettingsFile(const DisplaySettings& values);
std::string BuildTheaterSettingsFile(const TheaterRecord& theater);

// Writes the main file and every theater's file, each built in memory and replaced atomically. A file
// that cannot be written keeps its old content; the others are still written. The Status names every
// file that failed.
Status SaveSettings(const std::filesystem::path& appPath, const DisplaySettings& values);

// Writes [CONNLIST] NUM and the [CONNLIST<i>] NAME and IP keys into the existing "Kestrav.ini", keeping
// the rest of the file (sections of entries beyond NUM stay until the next SaveSettings).
Status SaveConnectionList(const std::filesystem::path& appPath, const OneBasedList<PhonebookEntry>& phonebook);
