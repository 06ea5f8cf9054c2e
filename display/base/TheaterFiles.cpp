#include "display/base/TheaterFiles.h"

#include "common/FileUtil.h"

#include <string>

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
    return DataFile("_Areas.dat");
}

std::optional<std::filesystem::path> TheaterFiles::FrequenciesPath() const
{
    return DataFile("_Frequencies.dat");
}

std::optional<std::filesystem::path> TheaterFiles::ElevationPath() const
{
    return DataFile("_Elevation.dat");
}

std::optional<std::filesystem::path> TheaterFiles::ViewShortPath() const
{
    return DataFile("_ViewShort.dat");
}
