// The area editor without its window: the working copy of the area under edit (the areas' TempArea) and
// the state of the editor's controls (kind, boxes, the line and point lists with their selections and
// check marks, the input check boxes, the hint), the map's clicks, the point dialogs' write-back, and OK
// and Cancel. The window shows this state and hands every action of the user to it; after each change
// the session tells the window (Changed) and asks the map for a full redraw with the preview, or, when
// only the highlighted lines changed, for an overlay redraw.
#pragma once

#include "display/areas/AreaMapInput.h"
#include "display/areas/AreaModel.h"
#include "display/areas/AreaPreview.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The editor's boxes: Text13 the name, Text1 the text, Text2..Text8 the numbers (Text3, Text8, Text6: X
// of a circle, an icon, a text; Text4, Text7, Text2: Y; Text5: a circle's radius).
enum class AreaBox { Text13, Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8 };
inline constexpr std::size_t AreaBoxCount = 9;

// One row of the line list or of the point list: its cells as shown, and its check mark.
struct EditorRow {
    std::vector<std::string> Cells;
    bool Checked = false;
    bool operator==(const EditorRow&) const = default;
};

// The names an area kind and a flight-plan point type show; empty for any other value.
std::string ShapeToText(int kind);
std::string FlightPlanPointTypeName(int pointType);
// A number box takes this typed character (digits, "," and ".", Backspace and Enter).
bool NumberBoxAccepts(char typed);

class AreaEditSession : public AreaMapInput {
public:
    // textMeasure measures a text area's text for its box at OK (a text counts as empty without one).
    AreaEditSession(AreaModel& areas, AreaTextMeasure textMeasure);

    // What the map draws of the area under edit.
    AreaPreview& Preview() { return preview_; }
    // The window shows the state anew.
    std::function<void()> Changed;

    // Opening. A new area of group groupIndex; the stored area areaIndex of it (marked BeingEdited); a new
    // icon at (x, y) km, as "Add New Icon Area" starts one. False, and nothing opens, when the indexes
    // name nothing or the editor is open already.
    bool OpenNew(std::int32_t groupIndex);
    bool OpenStored(std::int32_t groupIndex, std::int32_t areaIndex);
    bool OpenNewIcon(std::int32_t groupIndex, double xKm, double yKm);
    bool IsOpen() const { return open_; }
    bool IsNew() const { return isNew_; }
    bool OpenedFromIconMenu() const { return fromIconMenu_; }
    std::int32_t GroupIndex() const { return groupIndex_; }
    std::int32_t AreaIndex() const { return areaIndex_; }
    const std::string& Caption() const { return caption_; }
    // The working copy.
    const AreaRecord& Area() const { return areas_.TempArea; }

    // The kind option buttons: the kind's frame is shown, bulk delete ends, the position boxes are
    // written from the working copy.
    std::int16_t Kind() const { return areas_.TempArea.Kind; }
    void ChooseKind(std::int16_t kind);

    // The boxes: their text, a change of it (typed), and leaving one (a number box then shows its field
    // with two decimals).
    const std::string& Box(AreaBox box) const { return boxes_[static_cast<std::size_t>(box)]; }
    void EditBox(AreaBox box, const std::string& text);
    void LeaveBox(AreaBox box);

    // The colour buttons, the two font buttons (after their dialog, chosen or not), an icon button and
    // "Show Waypoint Alt".
    void SetColor(std::int32_t color);
    void SetTextFont(const FontSpec& font, std::int32_t color);
    void SetWaypointAltFont(const FontSpec& font, std::int32_t color);
    void SelectIcon(std::int16_t iconIndex);
    void SetShowWaypointAlt(bool show);

    // The region's lines. Rows are numbered from 1; 0 means none.
    const std::vector<EditorRow>& LineRows() const { return lineRows_; }
    int SelectedLine() const { return selectedLine_; }
    void ClickLine(int row);
    void CheckLine(int row, bool checked);
    bool SelectAll() const { return selectAll_; }
    void SetSelectAll(bool checked);
    bool BulkDelete() const { return bulkDelete_; }
    void SetBulkDelete(bool checked);
    void SetSingleClick(bool checked);
    void DeleteLine();
    void ResetLines();
    // The hint under the lines, and whether it shows.
    const std::string& Instruction() const { return instruction_; }
    bool InstructionVisible() const { return !bulkDelete_; }

