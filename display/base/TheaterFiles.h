// The paths of a theater's files inside the program folder's "Theaters/" folder.
#pragma once

#include "display/base/SettingsRecord.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Every name comes from a settings file that anyone may edit, so a name that is not a plain file name
// (empty, "." or "..", or holding a separator) gives no path: nothing is read or written outside
// "Theaters/". Each path is that of the file the folder holds under the name in any letter case.
class TheaterFiles {
public:
    TheaterFiles(std::filesystem::path appPath, const TheaterRecord& theater);

    static std::filesystem::path Folder(const std::filesystem::path& appPath);

    // The theater's settings file (IniFile).
    std::optional<std::filesystem::path> IniPath() const;
    // The map picture (Picture).
    std::optional<std::filesystem::path> PicturePath() const;
    // The data files named after the theater's Name.
    std::optional<std::filesystem::path> AreasPath() const;
    std::optional<std::filesystem::path> FrequenciesPath() const;
    std::optional<std::filesystem::path> ElevationPath() const;
    std::optional<std::filesystem::path> ViewShortPath() const;

    // A file inside "Theaters/" named by outside text (cp1252), when it is a plain name: the entry there
    // whose name matches in any letter case (as written first), else the name as written.
    static std::optional<std::filesystem::path> InFolder(const std::filesystem::path& appPath,
                                                         std::string_view cp1252Name);

private:
    std::optional<std::filesystem::path> DataFile(std::string_view suffix) const;

    std::filesystem::path appPath_;
    const TheaterRecord& theater_;
};
