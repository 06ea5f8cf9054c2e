// The three stored views of a theater and their file "<Name>_ViewShort.dat".
#pragma once

#include "common/Result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

struct ViewShortcut {
    double CenterX = 0; // view units: km x twips per pixel
    double CenterY = 0;
    double Resolution = 0; // surface pixels per km
    bool operator==(const ViewShortcut&) const = default;
};

// Indices 0..3; entries 1..3 are the presets, entry 0 holds nothing.
using ViewShortcutArray = std::array<ViewShortcut, 4>;

inline constexpr double TwipsPerPixel = 15.0;
inline constexpr std::size_t ViewShortFileSize = 172;

// All three presets at the theater's centre at zoom 1.
ViewShortcutArray DefaultViewShortcuts(double theaterSizeKm);

// Reads the file's bytes. A wrong header or a file shorter than its layout gives the defaults; a preset
// whose zoom is not above 0 (or not a number) gets the default preset, since the recall needs its
// logarithm.
ViewShortcutArray ParseViewShortcuts(std::string_view bytes, double theaterSizeKm);
std::string SerializeViewShortcuts(const ViewShortcutArray& presets);

// What the file's bytes hold that its layout does not allow (a length other than ViewShortFileSize, another
// header, a preset that is no view); empty when they read cleanly.
std::string ViewShortcutsFault(std::string_view bytes);

struct ViewShortcutsRead {
    ViewShortcutArray Presets; // the defaults where the file gives none
    std::string Error;         // why the file could not be read at all (a folder, not a file); empty otherwise
    std::string Fault;         // ViewShortcutsFault of a file that was read
};

// Reads the file; a missing file gives the defaults without error or fault.
ViewShortcutsRead ReadViewShortcuts(const std::filesystem::path& file, double theaterSizeKm);
// The presets alone: a missing or unreadable file gives the defaults.
ViewShortcutArray LoadViewShortcuts(const std::filesystem::path& file, double theaterSizeKm);
// Replaces the file atomically; on failure the old file stays.
Status SaveViewShortcuts(const std::filesystem::path& file, const ViewShortcutArray& presets);
