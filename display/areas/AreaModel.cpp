/*
 * Keeps the folder and group lists, finds entries by name and passes changes on to the observers.
 * Groups refer to their folder by a 1-based index, which leaves 0 free to mean not found. The
 * find-or-add methods reuse the first match or append, then announce the tree change themselves,
 * whereas Clear leaves that to its caller. The box of an area is computed by kind, with text
 * measuring handed in as a function, so the calculation itself needs no surface.
 */
#include "display/areas/AreaModel.h"

#include "common/Cp1252.h"
#include "display/mapview/DrawSurface.h"

#include <algorithm>

void AreaModel::Clear()
{
    // Only the lists are emptied; the working copy in TempArea stays as it is.
    AreaFolders.Clear();
    AreaGroups.Clear();
    ++generation_;
}

namespace {

// The index of the first element whose Name, upper-cased, equals name upper-cased; 0 when there is none.
template <typename T> std::int32_t FirstNamed(const OneBasedList<T>& list, const std::string& name)
{
    const std::string upper = Cp1252Upper(name);
    for (std::size_t i = 1; i <= list.Count(); ++i) {
        if (Cp1252Upper(list[i].Name) == upper) {
            return static_cast<std::int32_t>(i);
        }
    }
    return 0;
}

} // namespace

std::int32_t AreaModel::FindOrAddAreaFolder(const std::string& name)
{
    // The substitute name is chosen before the search, so repeated calls with an empty name share
    // one folder.
    const std::string wanted = name.empty() ? std::string("Temporary Folder") : name;
    std::int32_t found = FirstNamed(AreaFolders, wanted);
    if (found == 0) {
        found = static_cast<std::int32_t>(AreaFolders.Add(AreaFolder{wanted, FlagTrue}));
    }
    NotifyTreeChanged("");
    return found;
}

std::int32_t AreaModel::AddTempAreaGroup(std::int32_t folderIndex)
{
    int n = 1;
    // Gaps are filled: with "Temp Area 1" and "temp area 3" present, n stops at 2.
    while (FirstNamed(AreaGroups, "Temp Area " + std::to_string(n)) != 0) {
        ++n;
    }
    AreaGroup group;
    group.Name = "Temp Area " + std::to_string(n);
    group.Visible = FlagTrue;
    group.FolderIndex = folderIndex;
    const auto index = static_cast<std::int32_t>(AreaGroups.Add(std::move(group)));
    NotifyTreeChanged("");
    return index;
}

std::int32_t AreaModel::FindOrAddAreaGroup(const std::string& name, std::int32_t folderIndex)
{
    // A match keeps the folder it is in; folderIndex matters only for a group appended here.
    std::int32_t found = FirstNamed(AreaGroups, name);
    if (found == 0) {
        AreaGroup group;
        group.Name = name;
        group.Visible = FlagTrue;
        group.FolderIndex = folderIndex;
        found = static_cast<std::int32_t>(AreaGroups.Add(std::move(group)));
    }
    NotifyTreeChanged("");
    return found;
}

void AreaModel::AddObserver(AreaObserver& observer)
{
    // Registering the same observer again changes nothing, so it is not told twice of one change.
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end()) {
        observers_.push_back(&observer);
    }
}

void AreaModel::RemoveObserver(AreaObserver& observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void AreaModel::NotifyTreeChanged(const std::string& selectKey)
{
    // Capturing the key by reference works because Tell calls the observers before it returns.
    Tell([&selectKey](AreaObserver& o) { o.AreaTreeChanged(selectKey); });
}

void AreaModel::NotifyGroupListChanged()
{
    Tell([](AreaObserver& o) { o.AreaGroupListChanged(); });
}

void AreaModel::NotifyDrawingChanged()
{
    Tell([](AreaObserver& o) { o.AreaDrawingChanged(); });
}

void AreaModel::NotifyHighlightsChanged()
{
    Tell([](AreaObserver& o) { o.AreaHighlightsChanged(); });
}

AreaTextMeasure SurfaceTextMeasure(DrawSurface& surface)
{
    return [&surface](const FontSpec& font, const std::string& text) {
        surface.Font = font;
        return std::pair<double, double>{surface.TextWidth(text) / surface.TwipsPerPixelX(),
                                         surface.TextHeight(text) / surface.TwipsPerPixelY()};
    };
}

namespace {

// Widens the box by one point, each bound moved only by a strictly larger or smaller value.
void Widen(BoundingBox& box, double x, double y)
{
    if (x > box.MaxX) {
        box.MaxX = x;
    }
    if (x < box.MinX) {
        box.MinX = x;
    }
    if (y > box.MaxY) {
        box.MaxY = y;
    }
    if (y < box.MinY) {
        box.MinY = y;
    }
}

// The first point sets the box, each later one widens it.
void Take(BoundingBox& box, bool first, double x, double y)
{
    // Widening from a zero box would wrongly include the origin: points (100, 50) and (120, 40)
    // must give X 100 to 120 and Y 40 to 50.
    if (first) {
        box = {x, y, x, y};
    } else {
        Widen(box, x, y);
    }
}

} // namespace

void AreaBoundingBox(AreaRecord& area, const AreaTextMeasure& measure)
{
    BoundingBox& box = area.Bounds;
    switch (area.Kind) {
    case AreaKindRegion:
        box = {};
        for (std::size_t i = 1; i <= area.Lines.Count(); ++i) {
            Take(box, i == 1, area.Lines[i].X1, area.Lines[i].Y1);
        }
        // The first ends have already set the box, so the second ends only widen it. With no
        // lines, neither loop runs and the default box remains.
        for (const AreaLine& line : area.Lines) {
            Widen(box, line.X2, line.Y2);
        }
        break;
    case AreaKindCircle: {
        // A radius of 10 gives about 18.52, narrowed to single precision before the box is built.
        const double r = static_cast<float>(area.Radius * 1.852);
        box = {area.X - r, area.Y - r, area.X + r, area.Y + r};
        break;
    }
    case AreaKindIcon:
        box = {area.X - 20, area.Y - 20, area.X + 20, area.Y + 20};
        break;
    case AreaKindText: {
        // The height is subtracted from Y: at (100, 200), a text 60 wide and 12 high gives X 95 to
        // 165 and Y 183 to 205.
        const auto [w, h] = measure ? measure(area.TextFont, area.Text) : std::pair<double, double>{0, 0};
        box = {area.X - 5, area.Y - h - 5, w + area.X + 5, area.Y + 5};
        break;
    }
    case AreaKindFlightPlan:
        box = {};
        for (std::size_t i = 1; i <= area.FlightPlanPoints.Count(); ++i) {
            Take(box, i == 1, area.FlightPlanPoints[i].X, area.FlightPlanPoints[i].Y);
        }
        // The margin comes after the last point, so it is added once: a lone point at (10, 10)
        // gives -5 to 25 both ways.
        box.MinX -= 15;
        box.MinY -= 15;
        box.MaxX += 15;
        box.MaxY += 15;
        break;
    default:
        break;
    }
}
