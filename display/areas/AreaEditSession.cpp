/*
 * Edits one area on a working copy, TempArea in the shared AreaModel, and writes it to its group
 * only in Ok. An Open function calls Start, fills the boxes and rows while populating_ holds
 * notifications back, and lets Finish announce the result once. Later edits change the copy and
 * its boxes or rows, then end in Done, which updates the preview before it notifies. Map clicks
 * are first stored by the SetClick functions and then taken by GetXYFromMap, according to the
 * area's kind. Rows and the lines or points they show must stay in step, both numbered from 1 with
 * 0 for no selection.
 */
#include "display/areas/AreaEditSession.h"

#include "common/NumberText.h"
#include "display/areas/AreaOrganizer.h"

#include <algorithm>

namespace {

// Applies to typed names and texts only; EditBox cuts a name of 120 characters to its first 100.
constexpr std::size_t MaxTextLength = 100;
const char* const ClickHint = "Click on the map to add points...";

std::string Fixed2(double value)
{
    return FormatNumberDot(value, "0.00");
}

double Parse(std::string text)
{
    return ParseNumber(text);
}

} // namespace

std::string ShapeToText(int kind)
{
    switch (kind) {
    case AreaKindRegion:
        return "Region";
    case AreaKindCircle:
        return "Circle";
    case AreaKindIcon:
        return "Icon";
    case AreaKindText:
        return "Text";
    case AreaKindFlightPlan:
        return "FlightPlan";
    default:
        return {};
    }
}

std::string FlightPlanPointTypeName(int pointType)
{
    switch (pointType) {
    case PointTypeNav:
        return "Nav Point";
    case PointTypeIP:
        return "IP Point";
    case PointTypeTarget:
        return "Target Point";
    default:
        return {};
    }
}

// Digits, both decimal separators and the control codes 8 (backspace) and 13 (carriage return),
// which must pass for editing keys to work. It only answers for one typed character; EditBox does
// not call it.
bool NumberBoxAccepts(char typed)
{
    return (typed >= '0' && typed <= '9') || typed == ',' || typed == '.' || typed == 8 || typed == 13;
}

AreaEditSession::AreaEditSession(AreaModel& areas, AreaTextMeasure textMeasure)
    : areas_(areas), measure_(std::move(textMeasure)), preview_(areas)
{
}

// Refuses without changing anything when an editor is already open, when the group does not exist
// or, for a stored area, when the area does not exist. The callers rely on this to index the lists
// directly afterwards.
bool AreaEditSession::Start(std::int32_t groupIndex, std::int32_t areaIndex, bool isNew, bool fromIconMenu)
{
    const AreaGroup* group = Element(areas_.AreaGroups, groupIndex);
    if (open_ || group == nullptr || (!isNew && Element(group->Areas, areaIndex) == nullptr)) {
        return false;
    }
    // A freshly loaded editor: empty boxes and lists, the first region click pending.
    open_ = true;
    filled_ = false;
    // From here until Finish, Done only updates the preview, so listeners never see a half-filled
    // editor.
    populating_ = true;
    isNew_ = isNew;
    fromIconMenu_ = fromIconMenu;
    groupIndex_ = groupIndex;
    areaIndex_ = isNew ? 0 : areaIndex;
    // Ok and Cancel compare this number with the model's to learn whether the two indexes still
    // name the same area.
    generation_ = areas_.Generation();
    // Emptied directly and not through SetBox, which would write the empty texts into TempArea.
    boxes_.fill(std::string());
    lineRows_.clear();
    selectedLine_ = 0;
    pointRows_.clear();
    selectedPoint_ = 0;
    selectAll_ = false;
    bulkDelete_ = false;
    singleClick_ = false;
    firstPointPending_ = true;
    pointDialogOpen_ = false;
    instruction_ = ClickHint;
    clickX_ = clickY_ = clickX2_ = clickY2_ = clickAlt_ = 0;
    clickPointType_ = PointTypeNav;
    caption_ = isNew ? "New Area in " + group->Name : ShapeToText(group->Areas[areaIndex].Kind) + " in " + group->Name;
    return true;
}

// Clears populating_ before Done, as Done would otherwise return early and the opened editor would
// never be announced. Setting filled_ lets AreaInputMode accept map clicks.
void AreaEditSession::Finish()
{
    populating_ = false;
    filled_ = true;
    Done(Redraw::Map);
}

