/*
 * Reads and writes setup files, and decides which file names and paths a setup may use. In a file
 * the first line is the setup's name, and the later ones are its check lines, apart from empty
 * lines and those starting with "//". LoadSetups goes through the list with LoadSetup, which works
 * out the path and leaves the reading to LoadSetupFrom; SaveSetup and SaveSetupTo divide the
 * writing in the same way. A load that fails leaves the setup in the list without lines.
 */
#include "server/validation/SetupInfo.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <system_error>
#include <utility>
#include <vector>

namespace {

// Lies below 32, so BlankControlCharacters blanks it unless it is told to keep it.
constexpr char FieldSeparator = '\x1e';

} // namespace

std::string BlankControlCharacters(std::string_view text, bool keepFieldSeparator)
{
    std::string clean(text);
    for (char& c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        // Each character is replaced by one blank, so the length stays the same, and a text that
        // comes back unchanged held no control character. LoadCfgFile uses that as its test.
        if ((byte < 32 || byte == 127) && !(keepFieldSeparator && c == FieldSeparator)) {
            c = ' ';
        }
    }
    return clean;
}

std::string SetupFilePath(const OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                          const std::string& path)
{
    if (!path.empty()) {
        return path;
    }
    std::string full = storePath;
    // "setups" and "a.stp" give "setups/a.stp". An empty folder gets no slash, which would turn
    // the name into a path from the root.
    if (!full.empty() && full.back() != '/' && full.back() != '\\') {
        full.push_back('/');
    }
    return full + setups.At(index).FileName;
}

Status LoadSetupFrom(SetupInfo& setup, const std::filesystem::path& file)
{
    // Cleared before anything can fail, so that lines from an earlier load are not taken for the
    // content of this file.
    setup.Lines.Clear();
    const std::string shown = FromFsPath(file);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return Status::Fail("The File " + shown + " was not found");
    }
    Result<std::string> content = ReadWholeFile(file, MaxSetupFileBytes);
    if (!content) {
        return Status::Fail(content.Error());
    }
    const std::vector<std::string_view> lines = SplitLines(content.Value());
    if (lines.empty()) {
        return Status::Fail("The setup file " + shown + " is empty.");
    }
    // A NUL or a field separator would cut or shift the messages the name and the lines are sent in.
    setup.Name = BlankControlCharacters(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = Trim(BlankControlCharacters(lines[i], true));
        if (line.empty() || line.starts_with("//")) {
            continue;
        }
        const std::size_t sep = line.find(FieldSeparator);
        if (sep != std::string::npos && std::string_view(line).substr(0, sep) == "CURSET") {
            // Takes the field after the kind, up to the next separator or the end of the line. The
            // line itself is still kept below, and if there are several CURSET lines the last one
            // sets the code.
            const std::string_view rest = std::string_view(line).substr(sep + 1);
            setup.CurSet = RoundToInt32(ParseLeadingNumber(rest.substr(0, rest.find(FieldSeparator))));
        }
        setup.Lines.Add(SetupLine{std::move(line)});
    }
    return {};
}

Status LoadSetup(OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                 const std::string& path)
{
    SetupInfo& setup = setups.At(index);
    const std::string full = SetupFilePath(setups, index, storePath, path);
    // A name from the settings file must stay inside the setup folder.
    if (path.empty() && !IsPlainName(setup.FileName)) {
        setup.Lines.Clear();
        return Status::Fail("The File " + full + " was not found");
    }
    if (!FileExists(full)) {
        // Clears the lines as LoadSetupFrom does, since that function is not reached here.
        setup.Lines.Clear();
        return Status::Fail("The File " + full + " was not found");
    }
    return LoadSetupFrom(setup, ToFsPath(full));
}

Status SaveSetupTo(const SetupInfo& setup, const std::filesystem::path& file)
{
    // The name is written even when empty, because the loader takes the first line for it. The
    // simulator code is not written separately: it is read back from the CURSET line.
    std::string bytes = OneLine(setup.Name) + "\r\n";
    for (const SetupLine& line : setup.Lines) {
        bytes += OneLine(line.Text) + "\r\n";
    }
    return WriteFileAtomic(file, bytes);
}

Status SaveSetup(const OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                 const std::string& path)
{
    const SetupInfo& setup = setups.At(index);
    // A path given by the caller is used as it is; only a file name from the list has to be plain.
    if (path.empty() && !IsPlainName(setup.FileName)) {
        return Status::Fail("The setup file name \"" + setup.FileName + "\" is not a plain file name.");
    }
    return SaveSetupTo(setup, ToFsPath(SetupFilePath(setups, index, storePath, path)));
}

std::string FindSetupFile(const std::filesystem::path& store, std::string_view fileName, std::string_view rawName)
{
    std::error_code ec;
    // Exact names are tried first, the raw one before the trimmed one, and the folder is searched
    // only when neither exists. That search trims the names on disk but not fileName, which must
    // come without blanks around it.
    for (const std::string_view name : {rawName, fileName}) {
        if (IsPlainName(name) && std::filesystem::is_regular_file(store / ToFsPath(name), ec)) {
            return std::string(name);
        }
    }
    if (!IsPlainName(fileName)) {
        return {};
    }
    // A name without blanks around it first (only its case differs), then the first in name order.
    const auto before = [](const std::string& a, const std::string& b) {
        // False sorts before true, so "A.stp" wins over " a.stp" although a blank sorts before a
        // letter.
        return std::pair(TrimBlanks(a) != a, a) < std::pair(TrimBlanks(b) != b, b);
    };
    std::string found;
    // With the error code a missing folder throws nothing and yields an empty name. Entries have
    // an error code of their own, so one that cannot be examined does not end the search.
    for (std::filesystem::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        const std::string name = FromFsPath(it->path().filename());
        // A name the code page cannot spell would not lead back to the file.
        if (ToFsPath(name) != it->path().filename() || !it->is_regular_file(entryError) ||
            !EqualsNoCase(TrimBlanks(name), fileName)) {
            continue;
        }
        // Folders are listed in no fixed order; keeping the smallest name makes the answer the
        // same each time.
        if (found.empty() || before(name, found)) {
            found = name;
        }
    }
    return found;
}

bool IsSafeChecksumPath(std::string_view relative)
{
    if (relative.empty() || relative.front() == '\\' || relative.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    // The end itself is included, so that a final separator leaves an empty last part and "Data\"
    // is refused.
    while (start <= relative.size()) {
        const std::size_t end = relative.find_first_of("\\/", start);
        const std::string_view part =
            relative.substr(start, end == std::string_view::npos ? relative.npos : end - start);
        // Refuses ".." wherever it stands, even in "Data\..\a.dds", which would not leave the
        // folder. The ban on ":" below keeps out drive letters such as "C:".
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || byte == 127 || c == ':') {
                return false;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

void LoadSetups(OneBasedList<SetupInfo>& setups, const std::string& setupStorePath,
                const std::function<void(const std::string& text)>& tellUser)
{
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        // No path is passed, so the file name from the list is used and has to be plain. A failure
        // is reported if tellUser is set, and the loop goes on with the next setup.
        const Status loaded = LoadSetup(setups, i, setupStorePath);
        if (!loaded && tellUser) {
            tellUser(loaded.Error());
        }
    }
}
