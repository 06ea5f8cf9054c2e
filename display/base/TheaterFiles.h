// The paths of a theater's files inside the program folder's "Theaters/" folder.
#pragma once

#include "display/base/SettingsRecord.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A file named by a settings file that "Theaters/" holds under more than one name, the names differing only
// in letter case (a folder merged from two systems, or one written by a program that did not look for the
// file in another case). Only one of them is read and saved over.
struct NameClash {
    std::string Name;                             // as the settings file writes it (Windows-1252)
    std::filesystem::path Used;                   // named exactly as written, else the first of them in name order
    std::vector<std::filesystem::path> LeftAside; // the others, in name order: neither read nor changed
};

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

    // The names of the theater's files as the settings write them (settings file, picture, data files),
    // those that are plain names.
    std::vector<std::string> Names() const;

    // Each of the plain names (cp1252) that "Theaters/" holds under more than one name, with the file that
    // InFolder gives for it; one entry per file used, in the order of the names.
    static std::vector<NameClash> NameClashes(const std::filesystem::path& appPath,
                                              const std::vector<std::string>& cp1252Names);

private:
    std::optional<std::filesystem::path> DataFile(std::string_view suffix) const;

    std::filesystem::path appPath_;
    const TheaterRecord& theater_;
};

// Tells the user of each file under more than one name once per run of the program, however often the
// theater is loaded and saved again.
class NameClashNotices {
public:
    // What the user is told of the clashes not told before (Windows-1252; empty when there are none);
    // they count as told from now on.
    std::string Untold(const std::vector<NameClash>& clashes);

private:
    std::set<std::filesystem::path> told_;
};
