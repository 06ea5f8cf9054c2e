/*
 * Changes the server's list of setups together with their files and the settings file, undoing the
 * earlier steps when a later one fails. The list is held by reference, and saveSettings_ writes it
 * as it stands, so the list is changed before that call and put back if the call fails. Add and
 * Import write the setup file first and the settings last; Delete goes the other way round, so
 * that a failed save still finds the file in place. Replace writes the setup file and then the
 * list entry. New file names come from SetupFileStem and are compared without regard to case.
 */
#include "server/validation/SetupCatalog.h"

#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "server/relay/RelayProtocol.h"

#include <array>
#include <system_error>
#include <utility>

namespace {

// Counts the stem alone: the extension, a "(1)" from Import and a "_" put in front come on top.
// SetupFileStem cuts a longer name, while TypedSetupNameProblem refuses it.
constexpr std::size_t MaxStemLength = 64;
constexpr const char* Extension = ".stp";

// The names Windows keeps for devices, whatever follows them after a dot.
bool IsDeviceName(std::string_view stem)
{
    // Windows looks at the part before the first dot and ignores blanks at its end, so "nul.txt"
    // and "CON .x" both count as devices.
    std::string_view base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    static constexpr std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (const char* name : plain) {
        if (EqualsNoCase(base, name)) {
            return true;
        }
    }
    // COM1 to COM9 and LPT1 to LPT9 match; "COM0" and "COM10" do not.
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
        return EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT");
    }
    return false;
}

bool IsFileNameCharacter(char c)
{
    // Without the cast, a letter above 127 would be negative where char is signed and would be
    // taken for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
        return false;
    }
    return std::string_view("\"|><?*:\\/").find(c) == std::string_view::npos;
}

std::string KindOf(const std::string& line)
{
    // A line without a separator is its own kind: find gives npos and substr then returns the
    // whole line.
    return line.substr(0, line.find(RS));
}

} // namespace

std::string SetupFileStem(std::string_view name)
{
    // Repairs a name instead of refusing it: "a/b: c" becomes "ab c", and "nul" becomes "_nul".
    // The test for an empty stem has to stand before front(), which needs at least one character.
    std::string stem;
    for (const char c : name) {
        if (IsFileNameCharacter(c)) {
            stem.push_back(c);
        }
    }
    // The settings file trims the blanks around a file name it reads, so a stored name has none there.
    stem = Trim(stem).substr(0, MaxStemLength);
    if (stem.empty()) {
        return "New";
    }
    // A leading dot would hide the file on Linux.
    if (stem.front() == '.' || IsDeviceName(stem)) {
        stem.insert(stem.begin(), '_');
    }
    return stem;
}

std::string TypedSetupName(std::string_view typed)
{
    return TrimBlanks(typed);
}

std::string TypedSetupNameProblem(std::string_view typed)
{
    // The first problem found is the one reported. A leading dot is no problem here, as
    // SetupFileStem deals with it: ".x" is accepted and stored as "_.x.stp".
    const std::string name = TypedSetupName(typed);
    if (name.empty()) {
        return "Please provide a name for the setup.";
    }
    for (const char c : name) {
        if (!IsFileNameCharacter(c)) {
            return "The name you provided can't be used as a file name. Please repeat the action, providing a "
                   "name without any of the characters \\ / : * ? \" < > |.";
        }
    }
    if (name.size() > MaxStemLength) {
        return "The name you provided is too long. Please repeat the action, providing a name of at most " +
               std::to_string(MaxStemLength) + " characters.";
    }
    if (IsDeviceName(name)) {
        return "The name you provided is reserved for a device. Please repeat the action, providing a different "
               "name.";
    }
    return {};
}

SetupCatalog::SetupCatalog(OneBasedList<SetupInfo>& setups, std::filesystem::path store,
                           std::function<Status()> saveSettings)
    : setups_(setups), store_(std::move(store)), saveSettings_(std::move(saveSettings))
{
}

std::filesystem::path SetupCatalog::FileOf(std::string_view fileName) const
{
    // Joins without checking. Names from SetupFileStem hold no path characters; a name taken from
    // the list must pass IsPlainName first, as in Delete and Replace.
    return store_ / ToFsPath(fileName);
}

bool SetupCatalog::FileNameTaken(const std::string& fileName) const
{
    // In any letter case: on the users' systems a file name differs from another only beyond its case.
    if (!ResolveSimPath(store_, fileName).empty()) {
        return true;
    }
    // The list is searched as well because a listed setup may have no file on disk at the moment;
    // its name must still not go to another setup.
    for (const SetupInfo& setup : setups_) {
        if (EqualsNoCase(setup.FileName, fileName)) {
            return true;
        }
    }
    return false;
}

std::string SetupCatalog::ProposeName() const
{
    for (int n = 1;; ++n) {
        std::string name = "New Setup " + FormatNumberDot(n, "00");
        // The limit ends the search even if every number is in use; the name returned is then a
        // taken one, which Add refuses.
        if (!NameTaken(name) || n >= 1000000) {
            return name;
        }
    }
}

bool SetupCatalog::NameTaken(std::string_view name) const
{
    // Compares the names of the files, not of the setups, so two names with the same stem collide:
    // with "Base" stored, "base" counts as taken.
    return FileNameTaken(SetupFileStem(TypedSetupName(name)) + Extension);
}

