/*
 * Turns the test writer's file structures into the records that should come out of reading them,
 * and builds the writer's input as well. A test can therefore give the same groups and folders to
 * the writer and to ExpectedLists, then compare the result with what the program loaded. Separate
 * helpers overwrite bytes of a finished file and connect a map view to settings, areas and a
 * preview that the caller owns.
 */
#include "tests/areas/AreaFixtures.h"

#include <algorithm>
#include <stdexcept>

namespace {

FontSpec ExpectedFont(const AreasFileFont& f)
{
    return FontSpec{f.Name, f.Size, f.Bold != 0, f.Italic != 0, f.Strikethru != 0, f.Underline != 0};
}

} // namespace

AreaRecord ExpectedArea(const AreasFileArea& a)
{
    AreaRecord r;
    r.Name = a.Name;
    r.Kind = a.Kind;
    r.Reserved1 = a.Reserved1;
    r.ShowWaypointAlt = a.ShowWaypointAlt != 0;
    r.Radius = a.Radius;
    r.Reserved2 = a.Reserved2;
    r.Reserved3 = a.Reserved3;
    for (const AreasFileLine& l : a.Lines) {
        r.Lines.Add(AreaLine{l.X1, l.Y1, l.X2, l.Y2});
    }
    r.X = a.X;
    r.Y = a.Y;
    for (const AreasFilePoint& p : a.Points) {
        r.FlightPlanPoints.Add(FlightPlanPoint{p.X, p.Y, p.Alt, p.PointType});
    }
    r.WaypointAltFont = ExpectedFont(a.WaypointAltFont);
    r.Color = a.Color;
    r.IconIndex = a.IconIndex;
    // Visible is carried over as the stored number, while ShowWaypointAlt and the font flags are
    // reduced to zero or nonzero.
    r.Visible = a.Visible;
    r.Text = a.Text;
    r.TextFont = ExpectedFont(a.TextFont);
    r.BeingEdited = false;
    // The box comes from the stored fields and is not worked out from the lines or points, so the
    // expectation follows whatever the file carries.
    r.Bounds = BoundingBox{a.MinX, a.MinY, a.MaxX, a.MaxY};
    return r;
}

AreaLists ExpectedLists(const std::vector<AreasFileGroup>& groups, const std::vector<AreasFileFolder>& folders)
{
    AreaLists lists;
    for (const AreasFileGroup& g : groups) {
        AreaGroup group;
        group.Name = g.Name;
        group.Visible = g.Visible;
        // The index is copied unchanged, so it keeps its meaning only because the folders below
        // are added in file order.
        group.FolderIndex = g.FolderIndex;
        for (const AreasFileArea& a : g.Areas) {
            group.Areas.Add(ExpectedArea(a));
        }
        lists.Groups.Add(group);
    }
    for (const AreasFileFolder& f : folders) {
        lists.Folders.Add(AreaFolder{f.Name, f.Visible});
    }
    return lists;
}

AreasFileArea WriterRegion(const std::string& name, std::vector<AreasFileLine> lines, std::int32_t color)
{
    AreasFileArea a;
    a.Name = name;
    a.Kind = 1;
    a.Color = color;
    a.WaypointAltFont = {"OCR A Extended", 8, 8, -1};
    a.TextFont = {"Verdana", 8};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const AreasFileLine& l = lines[i];
        // The first line seeds the box, so the fields' earlier values cannot widen it. Lines {20,
        // 20, 44, 20} and {44, 20, 44, 44} give 20 to 44 both ways. Without lines the box keeps
        // its defaults.
        a.MinX = i == 0 ? std::min(l.X1, l.X2) : std::min({a.MinX, l.X1, l.X2});
        a.MaxX = i == 0 ? std::max(l.X1, l.X2) : std::max({a.MaxX, l.X1, l.X2});
        a.MinY = i == 0 ? std::min(l.Y1, l.Y2) : std::min({a.MinY, l.Y1, l.Y2});
        a.MaxY = i == 0 ? std::max(l.Y1, l.Y2) : std::max({a.MaxY, l.Y1, l.Y2});
    }
    a.Lines = std::move(lines);
    return a;
}

AreasFileGroup WriterGroup(const std::string& name, std::vector<AreasFileArea> areas, std::int32_t folderIndex,
                           std::int16_t visible)
{
    AreasFileGroup g;
    g.Name = name;
    g.Visible = visible;
    g.Areas = std::move(areas);
    g.FolderIndex = folderIndex;
    return g;
}

SampleAreas SampleAreaFile()
{
    const std::vector<AreasFileArea> every = EveryKindOfArea();
    SampleAreas s;
    s.Groups.push_back(WriterGroup("Threats", every, 1));
    s.Groups.push_back(WriterGroup("Routes", {every[4], every[0]}, 2, 0));
    s.Groups.push_back(WriterGroup("Empty group", {}, 1));
    s.Folders = {{"General", -1}, {"Hidden folder", 0}};
    return s;
}

void PatchI32(std::string& bytes, std::size_t offset, std::int32_t value)
{
    // All four bytes must fit before the first is written, so a refused patch changes nothing: in
    // 10 bytes, offset 6 is accepted and 7 throws.
    if (offset + 4 > bytes.size()) {
        throw std::out_of_range("patch past the end of the bytes");
    }
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    }
}

void ShowAreasOnTheater(MapView& map, SettingsRecord& settings, AreaModel& areas, AreaPreview& preview)
{
    constexpr double T = 15;
    TheaterRecord theater;
    theater.Size = 1000;
    settings.Maps.Add(theater);
    // Maps counts from 1, so this names the theater just added only if settings held none before.
    settings.CurrentMap = 1;
    settings.ShowGrid = false;
    // The map keeps pointers to the caller's objects, so these must live as long as it draws.
    map.Data.Settings = &settings;
    map.Data.AreaFolders = &areas.AreaFolders;
    map.Data.AreaGroups = &areas.AreaGroups;
    map.Data.Editor = &preview;
    MapViewport& view = map.View();
    view.Size = 1000;
    view.ViewCenterX = 500 * T;
    view.ViewCenterY = 500 * T;
}
