// What the demo's program folder holds for its windows from the first start, written with the display
// program's own writers: the default channels "DefFreq.ini", the demo theater's frequencies file with
// custom channels and folders of named frequencies, its areas file with areas of every kind in two
// folders, and a short tape of the demo's feed (the two players' tracks and the AI aircraft round the
// bullseye) in "TAPES".
#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>

// The demo's tape below the program folder.
inline constexpr const char* DemoTapeFile = "TAPES/Demo feed.tap";
inline constexpr int DemoTapeFrames = 60;
inline constexpr int DemoTapeCycleMs = 2000;

// Writes the files into folder for the theater theaterName (its files "Theaters/<name>_..."), whose
// bullseye is at (bullsX, bullsY) km and whose edge is theaterKm long.
Status WriteDemoProgramFiles(const std::filesystem::path& folder, const std::string& theaterName, double bullsX,
                             double bullsY, double theaterKm);
