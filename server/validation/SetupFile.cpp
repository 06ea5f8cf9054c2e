#include "server/validation/SetupInfo.h"

#include "common/AtomicFile.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <system_error>
#include <vector>

namespace {

constexpr char FieldSeparator = '\x1e';

} // namespace

std::string SetupFilePath(const OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                          const std::string& path)
{
    if (!path.empty()) {
        return path;
    }
    std::string full = storePath;
    if (!full.empty() && full.back() != '/' && full.back() != '\\') {
        full.push_back('/');
    }
    return full + setups.At(index).FileName;
}

Status LoadSetup(OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                 const std::string& path)
{
    SetupInfo& setup = setups.At(index);
    const std::string full = SetupFilePath(setups, index, storePath, path);
    setup.Lines.Clear();
    // A name from the settings file must stay inside the setup folder.
    if (path.empty() && !IsPlainName(setup.FileName)) {
        return Status::Fail("The File " + full + " was not found");
    }
    if (!FileExists(full)) {
        return Status::Fail("The File " + full + " was not found");
    }
    Result<std::string> content = ReadWholeFile(ToFsPath(full), MaxSetupFileBytes);
    if (!content) {
        return Status::Fail(content.Error());
    }
    const std::vector<std::string_view> lines = SplitLines(content.Value());
    if (lines.empty()) {
        return Status::Fail("The setup file " + full + " is empty.");
    }
    setup.Name = std::string(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = Trim(lines[i]);
        if (line.empty() || line.starts_with("//")) {
            continue;
        }
        const std::size_t sep = line.find(FieldSeparator);
        if (sep != std::string::npos && std::string_view(line).substr(0, sep) == "CURSET") {
            const std::string_view rest = std::string_view(line).substr(sep + 1);
            setup.CurSet = RoundToInt32(ParseLeadingNumber(rest.substr(0, rest.find(FieldSeparator))));
        }
        setup.Lines.Add(SetupLine{std::move(line)});
    }
    return {};
}

Status SaveSetup(const OneBasedList<SetupInfo>& setups, std::size_t index, const std::string& storePath,
                 const std::string& path)
{
    const SetupInfo& setup = setups.At(index);
    if (path.empty() && !IsPlainName(setup.FileName)) {
        return Status::Fail("The setup file name \"" + setup.FileName + "\" is not a plain file name.");
    }
    const std::string full = SetupFilePath(setups, index, storePath, path);
    std::string bytes = OneLine(setup.Name) + "\r\n";
    for (const SetupLine& line : setup.Lines) {
        bytes += OneLine(line.Text) + "\r\n";
    }
    return WriteFileAtomic(ToFsPath(full), bytes);
}

void LoadSetups(OneBasedList<SetupInfo>& setups, const std::string& setupStorePath,
                const std::function<void(const std::string& text)>& tellUser)
{
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        const Status loaded = LoadSetup(setups, i, setupStorePath);
        if (!loaded && tellUser) {
            tellUser(loaded.Error());
        }
    }
}