bool AreaEditSession::OpenNew(std::int32_t groupIndex)
{
    if (!Start(groupIndex, 0, true, false)) {
        return false;
    }
    SetBox(AreaBox::Text13, "New Area");
    // Replaces the whole copy, including the name that SetBox has just written to the old one. The
    // name survives in its box, from which Ok takes it.
    areas_.TempArea = NewAreaRecord();
    ChooseKind(AreaKindRegion);
    Finish();
    return true;
}

bool AreaEditSession::OpenStored(std::int32_t groupIndex, std::int32_t areaIndex)
{
    if (!Start(groupIndex, areaIndex, false, false)) {
        return false;
    }
    AreaRecord& stored =
        areas_.AreaGroups[static_cast<std::size_t>(groupIndex)].Areas[static_cast<std::size_t>(areaIndex)];
    areas_.TempArea = stored;
    // Only the stored area carries the flag while the editor is open. Ok overwrites it with an
    // unflagged copy and Cancel clears it, so both ways out must be kept in step with this line.
    areas_.TempArea.BeingEdited = false;
    stored.BeingEdited = true;
    const AreaRecord& area = areas_.TempArea;
    SetBox(AreaBox::Text13, area.Name);
    // Also fills the position boxes, whose texts are read back into the copy: a stored Y of 12.341
    // becomes "12.34" and then 12.34 in TempArea. The stored area keeps its value until Ok.
    ChooseKind(area.Kind);
    FillLineRows(0);
    FillPointRows(0, "0.00");
    WritePositionBoxes();
    SetBox(AreaBox::Text1, area.Text);
    Finish();
    return true;
}

bool AreaEditSession::OpenNewIcon(std::int32_t groupIndex, double xKm, double yKm)
{
    if (!Start(groupIndex, 0, true, true)) {
        return false;
    }
    SetBox(AreaBox::Text13, "New Area");
    AreaRecord area = NewAreaRecord();
    area.Kind = AreaKindIcon;
    area.X = xKm;
    area.Y = yKm;
    // Must come before WritePositionBoxes, which takes the coordinates from TempArea.
    areas_.TempArea = std::move(area);
    WritePositionBoxes();
    ChooseKind(AreaKindIcon);
    Finish();
    return true;
}

void AreaEditSession::ChooseKind(std::int16_t kind)
{
    if (!open_) {
        return;
    }
    bulkDelete_ = false;
    // Brings all position boxes up to date from the copy. An edit changes one box and the shared
    // field, so the boxes of the other kinds may hold older text; since Ok reads the boxes of the
    // chosen kind, a change from circle to text would otherwise bring back an old position.
    WritePositionBoxes();
    areas_.TempArea.Kind = kind;
    Done(Redraw::Map);
}

// Y and X each have three boxes, one for each kind with an anchor: circle uses Text3 and Text4,
// icon Text8 and Text7, text Text6 and Text2, X first. Radius has one.
void AreaEditSession::WritePositionBoxes()
{
    for (AreaBox box : {AreaBox::Text7, AreaBox::Text4, AreaBox::Text2}) {
        SetBox(box, Fixed2(areas_.TempArea.Y));
    }
    for (AreaBox box : {AreaBox::Text8, AreaBox::Text3, AreaBox::Text6}) {
        SetBox(box, Fixed2(areas_.TempArea.X));
    }
    SetBox(AreaBox::Text5, Fixed2(areas_.TempArea.Radius));
}

void AreaEditSession::SetBox(AreaBox box, const std::string& text)
{
    std::string& held = boxes_[static_cast<std::size_t>(box)];
    // An equal text changes nothing and skips BoxChanged, so writing the same value again does not
    // parse it back into the record.
    if (held == text) {
        return;
    }
    held = text;
    BoxChanged(box);
}

// Carries a box's text into the working copy. The three X boxes write one field and the three Y
// boxes another, so the box changed last decides the value.
void AreaEditSession::BoxChanged(AreaBox box)
{
    AreaRecord& area = areas_.TempArea;
    const std::string& text = Box(box);
    switch (box) {
    case AreaBox::Text13:
        area.Name = text;
        break;
    case AreaBox::Text1:
        area.Text = text;
        break;
    case AreaBox::Text3:
    case AreaBox::Text6:
    case AreaBox::Text8:
        area.X = Parse(text);
        break;
    case AreaBox::Text2:
    case AreaBox::Text4:
    case AreaBox::Text7:
        area.Y = Parse(text);
        break;
    case AreaBox::Text5:
        area.Radius = Parse(text);
        break;
    }
}

