#include "display/base/TheaterFiles.h"

#include "common/Cp1252.h"
#include "common/FileUtil.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

namespace {

// The data files named after the theater's Name.
constexpr const char* AreasSuffix = "_Areas.dat";
constexpr const char* FrequenciesSuffix = "_Frequencies.dat";
constexpr const char* ElevationSuffix = "_Elevation.dat";
constexpr const char* ViewShortSuffix = "_ViewShort.dat";

// The paths of a clash as the other file notices show them: in full, in quotes.
std::string Quoted(const std::filesystem::path& path)
{
    std::string text(1, '"');
    text += FromFsPath(path);
    text += '"';
    return text;
}

// What the user is told of one clash: both (or all) names, which one is used and why, and which are not.
std::string ClashText(const NameClash& clash)
{
    const std::size_t names = 1 + clash.LeftAside.size();
    std::string text = "The theater file \"" + clash.Name + "\" is in the folder " + Quoted(clash.Used.parent_path()) +
                       " under " + std::to_string(names) + " names that differ only in letter case.\n";
    text += "In use: " + Quoted(clash.Used) +
            (FromFsPath(clash.Used.filename()) == clash.Name
                 ? ", named exactly as the settings write it.\n"
                 : "; none is named exactly as the settings write it, and this is the first of them in name order.\n");
    std::string aside;
    for (const std::filesystem::path& other : clash.LeftAside) {
        aside += (aside.empty() ? "" : ", ") + Quoted(other);
    }
    const bool one = clash.LeftAside.size() == 1;
    return text + "Left aside (neither read nor changed): " + aside + ". What " + (one ? "it holds" : "they hold") +
           " is not used; move what you need into the file in use, then remove " + (one ? "it." : "them.");
}

} // namespace

TheaterFiles::TheaterFiles(std::filesystem::path appPath, const TheaterRecord& theater)
    : appPath_(std::move(appPath)), theater_(theater)
{
}

std::filesystem::path TheaterFiles::Folder(const std::filesystem::path& appPath)
{
    return appPath / "Theaters";
}

std::optional<std::filesystem::path> TheaterFiles::InFolder(const std::filesystem::path& appPath,
                                                            std::string_view cp1252Name)
{
    if (!IsPlainName(cp1252Name)) {
        return std::nullopt;
    }
    // Theater folders come from systems whose file names ignore case: the name is found as written, then
    // in any letter case, and a file not there yet takes the name as written. Reads and saves so use the
    // file that is there, and the folder never gets a second name for it.
    const std::filesystem::path folder = Folder(appPath);
    std::filesystem::path found = ResolveSimPath(folder, cp1252Name);
    return found.empty() ? folder / ToFsPath(cp1252Name) : found;
}

std::vector<NameClash> TheaterFiles::NameClashes(const std::filesystem::path& appPath,
                                                 const std::vector<std::string>& cp1252Names)
{
    // The folder's entries by their names in upper case: one look at the folder, however many names.
    const std::filesystem::path folder = Folder(appPath);
    std::map<std::string, std::vector<std::filesystem::path>> byName;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        byName[Cp1252Upper(FromFsPath(it->path().filename()))].push_back(it->path());
    }
    std::vector<NameClash> clashes;
    for (const std::string& name : cp1252Names) {
        const auto same = byName.find(Cp1252Upper(name));
        if (same == byName.end() || same->second.size() < 2) {
            continue;
        }
        const std::optional<std::filesystem::path> used = InFolder(appPath, name);
        if (!used || std::any_of(clashes.begin(), clashes.end(), [&](const NameClash& c) { return c.Used == *used; })) {
            continue;
        }
        NameClash clash{name, *used, {}};
        for (const std::filesystem::path& path : same->second) {
            if (path != *used) {
                clash.LeftAside.push_back(path);
            }
        }
        std::sort(clash.LeftAside.begin(), clash.LeftAside.end());
        clashes.push_back(std::move(clash));
    }
    return clashes;
}

std::vector<std::string> TheaterFiles::Names() const
{
    std::vector<std::string> names;
    for (const std::string& name : {theater_.IniFile, theater_.Picture}) {
        if (IsPlainName(name)) {
            names.push_back(name);
        }
    }
    if (IsPlainName(theater_.Name)) {
        for (const char* suffix : {AreasSuffix, FrequenciesSuffix, ElevationSuffix, ViewShortSuffix}) {
            names.push_back(theater_.Name + suffix);
        }
    }
    return names;
}

std::string NameClashNotices::Untold(const std::vector<NameClash>& clashes)
{
    std::string text;
    for (const NameClash& clash : clashes) {
        if (told_.insert(clash.Used).second) {
            text += (text.empty() ? "" : "\n\n") + ClashText(clash);
        }
    }
    return text;
}

std::optional<std::filesystem::path> TheaterFiles::IniPath() const
{
    return InFolder(appPath_, theater_.IniFile);
}

std::optional<std::filesystem::path> TheaterFiles::PicturePath() const
{
    return InFolder(appPath_, theater_.Picture);
}

std::optional<std::filesystem::path> TheaterFiles::DataFile(std::string_view suffix) const
{
    if (!IsPlainName(theater_.Name)) {
        return std::nullopt;
    }
    return InFolder(appPath_, theater_.Name + std::string(suffix));
}

std::optional<std::filesystem::path> TheaterFiles::AreasPath() const
{
    return DataFile(AreasSuffix);
}

std::optional<std::filesystem::path> TheaterFiles::FrequenciesPath() const
{
    return DataFile(FrequenciesSuffix);
}

std::optional<std::filesystem::path> TheaterFiles::ElevationPath() const
{
    return DataFile(ElevationSuffix);
}

std::optional<std::filesystem::path> TheaterFiles::ViewShortPath() const
{
    return DataFile(ViewShortSuffix);
}
