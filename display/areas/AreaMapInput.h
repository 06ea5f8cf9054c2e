// What the map needs of the area editor while it takes map input: the editor's kind, its input flags and
// the click fields it reads, and the operation that takes a completed input into the area under edit.
// The area editor implements it; the map hands it every left click while AreaInputMode() is true.
#pragma once

#include <string>

class AreaMapInput {
public:
    virtual ~AreaMapInput() = default;

    // The editor wants map input (AreaInputMode of the map form).
    virtual bool AreaInputMode() const = 0;
    // The kind option "Region" is selected.
    virtual bool RegionSelected() const = 0;
    // "Single Click Map Input" is ticked.
    virtual bool SingleClick() const = 0;
    // The next region click is the first end of a line.
    virtual bool FirstPointPending() const = 0;
    virtual void SetFirstPointPending(bool pending) = 0;

    // ClickX/ClickY: the anchor or the first end of a region line (map km).
    virtual void SetClick(double xKm, double yKm) = 0;
    // ClickX2/ClickY2: the second end of a region line.
    virtual void SetClick2(double xKm, double yKm) = 0;
    // ClickAlt and ClickPointType (1 Nav, 2 IP, 3 Target) of a new flight-plan point.
    virtual void SetClickPoint(double altitude, int pointType) = 0;
    // The editor's instruction caption (Label6), Windows-1252.
    virtual void SetInstruction(const std::string& text) = 0;
    // Takes the click fields into the area under edit and redraws its preview.
    virtual void GetXYFromMap() = 0;
};