void AreaEditSession::EditBox(AreaBox box, const std::string& text)
{
    if (!open_) {
        return;
    }
    const bool free = box == AreaBox::Text13 || box == AreaBox::Text1;
    // Number boxes keep the text as typed, since reformatting during typing would disturb it;
    // LeaveBox does that later.
    SetBox(box, free ? text.substr(0, MaxTextLength) : text);
    Done(Redraw::Map);
}

// Puts a number box into its two-decimal form once typing is over. A typed "7.5" is already 7.5 in
// the record, so the box becomes "7.50" and the map is redrawn; leaving it again finds the same
// text and asks for no redraw.
void AreaEditSession::LeaveBox(AreaBox box)
{
    if (!open_ || box == AreaBox::Text13 || box == AreaBox::Text1) {
        return;
    }
    const AreaRecord& area = areas_.TempArea;
    double field = area.X;
    if (box == AreaBox::Text2 || box == AreaBox::Text4 || box == AreaBox::Text7) {
        field = area.Y;
    } else if (box == AreaBox::Text5) {
        field = area.Radius;
    }
    const std::string text = Fixed2(field);
    const bool changed = Box(box) != text;
    SetBox(box, text);
    Done(changed ? Redraw::Map : Redraw::None);
}

void AreaEditSession::SetColor(std::int32_t color)
{
    if (open_) {
        areas_.TempArea.Color = color;
        Done(Redraw::Map);
    }
}

// The area has a single Color: this method, SetWaypointAltFont and SetColor all write it, and the
// last call wins.
void AreaEditSession::SetTextFont(const FontSpec& font, std::int32_t color)
{
    if (open_) {
        areas_.TempArea.TextFont = font;
        areas_.TempArea.Color = color;
        Done(Redraw::Map);
    }
}

void AreaEditSession::SetWaypointAltFont(const FontSpec& font, std::int32_t color)
{
    if (open_) {
        areas_.TempArea.WaypointAltFont = font;
        areas_.TempArea.Color = color;
        Done(Redraw::Map);
    }
}

void AreaEditSession::SelectIcon(std::int16_t iconIndex)
{
    if (open_) {
        areas_.TempArea.IconIndex = iconIndex;
        Done(Redraw::Map);
    }
}

void AreaEditSession::SetShowWaypointAlt(bool show)
{
    if (open_) {
        areas_.TempArea.ShowWaypointAlt = show;
        Done(Redraw::Map);
    }
}

// The index counts from 1 and is shown in the first column. Each row starts unchecked, so
// rebuilding the list drops the check marks.
EditorRow AreaEditSession::LineRow(std::size_t index) const
{
    const AreaLine& l = areas_.TempArea.Lines[index];
    return EditorRow{
        {FormatNumberDot(static_cast<double>(index), "0"), Fixed2(l.X1), Fixed2(l.Y1), Fixed2(l.X2), Fixed2(l.Y2)},
        false};
}

// The caller picks the altitude format: opening a stored area uses "0.00", while rows added or
// rebuilt later use "0". Only the display differs; the point keeps its altitude.
EditorRow AreaEditSession::PointRow(std::size_t index, const char* altitudeFormat) const
{
    const FlightPlanPoint& p = areas_.TempArea.FlightPlanPoints[index];
    return EditorRow{{FormatNumberDot(static_cast<double>(index), "0"), Fixed2(p.X), Fixed2(p.Y),
                      FormatNumberDot(p.Alt, altitudeFormat), FlightPlanPointTypeName(p.PointType)},
                     false};
}

namespace {

// The row a rebuilt list selects: selectRow when there is such a row (none when there is not), else the
// first row when there is one.
int RowToSelect(int selectRow, std::size_t rows)
{
    // With 3 rows, a wish of 0 selects row 1, 2 selects row 2, and 4 selects none.
    if (selectRow > 0) {
        return static_cast<std::size_t>(selectRow) <= rows ? selectRow : 0;
    }
    return rows > 0 ? 1 : 0;
}

} // namespace

// Must follow any removal or replacement of lines, because DeleteLine and the highlights match
// rows to lines by position alone.
void AreaEditSession::FillLineRows(int selectRow)
{
    lineRows_.clear();
    for (std::size_t i = 1; i <= areas_.TempArea.Lines.Count(); ++i) {
        lineRows_.push_back(LineRow(i));
    }
    selectedLine_ = RowToSelect(selectRow, lineRows_.size());
}

