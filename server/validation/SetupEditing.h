// What the setup editor turns into a setup: the settings of the simulator's configuration file, the
// files chosen below the simulator's base folder with their checksums, and the theater to verify.
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"
#include "server/validation/SetupInfo.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FileChecksum;

// Largest configuration file that is read.
inline constexpr std::uintmax_t MaxCfgFileBytes = 16 * 1024 * 1024;

// The "set" lines of a configuration file in the file's order: each line is cut at its first "//"; what
// is left, when not empty, and a setting line gives one entry (a name that occurs twice gives two). A
// setting whose name or value holds a control character is left out: a check line could not carry it.
Result<OneBasedList<CfgEntry>> LoadCfgFile(const std::filesystem::path& file);

// Whether the setup has a CONFIG line for key.
bool IsCfgEntryInSetup(const SetupInfo& setup, std::string_view key);

// full relative to base: the last (length of full - L) characters of full, L being the length of base
// plus one when base does not end with "\"; empty when full is not longer than L.
std::string RelativePath(std::string_view base, std::string_view full);

// The folder of a relative file path with its final "\" ("Data\Art\" for "Data\Art\a.dds"); empty for
// a file directly in the base folder.
std::string ParentFolder(std::string_view relative);

// The theater of the setup's last CURTHE line, if it has one.
std::optional<std::string> VerifiedTheater(const SetupInfo& setup);

// The paths of the setup's CHKSUM lines, in order, whose files are still below base (the base folder on
// this machine, found in any letter case); a path that would leave base is dropped like a missing file.
OneBasedList<std::string> ExistingChecksumFiles(const SetupInfo& setup, const std::filesystem::path& base);

// The checksum text of a file below base, found in any letter case; an error text for a path that would
// leave base, for a missing file and for one that cannot be read.
Result<std::string> ChecksumBelow(FileChecksum& checksum, const std::filesystem::path& base, std::string_view relative);

// The files chosen in the editor as paths relative to the base folder ("\" separated), in the order of
// choice. Paths are compared without regard to case, as the simulator's file system does.
class FileSelection {
public:
    const OneBasedList<std::string>& Files() const { return files_; }
    void Clear() { files_.Clear(); }
    bool IsSelected(std::string_view relative) const;
    // Appends the file.
    void Select(std::string relative);
    // Removes every entry of the file; the rest keep their order.
    void Unselect(std::string_view relative);
    // How many chosen files lie directly in folder (relative, "" for the base folder, else ending "\").
    int CountIn(std::string_view folder) const;

private:
    OneBasedList<std::string> files_;
};

// What the operator chose in the editor.
struct SetupChoices {
    std::int32_t CurSet = 0;
    bool VerifyTheater = false;
    std::string Theater;
    std::vector<CfgEntry> Config;    // the ticked configuration rows, top to bottom
    OneBasedList<std::string> Files; // the chosen files in the order of choice
};

// The check lines of a setup: CURSET; CURTHE when the theater is verified; one CONFIG line (key, value)
// per ticked row; one CHKSUM line (path, checksums[i]) per file i.
OneBasedList<SetupLine> BuildSetupLines(const SetupChoices& choices, const std::vector<std::string>& checksums);
