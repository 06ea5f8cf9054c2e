// What the area tests share: the records that the test writer's areas stand for, and small builders.
#pragma once

#include "display/areas/AreaFileCodec.h"
#include "display/areas/AreaModel.h"
#include "display/areas/AreaPreview.h"
#include "display/base/SettingsRecord.h"
#include "display/mapview/MapView.h"
#include "tests/support/AreasFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The record the program should hold for an area of the test writer (version-3 meaning of every field).
AreaRecord ExpectedArea(const AreasFileArea& area);
// The lists the program should hold for a version-3 or exchange file of the test writer.
AreaLists ExpectedLists(const std::vector<AreasFileGroup>& groups, const std::vector<AreasFileFolder>& folders);

// A visible region of the writer with its lines, colour and box, in the fonts every new area has.
AreasFileArea WriterRegion(const std::string& name, std::vector<AreasFileLine> lines, std::int32_t color);

// A group of the writer holding areas, in folder folderIndex.
AreasFileGroup WriterGroup(const std::string& name, std::vector<AreasFileArea> areas, std::int32_t folderIndex = 1,
                           std::int16_t visible = -1);

// Three groups of every kind of area in two folders, the second folder hidden.
struct SampleAreas {
    std::vector<AreasFileGroup> Groups;
    std::vector<AreasFileFolder> Folders;
};
SampleAreas SampleAreaFile();

// Records what the lists tell their observers.
struct AreaNotices : AreaObserver {
    std::vector<std::string> Trees; // the keys to select
    int GroupLists = 0;
    int Drawings = 0;
    void AreaTreeChanged(const std::string& selectKey) override { Trees.push_back(selectKey); }
    void AreaGroupListChanged() override { ++GroupLists; }
    void AreaDrawingChanged() override { ++Drawings; }
    int Total() const { return static_cast<int>(Trees.size()) + GroupLists + Drawings; }
};

// Map shows the areas and the area under edit (preview) of a theater of 1000 km, without its grid, at
// zoom 1 centred on (500, 500) km; the theater is the only and current one of settings.
void ShowAreasOnTheater(MapView& map, SettingsRecord& settings, AreaModel& areas, AreaPreview& preview);

// Writes a little-endian 32-bit value over bytes at offset.
void PatchI32(std::string& bytes, std::size_t offset, std::int32_t value);
