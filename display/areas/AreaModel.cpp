#include "display/areas/AreaModel.h"

#include "common/Cp1252.h"
#include "display/mapview/DrawSurface.h"

#include <algorithm>

void AreaModel::Clear()
{
    AreaFolders.Clear();
    AreaGroups.Clear();
}

std::int32_t AreaModel::FindOrAddAreaFolder(const std::string& name)
{
    const std::string wanted = name.empty() ? std::string("Temporary Folder") : name;
    const std::string upper = Cp1252Upper(wanted);
    std::int32_t found = 0;
    for (std::size_t i = 1; i <= AreaFolders.Count() && found == 0; ++i) {
        if (Cp1252Upper(AreaFolders[i].Name) == upper) {
            found = static_cast<std::int32_t>(i);
        }
    }
    if (found == 0) {
        found = static_cast<std::int32_t>(AreaFolders.Add(AreaFolder{wanted, FlagTrue}));
    }
    NotifyTreeChanged("");
    return found;
}

std::int32_t AreaModel::AddTempAreaGroup(std::int32_t folderIndex)
{
    int n = 1;
    for (bool taken = true; taken;) {
        const std::string upper = "TEMP AREA " + std::to_string(n);
        taken = std::any_of(AreaGroups.begin(), AreaGroups.end(),
                            [&upper](const AreaGroup& g) { return Cp1252Upper(g.Name) == upper; });
        n += taken ? 1 : 0;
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
    const std::string upper = Cp1252Upper(name);
    std::int32_t found = 0;
    for (std::size_t i = 1; i <= AreaGroups.Count() && found == 0; ++i) {
        if (Cp1252Upper(AreaGroups[i].Name) == upper) {
            found = static_cast<std::int32_t>(i);
        }
    }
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
    // A copy: an observer may remove itself while it is told.
    const std::vector<AreaObserver*> observers = observers_;
    for (AreaObserver* o : observers) {
        o->AreaTreeChanged(selectKey);
    }
}

void AreaModel::NotifyGroupListChanged()
{
    const std::vector<AreaObserver*> observers = observers_;
    for (AreaObserver* o : observers) {
        o->AreaGroupListChanged();
    }
}

void AreaModel::NotifyDrawingChanged()
{
    const std::vector<AreaObserver*> observers = observers_;
    for (AreaObserver* o : observers) {
        o->AreaDrawingChanged();
    }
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

} // namespace

void AreaBoundingBox(AreaRecord& area, const AreaTextMeasure& measure)
{
    BoundingBox& box = area.Bounds;
    switch (area.Kind) {
    case AreaKindRegion:
        box = {};
        for (std::size_t i = 1; i <= area.Lines.Count(); ++i) {
            const AreaLine& line = area.Lines[i];
            if (i == 1) {
                box = {line.X1, line.Y1, line.X1, line.Y1};
            } else {
                Widen(box, line.X1, line.Y1);
            }
        }
        for (const AreaLine& line : area.Lines) {
            Widen(box, line.X2, line.Y2);
        }
        break;
    case AreaKindCircle: {
        const double r = static_cast<float>(area.Radius * 1.852);
        box = {area.X - r, area.Y - r, area.X + r, area.Y + r};
        break;
    }
    case AreaKindIcon:
        box = {area.X - 20, area.Y - 20, area.X + 20, area.Y + 20};
        break;
    case AreaKindText: {
        const auto [w, h] = measure ? measure(area.TextFont, area.Text) : std::pair<double, double>{0, 0};
        box = {area.X - 5, area.Y - h - 5, w + area.X + 5, area.Y + 5};
        break;
    }
    case AreaKindFlightPlan:
        box = {};
        for (std::size_t i = 1; i <= area.FlightPlanPoints.Count(); ++i) {
            const FlightPlanPoint& p = area.FlightPlanPoints[i];
            if (i == 1) {
                box = {p.X, p.Y, p.X, p.Y};
            } else {
                Widen(box, p.X, p.Y);
            }
        }
        box.MinX -= 15;
        box.MinY -= 15;
        box.MaxX += 15;
        box.MaxY += 15;
        break;
    default:
        break;
    }
}