void AreaEditSession::FillPointRows(int selectRow, const char* altitudeFormat)
{
    pointRows_.clear();
    for (std::size_t i = 1; i <= areas_.TempArea.FlightPlanPoints.Count(); ++i) {
        pointRows_.push_back(PointRow(i, altitudeFormat));
    }
    selectedPoint_ = RowToSelect(selectRow, pointRows_.size());
}

// A row outside the list clears the selection, whereas CheckLine ignores such a row.
void AreaEditSession::ClickLine(int row)
{
    if (open_) {
        selectedLine_ = row >= 1 && static_cast<std::size_t>(row) <= lineRows_.size() ? row : 0;
        Done(Redraw::Highlights);
    }
}

void AreaEditSession::CheckLine(int row, bool checked)
{
    if (!open_ || row < 1 || static_cast<std::size_t>(row) > lineRows_.size()) {
        return;
    }
    lineRows_[static_cast<std::size_t>(row) - 1].Checked = checked;
    // Checking a row also selects it, so without bulk delete the checked line is the highlighted
    // one.
    selectedLine_ = row;
    Done(Redraw::Highlights);
}

void AreaEditSession::SetSelectAll(bool checked)
{
    if (!open_) {
        return;
    }
    selectAll_ = checked;
    for (EditorRow& row : lineRows_) {
        row.Checked = checked;
    }
    Done(Redraw::Highlights);
}

// Switching on after "select all" clears every check, so that the bulk delete does not start with
// the whole list marked. Rows checked one by one, with selectAll_ off, keep their marks. The map
// is redrawn because the highlights now follow the checks instead of the selection.
void AreaEditSession::SetBulkDelete(bool checked)
{
    if (!open_) {
        return;
    }
    bulkDelete_ = checked;
    if (checked && selectAll_) {
        selectAll_ = false;
        for (EditorRow& row : lineRows_) {
            row.Checked = false;
        }
    }
    Done(Redraw::Map);
}

void AreaEditSession::SetSingleClick(bool checked)
{
    if (!open_) {
        return;
    }
    singleClick_ = checked;
    if (!checked) {
        // The chain ends: the next click starts a new line.
        firstPointPending_ = true;
    }
    Done(Redraw::None);
}

void AreaEditSession::DeleteLine()
{
    OneBasedList<AreaLine>& lines = areas_.TempArea.Lines;
    if (!open_ || lineRows_.empty()) {
        return;
    }
    if (bulkDelete_) {
        OneBasedList<AreaLine> kept;
        for (std::size_t i = 1; i <= lines.Count() && i <= lineRows_.size(); ++i) {
            if (!lineRows_[i - 1].Checked) {
                kept.Add(lines[i]);
            }
        }
        lines = std::move(kept);
        FillLineRows(1);
    } else {
        int n = selectedLine_;
        if (n < 1 || static_cast<std::size_t>(n) > lines.Count()) {
            return;
        }
        lines.RemoveAt(static_cast<std::size_t>(n));
        n = std::min(n, static_cast<int>(lines.Count()));
        FillLineRows(n);
    }
    Done(Redraw::Map);
}

void AreaEditSession::ResetLines()
{
    if (open_) {
        areas_.TempArea.Lines.Clear();
        FillLineRows(0);
        Done(Redraw::Map);
    }
}

void AreaEditSession::ClickPoint(int row)
{
    if (open_) {
        selectedPoint_ = row >= 1 && static_cast<std::size_t>(row) <= pointRows_.size() ? row : 0;
        Done(Redraw::Map);
    }
}

// Removes the selected point and selects the one that moves into its place, or the new last one.
// Unlike DeleteLine it has no bulk form.
void AreaEditSession::DeletePoint()
{
    OneBasedList<FlightPlanPoint>& points = areas_.TempArea.FlightPlanPoints;
    int n = selectedPoint_;
    if (!open_ || pointRows_.empty() || n < 1 || static_cast<std::size_t>(n) > points.Count()) {
        return;
    }
    points.RemoveAt(static_cast<std::size_t>(n));
    n = std::min(n, static_cast<int>(points.Count()));
    FillPointRows(n, "0");
    Done(Redraw::Map);
}

void AreaEditSession::ResetPoints()
{
    if (open_) {
        areas_.TempArea.FlightPlanPoints.Clear();
        FillPointRows(0, "0");
        Done(Redraw::Map);
    }
}

