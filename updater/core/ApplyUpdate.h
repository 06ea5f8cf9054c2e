// Applying an update package: unpack and verify it, read its command list "update.lst", check the
// package version, verify every file it copies, run the commands, and write down for the outside loader
// ("Loader.lst") what could not be replaced or deleted. Every step goes to "Update.log".
//
// "update.lst": one command a line, fields separated by "*", the command word first (any case):
//   COPY*name*MD5   VERSION*major.minor.revision   MSG*text   MSGYN*text   README*name   DELETE*name
//   ADDTOINI*file+section+key+value   HKLM_SZ|HKCU_SZ*key path+value name+text
//   HKLM_DW|HKCU_DW*key path+value name+number
// "Loader.lst": one line per pending operation, CR LF after each: "$name" (the new version waits as
// "$name" beside name) or "%name" (name is to be deleted).
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"
#include "updater/core/UpdaterConfig.h"
#include "updater/core/UpdaterError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Clock;
class Prompter;
class RegistryStore;

// One command of the list.
struct UpdateListEntry {
    std::string Command; // upper-cased and trimmed
    std::string Param1;  // COPY: the file name
    std::string Param2;  // COPY: its MD5 digest
    std::string Param3;  // every other command: its parameter text
    bool operator==(const UpdateListEntry&) const = default;
};

// The name of the outside loader in the program folder, and of its list.
extern const char* const LoaderProgramName;
inline constexpr const char* LoaderListName = "Loader.lst";
// The line that closes an update stopped before it changed anything, in "Update.log" and the window.
inline constexpr const char* NothingChangedLine = "Update is canceled. Nothing was changed.";
// How the line of an apply stopped by a quit begins, in "Update.log" and the window; it goes on with where
// the apply stood.
inline constexpr const char* InterruptedLine = "The update was interrupted: the updater was asked to end";

// What the apply step needs of the program.
struct ApplyContext {
    std::filesystem::path UpdaterPath;    // the program folder
    std::filesystem::path UpdateTempPath; // the work folder "UpdateTemp"
    const UpdateConfig& Config;
    UpdateMode Mode;
    Prompter& Prompts;
    const Clock& Time;
    RegistryStore& Registry;
    // Shows a text file in the viewer, modally; fails when the file cannot be read.
    std::function<Status(const std::filesystem::path&)> ShowReadme;
    // Lets the program's pending events run: the window is painted and a quit is heard. Called between
    // the commands, between the verified files and after each block of a copy; may be empty.
    std::function<void()> LetEventsRun = {};
    // Starts the outside loader once the commands have run and "Loader.lst" is written; nothing once it runs, else
    // the error's number and why, as a clause ("the loader "/opt/halvern/Loader" is not there"). Empty: no loader is
    // started.
    std::function<std::optional<UpdaterError>()> StartLoader = {};
};

struct ApplyResult {
    enum class Outcome {
        Stopped,  // stopped early: the log says why; what was done stays done
        Verified, // verified, but the mode asks for no command to run
        HandOver, // the commands ran; the loader is to be started
    };
    Outcome What = Outcome::Stopped;
    OneBasedList<UpdateListEntry> Entries;
    OneBasedList<std::string> Pending; // the lines of "Loader.lst"
    std::optional<UpdaterError> Error; // the error that stopped it, if any
    // What a person must be told in a box besides the window's lines, where the apply did not do what an apply
    // does: it was refused since "Update.log" cannot be written, the loader could not be started, or lines of
    // "Update.log" could not be written. Empty otherwise.
    std::string Notice;
    // A stop that came after a file, an ini entry or a registry value was changed: the installation is
    // partly updated.
    bool PartlyUpdated = false;
    // The closing lines of a stop, written to "Update.log" and shown in the window: after a quit, that the
    // update was interrupted and where; then that nothing was changed, or that the installation is partly
    // updated with what was changed and what was not.
    std::vector<std::string> Summary;
};

// Applies the package at packagePath (see the top of this file). Before anything changes, every name in
// the list must be a plain file name of the program folder and every copied file must match its digest.
// A file that cannot be replaced is stored as "$name" for the loader; when that fails too, the apply
// stops there. On HandOver "Loader.lst" holds the pending operations (every "$name" in it exists), or is
// removed when there are none. A stop removes the "$name" copies it stored, as no loader will take them.
// No apply starts where "Update.log", the record of what each update changed, cannot be written: the apply is refused
// before anything changes (an error, and a Notice). The loader is started once the commands have run; where it
// cannot be and files are left to it, the apply stops there as a failed step does ("Loader.lst" and the "$name"
// copies go, since no loader takes them); where nothing is left to it, the update stands whole and the Notice says
// that the loader was not started.
// A quit asked for through the program's end (the Prompter's) while the apply runs (a box of the apply up,
// or a copy under way, which lets events run between its blocks) stops the apply before its next command, as
// a failed step does: the command under way finishes (a copy replaces its file whole), and a box counts as
// not answered. A quit during the last command stops it the same way before the hand-over: no "Loader.lst",
// and the outcome is not HandOver. The apply holds a step of that end while it runs.
ApplyResult ApplyUpdate(const ApplyContext& context, const std::filesystem::path& packagePath);
