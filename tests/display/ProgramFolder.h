// A program folder for the display program made by the test: shared files, "Kestrav.ini", two theaters
// with their pictures, a phonebook.
#pragma once

#include "display/base/SettingsRecord.h"
#include "tests/support/TempHome.h"

#include <string>

// Two theaters ("Korea" current, "Balkans"), a phonebook of two entries, values inside the ranges the
// option windows allow, some tool windows hidden and some rolled up.
DisplaySettings SampleProgramSettings();

// The sample with every tool window shown at full height and opaque, side by side below the menu bar of
// the main window in the middle of a 1280 x 1024 screen.
DisplaySettings AllToolWindowsShown();

// An areas file of two areas (lines) in one group of one folder.
std::string SampleAreasFile();

// Writes update.txt, common.ini (only when autoUpdate is given), the settings files, the theater
// pictures and FriendlyNames.ini into the folder.
void WriteProgramFolder(const TempHome& home, const DisplaySettings& settings, const char* autoUpdate = nullptr);
