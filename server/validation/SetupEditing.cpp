/*
 * Turns the choices made in the setup editor into check lines, and reads such lines back to fill
 * the editor. LoadCfgFile supplies the settings to choose from, FileSelection keeps the chosen
 * files, ChecksumBelow gives the checksum of one file, and BuildSetupLines joins the results into
 * lines. Paths are relative to the simulator's base folder, and FileBelow is the one place that
 * turns them into files on disk. In a split line, field 1 is the kind and field 2 the key, path or
 * theater.
 */
#include "server/validation/SetupEditing.h"

#include "common/ConfigLines.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "platform/sys/FileChecksum.h"
#include "server/relay/RelayProtocol.h"

#include <system_error>

namespace {

// The file of a relative path below base, found in any letter case; empty when the path would leave base
// or names no regular file.
std::filesystem::path FileBelow(const std::filesystem::path& base, std::string_view relative)
{
    // The text of the path is checked before the disk is searched, so a path with ".." in it is
    // never looked up.
    if (!IsSafeChecksumPath(relative)) {
        return {};
    }
    std::filesystem::path file = ResolveSimPath(base, relative);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    return file;
}

} // namespace

Result<OneBasedList<CfgEntry>> LoadCfgFile(const std::filesystem::path& file)
{
    Result<std::string> content = ReadWholeFile(file, MaxCfgFileBytes);
    if (!content) {
        return Result<OneBasedList<CfgEntry>>::Fail(content.Error());
    }
    OneBasedList<CfgEntry> entries;
    // The lines are views into content, which must therefore stay alive and unchanged through the
    // loop.
    for (std::string_view line : SplitLines(content.Value())) {
        const std::string rest = StripComment(line);
        CfgEntry entry;
        // A setting whose name or value holds a control character (the field separator among them) cannot
        // be carried as it is in the fields of a check line: it is not offered.
        if (HasValue(rest, false) && ParseSetLine(rest, entry.Key, entry.Value) &&
            BlankControlCharacters(entry.Key) == entry.Key && BlankControlCharacters(entry.Value) == entry.Value) {
            entries.Add(std::move(entry));
        }
    }
    return entries;
}

bool IsCfgEntryInSetup(const SetupInfo& setup, std::string_view key)
{
    for (const SetupLine& line : setup.Lines) {
        const OneBasedList<std::string> fields = SplitFields(line.Text);
        // The key must match in exact case, and the value is not compared: the question is whether
        // the setting is checked, not against what.
        if (fields[1] == "CONFIG" && fields.Count() >= 2 && fields[2] == key) {
            return true;
        }
    }
    return false;
}

std::string RelativePath(std::string_view base, std::string_view full)
{
    // Works by length alone and does not compare the texts, so full must really lie below base.
    // With base "C:\Sim" the length is 6 + 1 = 7, and "C:\Sim\Data\a.dds" gives "Data\a.dds".
    const std::size_t length = base.size() + (base.ends_with('\\') ? 0 : 1);
    if (full.size() <= length) {
        return {};
    }
    return std::string(full.substr(length));
}

std::string ParentFolder(std::string_view relative)
{
    const std::size_t last = relative.find_last_of('\\');
    // The final "\" is kept because CountIn compares this result with its folder. A "/" does not
    // count as a separator here.
    return last == std::string_view::npos ? std::string() : std::string(relative.substr(0, last + 1));
}

std::optional<std::string> VerifiedTheater(const SetupInfo& setup)
{
    std::optional<std::string> theater;
    for (const SetupLine& line : setup.Lines) {
        const OneBasedList<std::string> fields = SplitFields(line.Text);
        if (fields[1] == "CURTHE") {
            // No value means that there is no CURTHE line; an empty text means that there is one
            // without a theater. A later line overwrites an earlier one.
            theater = fields.Count() >= 2 ? fields[2] : std::string();
        }
    }
    return theater;
}

OneBasedList<std::string> ExistingChecksumFiles(const SetupInfo& setup, const std::filesystem::path& base)
{
    OneBasedList<std::string> files;
    for (const SetupLine& line : setup.Lines) {
        const OneBasedList<std::string> fields = SplitFields(line.Text);
        if (fields[1] == "CHKSUM" && fields.Count() >= 2 && !FileBelow(base, fields[2]).empty()) {
            // The path is added as the setup spells it, not as the disk does, and a path listed
            // twice is added twice.
            files.Add(fields[2]);
        }
    }
    return files;
}

Result<std::string> ChecksumBelow(FileChecksum& checksum, const std::filesystem::path& base, std::string_view relative)
{
    // FileBelow checks this as well, but answers with the same empty path for a missing file;
    // testing here first gives each case its own message.
    if (!IsSafeChecksumPath(relative)) {
        return Result<std::string>::Fail("The path " + std::string(relative) +
                                         " leaves the simulator's folder; no checksum is made for it.");
    }
    const std::filesystem::path file = FileBelow(base, relative);
    if (file.empty()) {
        return Result<std::string>::Fail("The file " + std::string(relative) + " was not found in " + FromFsPath(base) +
                                         ".");
    }
    return checksum.Checksum(file);
}

bool FileSelection::IsSelected(std::string_view relative) const
{
    for (const std::string& file : files_) {
        if (EqualsNoCase(file, relative)) {
            return true;
        }
    }
    return false;
}

void FileSelection::Select(std::string relative)
{
    // Does not look for the file first, so selecting it twice stores it twice and CountIn counts
    // it twice.
    files_.Add(std::move(relative));
}

void FileSelection::Unselect(std::string_view relative)
{
    // The entries to keep are moved into a new list, which preserves their order and drops all
    // spellings of the file that differ just in case.
    OneBasedList<std::string> kept;
    for (std::string& file : files_) {
        if (!EqualsNoCase(file, relative)) {
            kept.Add(std::move(file));
        }
    }
    files_ = std::move(kept);
}

int FileSelection::CountIn(std::string_view folder) const
{
    int count = 0;
    for (const std::string& file : files_) {
        // "Data\Art\a.dds" counts for "Data\Art\" but not for "Data\". A folder passed without its
        // final "\" matches nothing.
        count += EqualsNoCase(ParentFolder(file), folder) ? 1 : 0;
    }
    return count;
}

OneBasedList<SetupLine> BuildSetupLines(const SetupChoices& choices, const std::vector<std::string>& checksums)
{
    OneBasedList<SetupLine> lines;
    lines.Add(SetupLine{JoinFields({"CURSET", FormatNumberDot(choices.CurSet, "0")})});
    if (choices.VerifyTheater) {
        lines.Add(SetupLine{JoinFields({"CURTHE", choices.Theater})});
    }
    for (const CfgEntry& entry : choices.Config) {
        lines.Add(SetupLine{JoinFields({"CONFIG", entry.Key, entry.Value})});
    }
    for (std::size_t i = 1; i <= choices.Files.Count(); ++i) {
        // Files are numbered from 1 and checksums from 0, so file 1 takes checksums[0]. A file
        // beyond the end of the checksums still gets its line, with an empty last field.
        const std::string sum = i - 1 < checksums.size() ? checksums[i - 1] : std::string();
        lines.Add(SetupLine{JoinFields({"CHKSUM", choices.Files[i], sum})});
    }
    return lines;
}