// While the dialog is open AreaInputMode is false, so that map clicks are not meant for the area.
// PointDialogClosed has to follow, or input stays off until the editor closes or is opened again.
void AreaEditSession::PointDialogOpened()
{
    pointDialogOpen_ = true;
    Done(Redraw::None);
}

void AreaEditSession::PointDialogClosed()
{
    pointDialogOpen_ = false;
    Done(Redraw::None);
}

// Index 0 means a new line: the four values take the place of map clicks and go through TakeClick,
// which also adds and selects the row. Any other index replaces that line, or nothing when there
// is none, and the rebuilt list selects its first row.
void AreaEditSession::ApplyLine(int lineIndex, const std::string& x1, const std::string& y1, const std::string& x2,
                                const std::string& y2)
{
    if (!open_) {
        return;
    }
    if (lineIndex != 0) {
        if (AreaLine* line = Element(areas_.TempArea.Lines, lineIndex)) {
            *line = AreaLine{Parse(x1), Parse(y1), Parse(x2), Parse(y2)};
        }
        FillLineRows(0);
    } else {
        SetClick(Parse(x1), Parse(y1));
        SetClick2(Parse(x2), Parse(y2));
        TakeClick();
    }
    Done(Redraw::Map);
}

// Works as ApplyLine does, for a flight plan point. The new-point path overwrites the pending
// click, altitude and type, and adds a point only while the area's kind is a flight plan.
void AreaEditSession::ApplyPoint(int pointIndex, const std::string& x, const std::string& y, const std::string& alt,
                                 std::int16_t pointType)
{
    if (!open_) {
        return;
    }
    if (pointIndex != 0) {
        if (FlightPlanPoint* point = Element(areas_.TempArea.FlightPlanPoints, pointIndex)) {
            *point = FlightPlanPoint{Parse(x), Parse(y), Parse(alt), pointType};
        }
        FillPointRows(0, "0");
    } else {
        SetClick(Parse(x), Parse(y));
        SetClickPoint(Parse(alt), pointType);
        TakeClick();
    }
    Done(Redraw::Map);
}

void AreaEditSession::Ok()
{
    if (!open_) {
        return;
    }
    if (areas_.Generation() != generation_) {
        // The areas were loaded anew (another theater) while the editor was open: the indexes name
        // another area, and nothing is written.
        Close();
        return;
    }
    AreaRecord& area = areas_.TempArea;
    // Reads only the two boxes of the chosen kind, as the others may be out of date. Region and
    // flight plan keep X and Y as they are; their shape is in the lines and points.
    switch (area.Kind) {
    case AreaKindCircle:
        area.X = Parse(Box(AreaBox::Text3));
        area.Y = Parse(Box(AreaBox::Text4));
        break;
    case AreaKindIcon:
        area.X = Parse(Box(AreaBox::Text8));
        area.Y = Parse(Box(AreaBox::Text7));
        break;
    case AreaKindText:
        area.X = Parse(Box(AreaBox::Text6));
        area.Y = Parse(Box(AreaBox::Text2));
        break;
    default:
        break;
    }
    area.Radius = Parse(Box(AreaBox::Text5));
    area.Name = Box(AreaBox::Text13);
    area.Visible = FlagTrue;
    area.Text = Box(AreaBox::Text1);
    area.BeingEdited = false;
    // The stored area always carries the box of what it holds, whether a preview was drawn or not.
    AreaBoundingBox(area, measure_);
    // A group or area that no longer exists is skipped without a message, and the editor closes
    // all the same.
    if (AreaGroup* group = Element(areas_.AreaGroups, groupIndex_)) {
        if (isNew_) {
            group->Areas.Add(area);
        } else if (AreaRecord* stored = Element(group->Areas, areaIndex_)) {
            *stored = area;
        }
    }
    Close();
}

void AreaEditSession::Cancel()
{
    if (!open_) {
        return;
    }
    // After a reload the indexes may name a different area, whose flag must not be touched. A new
    // area has nothing stored yet, so there is nothing to restore.
    const bool sameAreas = areas_.Generation() == generation_;
    if (AreaGroup* group = isNew_ || !sameAreas ? nullptr : Element(areas_.AreaGroups, groupIndex_)) {
        if (AreaRecord* stored = Element(group->Areas, areaIndex_)) {
            stored->BeingEdited = false;
        }
    }
    Close();
}