    // The flight plan's points.
    const std::vector<EditorRow>& PointRows() const { return pointRows_; }
    int SelectedPoint() const { return selectedPoint_; }
    void ClickPoint(int row);
    void DeletePoint();
    void ResetPoints();

    // The point dialogs: while one is open the map's clicks do not reach the area. Their OK writes line
    // lineIndex (0: a new line) or point pointIndex (0: a new point) from the boxes' texts.
    void PointDialogOpened();
    void PointDialogClosed();
    void ApplyLine(int lineIndex, const std::string& x1, const std::string& y1, const std::string& x2,
                   const std::string& y2);
    void ApplyPoint(int pointIndex, const std::string& x, const std::string& y, const std::string& alt,
                    std::int16_t pointType);

    // OK stores the working copy (visible, with a fresh box) as a new last area of the group or in place
    // of the stored one; Cancel leaves the stored area as it was. Either closes the session and redraws.
    void Ok();
    void Cancel();

    // AreaMapInput: map input is on from the end of the filling until the session closes, except in bulk
    // delete and while a point dialog is open.
    bool AreaInputMode() const override;
    bool RegionSelected() const override { return open_ && Kind() == AreaKindRegion; }
    bool SingleClick() const override { return singleClick_; }
    bool FirstPointPending() const override { return firstPointPending_; }
    void SetFirstPointPending(bool pending) override { firstPointPending_ = pending; }
    void SetClick(double xKm, double yKm) override;
    void SetClick2(double xKm, double yKm) override;
    void SetClickPoint(double altitude, int pointType) override;
    void SetInstruction(const std::string& text) override;
    void GetXYFromMap() override;

private:
    enum class Redraw { None, Highlights, Map };

    bool Start(std::int32_t groupIndex, std::int32_t areaIndex, bool isNew, bool fromIconMenu);
    void Finish();
    void Close();
    // Sets a box as the editor does, with the change handling a typed change gets.
    void SetBox(AreaBox box, const std::string& text);
    void BoxChanged(AreaBox box);
    void WritePositionBoxes();
    // Takes the click fields into the working copy by its kind; false for a kind that takes none.
    bool TakeClick();
    void FillLineRows(int selectRow);
    void FillPointRows(int selectRow, const char* altitudeFormat);
    EditorRow LineRow(std::size_t index) const;
    EditorRow PointRow(std::size_t index, const char* altitudeFormat) const;
    void SyncPreview();
    // Ends an action: the window is told and the map redrawn as asked (nothing is drawn while filling).
    void Done(Redraw redraw);

    AreaModel& areas_;
    AreaTextMeasure measure_;
    AreaPreview preview_;
    bool open_ = false;
    bool filled_ = false;
    bool populating_ = false;
    bool isNew_ = false;
    bool fromIconMenu_ = false;
    std::int32_t groupIndex_ = 0;
    std::int32_t areaIndex_ = 0;
    // The areas' generation when the session opened: its indexes name nothing in another.
    std::uint64_t generation_ = 0;
    std::string caption_;
    std::array<std::string, AreaBoxCount> boxes_;
    std::vector<EditorRow> lineRows_;
    int selectedLine_ = 0;
    std::vector<EditorRow> pointRows_;
    int selectedPoint_ = 0;
    bool selectAll_ = false;
    bool bulkDelete_ = false;
    bool singleClick_ = false;
    bool firstPointPending_ = true;
    bool pointDialogOpen_ = false;
    std::string instruction_;
    double clickX_ = 0;
    double clickY_ = 0;
    double clickX2_ = 0;
    double clickY2_ = 0;
    double clickAlt_ = 0;
    std::int16_t clickPointType_ = PointTypeNav;
};
