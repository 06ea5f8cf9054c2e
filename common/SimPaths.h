// Where the simulator's files are on this machine. The simulator runs under Wine: the paths it keeps in
// its registry and files are Windows paths ("C:\Falcon BMS 4.32\Data\...") that the Wine prefix maps to
// folders, a drive letter through the prefix's link "dosdevices/<letter>:" (usually c: -> ../drive_c);
// drive C through the prefix's "drive_c" when the prefix has no link "c:" at all.
// Every reader of a simulator file finds it through one SimPaths.
#pragma once

#include <filesystem>
#include <string_view>

class SimPaths {
public:
    // Without a prefix no drive is mapped: only paths of this machine's own file system are found.
    SimPaths() = default;
    explicit SimPaths(std::filesystem::path winePrefix);

    const std::filesystem::path& WinePrefix() const { return prefix_; }
    bool operator==(const SimPaths&) const = default;

    // The existing file or folder at a simulator path written with "\" (or "/"): "X:\..." below the
    // folder that the prefix's drive X leads to, a path that begins with "/" on this machine's file
    // system; every further component is matched in any letter case (ResolveSimPath). Empty when there
    // is no such entry, when the path is relative, when its drive is not mapped or a component is "..".
    std::filesystem::path ToFsPath(std::string_view simPath) const;

    // The same for a regular file only (a folder gives an empty path).
    std::filesystem::path FindFile(std::string_view simPath) const;

private:
    std::filesystem::path prefix_;
};