// Both Ok and Cancel end here. open_ has to be false before Done, so that the preview state
// already says closed when the map is redrawn. TempArea keeps its contents until the next opening.
void AreaEditSession::Close()
{
    open_ = false;
    filled_ = false;
    pointDialogOpen_ = false;
    // The full redraw draws the stored area again, since nothing is being edited any more.
    Done(Redraw::Map);
}

// Map clicks belong to the area only when the editor is open and completely filled, and neither
// bulk delete nor the point dialog is active.
bool AreaEditSession::AreaInputMode() const
{
    return open_ && filled_ && !bulkDelete_ && !pointDialogOpen_;
}

// Only stores the position; nothing is added until GetXYFromMap or an Apply method takes it. A
// region needs SetClick2 as well, and a flight plan point uses the values of SetClickPoint, so
// these calls come first.
void AreaEditSession::SetClick(double xKm, double yKm)
{
    clickX_ = xKm;
    clickY_ = yKm;
}

void AreaEditSession::SetClick2(double xKm, double yKm)
{
    clickX2_ = xKm;
    clickY2_ = yKm;
}

void AreaEditSession::SetClickPoint(double altitude, int pointType)
{
    clickAlt_ = altitude;
    clickPointType_ = static_cast<std::int16_t>(pointType);
}

void AreaEditSession::SetInstruction(const std::string& text)
{
    instruction_ = text;
    Done(Redraw::None);
}

void AreaEditSession::GetXYFromMap()
{
    if (open_ && TakeClick()) {
        Done(Redraw::Map);
    }
}

// Turns the stored click into a line, an anchor or a point, as the area's kind requires, and
// returns false for an unknown kind. It does not redraw: each caller calls Done itself.
bool AreaEditSession::TakeClick()
{
    AreaRecord& area = areas_.TempArea;
    switch (area.Kind) {
    case AreaKindRegion: {
        const std::size_t n = area.Lines.Add(AreaLine{clickX_, clickY_, clickX2_, clickY2_});
        // Adds one row instead of rebuilding the list, which keeps the checks on the other rows.
        // Add returns the new line's number, counted from 1.
        lineRows_.push_back(LineRow(n));
        selectedLine_ = static_cast<int>(n);
        break;
    }
    case AreaKindCircle:
    case AreaKindIcon:
    case AreaKindText: {
        area.X = clickX_;
        area.Y = clickY_;
        // Only this kind's two boxes; each reads its text back, so the anchor keeps two decimals.
        const bool circle = area.Kind == AreaKindCircle;
        const bool icon = area.Kind == AreaKindIcon;
        SetBox(circle ? AreaBox::Text3 : icon ? AreaBox::Text8 : AreaBox::Text6, Fixed2(clickX_));
        SetBox(circle ? AreaBox::Text4 : icon ? AreaBox::Text7 : AreaBox::Text2, Fixed2(clickY_));
        break;
    }
    case AreaKindFlightPlan: {
        const std::size_t n = area.FlightPlanPoints.Add(FlightPlanPoint{clickX_, clickY_, clickAlt_, clickPointType_});
        pointRows_.push_back(PointRow(n, "0"));
        selectedPoint_ = static_cast<int>(n);
        break;
    }
    default:
        return false;
    }
    return true;
}

void AreaEditSession::SyncPreview()
{
    AreaPreviewState& state = preview_.State;
    state.EditorOpen = open_;
    state.Populating = populating_;
    state.SelectedPoint = static_cast<std::size_t>(std::max(selectedPoint_, 0));
    state.HighlightedLines.clear();
    if (bulkDelete_) {
        for (std::size_t i = 0; i < lineRows_.size(); ++i) {
            if (lineRows_[i].Checked) {
                state.HighlightedLines.push_back(i + 1);
            }
        }
    } else if (selectedLine_ >= 1) {
        state.HighlightedLines.push_back(static_cast<std::size_t>(selectedLine_));
    }
}

// The preview is updated first, even while populating, because the listeners called below may draw
// from it. Changed is optional and is also called for Redraw::None, which leaves only the map
// alone.
void AreaEditSession::Done(Redraw redraw)
{
    SyncPreview();
    if (populating_) {
        return;
    }
    if (Changed) {
        Changed();
    }
    if (redraw == Redraw::Map) {
        areas_.NotifyDrawingChanged();
    } else if (redraw == Redraw::Highlights) {
        areas_.NotifyHighlightsChanged();
    }
}
