// The stored setups against which validator players' installations are checked, and their files.
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// One check line of a setup: its fields joined by character 30, the first field naming the kind of
// check ("CURSET", "CURTHE", "CONFIG", "CHKSUM", "CHKSIM").
struct SetupLine {
    std::string Text;
    bool operator==(const SetupLine&) const = default;
};

// One setup of the setup list. The settings file gives FileName and Enabled; the setup file itself fills
// Name, CurSet and Lines through LoadSetups.
struct SetupInfo {
    std::string Name;              // display name: the first line of the setup file
    std::string FileName;          // file name inside the setup folder, no folder part
    bool Enabled = false;          // offered to validator players in the setup list
    std::int32_t CurSet = 0;       // simulator code: 2 FreeFalcon, 4 Falcon BMS; 0 until a CURSET line is read
    OneBasedList<SetupLine> Lines; // check lines of the setup file
    bool operator==(const SetupInfo&) const = default;
};

// One setting of the simulator's configuration file, as the setup editor lists it.
struct CfgEntry {
    std::string Key;
    std::string Value;
    bool Ticked = false; // the entry's row is ticked in the editor
    bool operator==(const CfgEntry&) const = default;
};

// Text as it goes into the fields of a message: every control character (NUL and the field separator
// among them) becomes a blank, so that it stays one field of one message. Callsigns and setup names are
// cleaned so; a check line keeps the field separators between its own fields (keepFieldSeparator).
std::string BlankControlCharacters(std::string_view text, bool keepFieldSeparator = false);

// Largest setup file that is read.
inline constexpr std::uintmax_t MaxSetupFileBytes = 16 * 1024 * 1024;

// The setup file of entry index: storePath (the setup folder, with or without a final separator)
// followed by its FileName when path is empty, else path unchanged. Windows-1252 text.
std::string SetupFilePath(const OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                          const std::string& path);

// Reads one setup file into entry index: line 1 is the name, taken whole; every further line is trimmed
// of spaces and, unless it is then empty or begins with "//", becomes the next check line. Control
// characters in the name and the lines become blanks (BlankControlCharacters). A CURSET line sets CurSet
// (the last one counts). The lines are emptied first; when the file is missing or cannot be read, Name and
// CurSet keep their values and the error text says why ("The File ... was not found").
Status LoadSetup(OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                 const std::string& path = {});

// The same two steps for one setup and a file anywhere (an import or an export). LoadSetupFrom keeps
// Name and CurSet when the file is missing or cannot be read; its lines are emptied first either way.
Status LoadSetupFrom(SetupInfo& setup, const std::filesystem::path& file);
Status SaveSetupTo(const SetupInfo& setup, const std::filesystem::path& file);

// Whether the path of a CHKSUM line names a file below the simulator's base folder: not empty, relative
// (no leading separator, no drive, no ':' at all), no empty, "." or ".." component, no control character.
bool IsSafeChecksumPath(std::string_view relative);

// Writes entry index as a setup file (the name, then one line per check line, each ended by CR LF),
// replacing the old file in one step; on failure the old file stays and the error text says why.
Status SaveSetup(const OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                 const std::string& path = {});

// The setup file in store that a file name of the setup list stands for: rawName (the name as the
// settings file holds it, blanks included, which its reading drops) when such a file is there, else
// fileName, else a file whose name, without the blanks at either end, equals fileName without regard to
// letter case (a folder copied from a system whose names ignore case; a name written with blanks around it
// by an earlier installation): one without blanks first, then the first in name order. Empty when there is
// none or fileName is not a plain name.
std::string FindSetupFile(const std::filesystem::path& store, std::string_view fileName, std::string_view rawName = {});

// Reads, for every entry of setups, its setup file from the setup folder into the entry. A file that
// cannot be read leaves its entry with what it had and is reported through tellUser (when given); the
// load goes on with the next entry.
void LoadSetups(OneBasedList<SetupInfo>& setups, const std::string& setupStorePath,
                const std::function<void(const std::string& text)>& tellUser = {});
