// The current theater's areas in memory: the folders, the groups with their areas, and the working copy
// of the area open in the editor. The windows and the imports work on the lists directly and then tell
// the observers what changed; the lists never reach a window themselves.
#pragma once

#include "display/areas/AreaRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What the rest of the program does when the areas change. Every method has an empty default, so an
// observer takes only what concerns it.
class AreaObserver {
public:
    virtual ~AreaObserver() = default;
    // The folders or groups changed: the areas window rebuilds its tree and selects the node selectKey
    // ("C" or "D" and an index); an empty key selects the first folder.
    virtual void AreaTreeChanged(const std::string& /*selectKey*/) {}
    // The areas of a group changed: the group's area list, when it is open, rebuilds itself.
    virtual void AreaGroupListChanged() {}
    // What the map shows changed: a full redraw.
    virtual void AreaDrawingChanged() {}
    // Only the area editor's highlights changed: the overlay redraw, which draws them anew.
    virtual void AreaHighlightsChanged() {}
};

class DrawSurface;

// Measures text in a font on the map surface: width and height in screen pixels.
using AreaTextMeasure = std::function<std::pair<double, double>(const FontSpec& font, const std::string& text)>;

// The measure of the map surface: the surface takes the font (and keeps it) and measures in twips, which
// become pixels by the surface's twips per pixel. The surface must outlive the measure.
AreaTextMeasure SurfaceTextMeasure(DrawSurface& surface);

class AreaModel {
public:
    OneBasedList<AreaFolder> AreaFolders;
    OneBasedList<AreaGroup> AreaGroups;
    // The working copy of the area open in the editor.
    AreaRecord TempArea;

    // Both lists back to slot 0 alone. Every clear starts a new set of areas (another theater's, or the
    // file read again), in which earlier indexes name nothing.
    void Clear();
    // Counts the clears: an index taken under one count is valid only while the count stays.
    std::uint64_t Generation() const { return generation_; }

    // The index of the first folder called name (without regard to case), appended visible when there is
    // none; an empty name stands for "Temporary Folder". The tree is rebuilt in every case.
    std::int32_t FindOrAddAreaFolder(const std::string& name);
    // Appends the visible, empty group "Temp Area n" to folderIndex, n the smallest number from 1 that no
    // group of any folder uses (without regard to case), and rebuilds the tree. Returns its index.
    std::int32_t AddTempAreaGroup(std::int32_t folderIndex);
    // The index of the first group called name in any folder (without regard to case), appended visible
    // and empty to folderIndex when there is none. The tree is rebuilt in every case.
    std::int32_t FindOrAddAreaGroup(const std::string& name, std::int32_t folderIndex);

    // The observers are not owned; each stays registered until it removes itself.
    void AddObserver(AreaObserver& observer);
    void RemoveObserver(AreaObserver& observer);
    void NotifyTreeChanged(const std::string& selectKey);
    void NotifyGroupListChanged();
    void NotifyDrawingChanged();
    void NotifyHighlightsChanged();

private:
    template <typename F> void Tell(F tell)
    {
        // A copy: an observer may remove itself while it is told.
        const std::vector<AreaObserver*> observers = observers_;
        for (AreaObserver* o : observers) {
            tell(*o);
        }
    }

    std::vector<AreaObserver*> observers_;
    std::uint64_t generation_ = 0;
};

// Sets area.Bounds from its kind and content (km): the ends of a region's lines, a circle's centre and
// radius, 20 km around an icon, a text's extent in pixels added to km as they stand (so the box is the
// same at every zoom) with 5 km around it, a flight plan's points with 15 km around them. A kind outside
// 1..5 keeps its box. measure is needed for a text only; without one the text counts as empty.
void AreaBoundingBox(AreaRecord& area, const AreaTextMeasure& measure = {});
