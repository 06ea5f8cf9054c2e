// The operations of the setup list window on the server's setups: add, enable, import, export, delete and
// store an edited setup. Each keeps the list, the setup files in the setup folder and the settings file in
// step: a change that cannot be written leaves the list, the files and the settings file as they were.
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"
#include "server/validation/SetupInfo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The simulator codes of setups.
inline constexpr std::int32_t SetupFreeFalcon = 2;
inline constexpr std::int32_t SetupBms = 4;

// The file name stem a setup name is stored under: the name without the characters a file name cannot
// hold (the double quote, | > < ? * : \ / and control characters) and without blanks at either end, cut to
// 64 characters; a stem that begins with a dot (a hidden file) or is a device name of Windows (CON, NUL,
// COM1 ... before the first dot) gets a "_" in front; "New" when nothing is left. The settings file reads
// a file name back without the blanks around it, so a stem never has any there.
std::string SetupFileStem(std::string_view name);

// A typed setup name as it is kept: without blanks at either end.
std::string TypedSetupName(std::string_view typed);

// Empty when a typed setup name (TypedSetupName of it) can be stored, else the message that says why not.
std::string TypedSetupNameProblem(std::string_view typed);

// What an import did.
struct ImportReport {
    std::size_t Index = 0;         // the new setup's number
    std::size_t DroppedChecks = 0; // CHKSUM lines whose path would leave the simulator's folder
};

class SetupCatalog {
public:
    // setups: the server's list; store: the setup folder; saveSettings writes the settings file with the
    // list as it is at the call.
    SetupCatalog(OneBasedList<SetupInfo>& setups, std::filesystem::path store, std::function<Status()> saveSettings);

    const OneBasedList<SetupInfo>& Setups() const { return setups_; }
    const std::filesystem::path& Store() const { return store_; }

    // "New Setup " and a number of at least two digits, the first whose file is not in the setup folder.
    std::string ProposeName() const;
    // Whether the file a typed name would be stored in (its SetupFileStem and ".stp") is in the setup folder.
    bool NameTaken(std::string_view typed) const;

    // Appends a setup of the typed name (TypedSetupName of it, which TypedSetupNameProblem accepts) for the
    // simulator code, stored in its SetupFileStem and ".stp": its one line is the CURSET line; the file is
    // written first, then the setup is disabled and the settings file written. Fails, changing nothing,
    // when the name is refused or a file cannot be written.
    Status Add(const std::string& typed, std::int32_t curSet);
    // Sets the enabled flag of setup index and writes the settings file; on failure the flag goes back.
    Status SetEnabled(std::size_t index, bool enabled);
    // Reads a setup file from anywhere and appends it, enabled, stored under a safe file name of its own
    // (the name's stem and ".stp", then "(1)", "(2)" ... before ".stp" while that name is taken). CHKSUM
    // lines whose path would leave the simulator's folder are left out. Nothing is appended when the
    // file cannot be read or a file cannot be written.
    Result<ImportReport> Import(const std::filesystem::path& file);
    // Writes setup index as a setup file anywhere.
    Status Export(std::size_t index, const std::filesystem::path& file) const;
    // Removes setup index: the settings file is written without it, then its file is deleted; the later
    // setups move one number down.
    Status Delete(std::size_t index);
    // Stores new name and lines for setup index (its file name and enabled flag stay): its file is
    // replaced first, and the list takes them only when that worked.
    Status Replace(std::size_t index, const std::string& name, OneBasedList<SetupLine> lines);

private:
    std::filesystem::path FileOf(std::string_view fileName) const;
    // Whether a setup file of this name is in the folder or named by a setup of the list.
    bool FileNameTaken(const std::string& fileName) const;

    OneBasedList<SetupInfo>& setups_;
    std::filesystem::path store_;
    std::function<Status()> saveSettings_;
};