Status SetupCatalog::Add(const std::string& typed, std::int32_t curSet)
{
    const std::string name = TypedSetupName(typed);
    if (const std::string problem = TypedSetupNameProblem(name); !problem.empty()) {
        return Status::Fail(problem);
    }
    if (NameTaken(name)) {
        return Status::Fail("The name you provided allready exists. Please repeat the action, providing a "
                            "different name.");
    }
    SetupInfo setup;
    setup.Name = name;
    setup.FileName = SetupFileStem(name) + Extension;
    setup.CurSet = curSet;
    setup.Lines.Add(SetupLine{JoinFields({"CURSET", FormatNumberDot(curSet, "0")})});
    // Until this write works, the setup is only a local object and there is nothing to undo.
    if (Status saved = SaveSetupTo(setup, FileOf(setup.FileName)); !saved) {
        return saved;
    }
    // A new setup is offered to the players only once it is ticked.
    setup.Enabled = false;
    // Copied now because setup is moved into the list, and the undo below still needs the name.
    const std::string fileName = setup.FileName;
    setups_.Add(std::move(setup));
    if (Status listed = saveSettings_(); !listed) {
        // The new setup was appended, so it is the last one. A failure to delete its file is
        // ignored, for the caller should learn of the failed save.
        setups_.RemoveAt(setups_.Count());
        static_cast<void>(RemoveFile(FileOf(fileName)));
        return listed;
    }
    return {};
}

Status SetupCatalog::SetEnabled(std::size_t index, bool enabled)
{
    // Setups are numbered from 1, so 0 is refused like a number past the end.
    if (index < 1 || index > setups_.Count()) {
        return Status::Fail("There is no setup number " + std::to_string(index) + ".");
    }
    const bool before = setups_[index].Enabled;
    setups_[index].Enabled = enabled;
    if (Status saved = saveSettings_(); !saved) {
        setups_[index].Enabled = before;
        return saved;
    }
    return {};
}

Result<ImportReport> SetupCatalog::Import(const std::filesystem::path& file)
{
    // The file is read into a separate object, and just the name, the code and the accepted lines
    // are carried over; the file name is made anew below.
    SetupInfo read;
    if (Status loaded = LoadSetupFrom(read, file); !loaded) {
        return Result<ImportReport>::Fail(loaded.Error());
    }
    ImportReport report;
    SetupInfo setup;
    setup.Name = read.Name;
    setup.CurSet = read.CurSet;
    setup.Enabled = true;
    for (SetupLine& line : read.Lines) {
        if (KindOf(line.Text) == "CHKSUM") {
            const OneBasedList<std::string> fields = SplitFields(line.Text);
            // A CHKSUM line with no path field is dropped and counted too, as is one with a path
            // such as "..\x.dll".
            if (fields.Count() < 2 || !IsSafeChecksumPath(fields[2])) {
                ++report.DroppedChecks;
                continue;
            }
        }
        setup.Lines.Add(std::move(line));
    }
    const std::string stem = SetupFileStem(setup.Name);
    setup.FileName = stem + Extension;
    // With "Base.stp" and "Base(1).stp" taken, the setup goes to "Base(2).stp". The setup's own
    // name stays as it was read, so two setups may show the same name.
    for (int k = 1; FileNameTaken(setup.FileName); ++k) {
        setup.FileName = stem + "(" + std::to_string(k) + ")" + Extension;
    }
    if (Status saved = SaveSetupTo(setup, FileOf(setup.FileName)); !saved) {
        return Result<ImportReport>::Fail(saved.Error());
    }
    const std::string fileName = setup.FileName;
    report.Index = setups_.Add(std::move(setup));
    if (Status listed = saveSettings_(); !listed) {
        setups_.RemoveAt(setups_.Count());
        static_cast<void>(RemoveFile(FileOf(fileName)));
        return Result<ImportReport>::Fail(listed.Error());
    }
    return report;
}

Status SetupCatalog::Export(std::size_t index, const std::filesystem::path& file) const
{
    if (index < 1 || index > setups_.Count()) {
        return Status::Fail("There is no setup number " + std::to_string(index) + ".");
    }
    return SaveSetupTo(setups_[index], file);
}

Status SetupCatalog::Delete(std::size_t index)
{
    if (index < 1 || index > setups_.Count()) {
        return Status::Fail("There is no setup number " + std::to_string(index) + ".");
    }
    // The whole list is kept so that a failed save restores the setup at its old number.
    OneBasedList<SetupInfo> before = setups_;
    const SetupInfo removed = setups_[index];
    setups_.RemoveAt(index);
    if (Status saved = saveSettings_(); !saved) {
        setups_ = std::move(before);
        return saved;
    }
    // The file goes only when no other setup of the list is kept in it.
    if (!IsPlainName(removed.FileName)) {
        // A name that is not plain could lead out of the setup folder, so the entry goes and no
        // file is touched.
        return {};
    }
    for (const SetupInfo& setup : setups_) {
        if (EqualsNoCase(setup.FileName, removed.FileName)) {
            return {};
        }
    }
    const std::filesystem::path file = FileOf(removed.FileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    // By now the settings file no longer names the setup, so the entry is not put back; the
    // message tells the operator that the file remains.
    if (const Status deleted = RemoveFile(file); !deleted) {
        return Status::Fail("The setup was removed from the list, but its file " + FromFsPath(file) +
                            " could not be deleted: " + deleted.Error());
    }
    return {};
}

Status SetupCatalog::Replace(std::size_t index, const std::string& name, OneBasedList<SetupLine> lines)
{
    if (index < 1 || index > setups_.Count()) {
        return Status::Fail("There is no setup number " + std::to_string(index) + ".");
    }
    // The edit is made on a copy, so a failed write leaves the list entry untouched.
    SetupInfo edited = setups_[index];
    if (!IsPlainName(edited.FileName)) {
        return Status::Fail("The setup file name \"" + edited.FileName + "\" is not a plain file name.");
    }
    edited.Name = name;
    edited.Lines = std::move(lines);
    if (Status saved = SaveSetupTo(edited, FileOf(edited.FileName)); !saved) {
        return saved;
    }
    setups_[index] = std::move(edited);
    return {};
}
