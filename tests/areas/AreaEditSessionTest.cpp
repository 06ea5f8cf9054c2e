// The area editor without its window: opening a new or a stored area, the map's clicks through the map's
// own input handling, the boxes, the line and point lists, the point dialogs' write-back, OK and Cancel,
// and what the map draws meanwhile.
#include "display/areas/AreaEditSession.h"
#include "display/mapview/MapInput.h"
#include "display/mapview/MapLayers.h"
#include "display/mapview/MapView.h"
#include "display/mapview/RecordingSurface.h"
#include "tests/areas/AreaFixtures.h"

#include <gtest/gtest.h>

namespace {

constexpr double T = 15;
constexpr std::int32_t StoredColour = 0x445566;

// Text is 6 pixels a character wide and 10 high.
std::pair<double, double> Measure(const FontSpec&, const std::string& text)
{
    return {6.0 * static_cast<double>(text.size()), 10};
}

AreaLine Line(double x1, double y1, double x2, double y2)
{
    return AreaLine{x1, y1, x2, y2};
}

// One folder with the group "Group": a hidden region "Zone" of four lines, a circle "Ring". A map of a
// 1000 km theater on 600 x 400 pixels centred on (500, 500) km at zoom 1 takes the clicks.
struct Fixture {
    AreaModel Areas;
    AreaNotices Seen;
    AreaEditSession Session{Areas, Measure};
    SettingsRecord Settings;
    MapView Map{std::make_unique<RecordingSurface>(600 * T, 400 * T)};
    MapInputHost Host;
    MapInput Input{Map, Settings, Host};
    int Changes = 0;

    Fixture()
    {
        Areas.AreaFolders.Add(AreaFolder{"Folder", FlagTrue});
        AreaGroup group;
        group.Name = "Group";
        group.Visible = FlagTrue;
        group.FolderIndex = 1;
        AreaRecord zone = NewAreaRecord();
        zone.Name = "Zone";
        zone.Visible = FlagFalse;
        zone.Color = StoredColour;
        for (int k = 0; k < 4; ++k) {
            zone.Lines.Add(Line(k, k, k + 1, k + 1));
        }
        zone.FlightPlanPoints.Add(FlightPlanPoint{1, 2, 0, PointTypeNav});
        AreaBoundingBox(zone);
        group.Areas.Add(zone);
        AreaRecord ring = NewAreaRecord();
        ring.Name = "Ring";
        ring.Kind = AreaKindCircle;
        ring.X = 500;
        ring.Y = 500;
        ring.Radius = 5;
        ring.Color = StoredColour;
        AreaBoundingBox(ring);
        group.Areas.Add(ring);
        Areas.AreaGroups.Add(group);
        Areas.AddObserver(Seen);
        Session.Changed = [this] { ++Changes; };

        ShowAreasOnTheater(Map, Settings, Areas, Session.Preview());
        Settings.MapAutofocus = false;
        Input.Areas = &Session;
    }

    AreaRecord& Stored(std::size_t i) { return Areas.AreaGroups[1].Areas[i]; }

    // A left click on the map at (x, y) km.
    void Click(double x, double y)
    {
        Input.MouseMove(0, Map.View().MapToSurfaceX(x, Map.Surface().Width()),
                        Map.View().MapToSurfaceY(y, Map.Surface().Height()));
        Input.MouseDown(MouseLeft);
    }

    std::vector<AreaLine> Lines() const
    {
        return std::vector<AreaLine>(Session.Area().Lines.begin(), Session.Area().Lines.end());
    }

    std::vector<std::string> FirstCells(const std::vector<EditorRow>& rows) const
    {
        std::vector<std::string> cells;
        for (const EditorRow& row : rows) {
            cells.push_back(row.Cells[1]);
        }
        return cells;
    }
};

} // namespace

TEST(AreaEditSession, AStoredAreaUnderEditLeavesTheMapToItsPreview)
{
    Fixture f;
    f.Stored(2).Visible = FlagFalse;
    ASSERT_TRUE(f.Session.OpenStored(1, 2));
    EXPECT_EQ(f.Session.Caption(), "Circle in Group");
    EXPECT_TRUE(f.Stored(2).BeingEdited);
    EXPECT_FALSE(f.Session.Area().BeingEdited);
    // Filling draws once, at its end, and only then takes map input.
    EXPECT_EQ(f.Seen.Drawings, 1);
    EXPECT_EQ(f.Changes, 1);
    EXPECT_TRUE(f.Session.AreaInputMode());

    f.Map.DrawMap();
    // The stored circle is not drawn, hidden as it is; its working copy is, in its colour.
    auto& surface = static_cast<RecordingSurface&>(f.Map.Surface());
    std::vector<DrawOp> circles;
    for (const DrawOp& op : surface.OfKind(DrawOpKind::Circle)) {
        if (op.ForeColor == StoredColour) {
            circles.push_back(op);
        }
    }
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0].Radius, T * 5 * 1.852, 1e-9);
    // The stored area alone, marked, is left out by the map's own layer even when visible.
    f.Stored(2).Visible = FlagTrue;
    surface.Ops.clear();
    DrawAreaLayer(surface, f.Map.View(), f.Settings, f.Areas.AreaFolders, f.Areas.AreaGroups, {0, 0, 1000, 1000});
    EXPECT_TRUE(surface.Ops.empty());
}

TEST(AreaEditSession, OkStoresTheWorkingCopyVisibleWithAFreshBoxAndCancelKeepsTheStoredArea)
{
    for (const bool ok : {true, false}) {
        Fixture f;
        const AreaRecord before = f.Stored(1);
        ASSERT_TRUE(f.Session.OpenStored(1, 1));
        EXPECT_EQ(f.Session.Caption(), "Region in Group");
        f.Session.EditBox(AreaBox::Text13, "Renamed");
        f.Click(500, 500);
        f.Click(510, 490);
        ASSERT_EQ(f.Session.Area().Lines.Count(), 5u);
        f.Seen.Drawings = 0;
        if (ok) {
            f.Session.Ok();
        } else {
            f.Session.Cancel();
        }
        EXPECT_FALSE(f.Session.IsOpen());
        EXPECT_FALSE(f.Session.AreaInputMode());
        EXPECT_FALSE(f.Session.Preview().AreaEditorOpen());
        EXPECT_EQ(f.Seen.Drawings, 1);
        const AreaRecord& stored = f.Stored(1);
        EXPECT_FALSE(stored.BeingEdited);
        if (!ok) {
            EXPECT_EQ(stored, before);
            continue;
        }
        EXPECT_EQ(stored.Name, "Renamed");
        EXPECT_EQ(stored.Visible, FlagTrue);
        EXPECT_EQ(stored.Lines[5], Line(500, 500, 510, 490));
        EXPECT_EQ(stored.Bounds, (BoundingBox{0, 0, 510, 500}));
        EXPECT_EQ(f.Areas.AreaGroups[1].Areas.Count(), 2u);
    }
}

// The areas loaded anew under an open editor (another theater's file, of the same shape): OK and Cancel
// leave the new areas alone, a new area included.
TEST(AreaEditSession, OkWritesNothingIntoAreasLoadedAfterItOpened)
{
    for (const bool isNew : {false, true}) {
        Fixture f;
        ASSERT_TRUE(isNew ? f.Session.OpenNew(1) : f.Session.OpenStored(1, 1));
        f.Session.EditBox(AreaBox::Text13, "Renamed");
        const OneBasedList<AreaFolder> folders = f.Areas.AreaFolders;
        const OneBasedList<AreaGroup> groups = f.Areas.AreaGroups;
        // What a theater switch does to the model: cleared, then filled from the other file.
        f.Areas.Clear();
        f.Areas.AreaFolders = folders;
        f.Areas.AreaGroups = groups;
        f.Session.Ok();
        EXPECT_FALSE(f.Session.IsOpen());
        EXPECT_EQ(f.Areas.AreaGroups, groups) << (isNew ? "new" : "stored");
    }
}

TEST(AreaEditSession, RegionClicksMakeLinesInTwoClickAndSingleClickMode)
{
    Fixture f;
    ASSERT_TRUE(f.Session.OpenNew(1));
    EXPECT_EQ(f.Session.Caption(), "New Area in Group");
    ASSERT_TRUE(f.Session.RegionSelected());

    // Two clicks per line.
    f.Click(500, 500);
    EXPECT_TRUE(f.Lines().empty());
    EXPECT_EQ(f.Session.Instruction(), "First point added, click for second point...");
    f.Click(510, 500);
    EXPECT_EQ(f.Lines(), (std::vector<AreaLine>{Line(500, 500, 510, 500)}));
    EXPECT_EQ(f.Session.Instruction(), "Click on the map to add points...");

    // A chain: A, B, C give A-B and B-C; unchecked, D then E give D-E alone.
    f.Session.ResetLines();
    f.Session.SetSingleClick(true);
    f.Click(500, 500);
    f.Click(520, 500);
    f.Click(520, 480);
    f.Session.SetSingleClick(false);
    f.Click(400, 400);
    f.Click(450, 450);
    EXPECT_EQ(f.Lines(),
              (std::vector<AreaLine>{Line(500, 500, 520, 500), Line(520, 500, 520, 480), Line(400, 400, 450, 450)}));
    EXPECT_EQ(f.Session.SelectedLine(), 3);
    ASSERT_EQ(f.Session.LineRows().size(), 3u);
    EXPECT_EQ(f.Session.LineRows()[2].Cells, (std::vector<std::string>{"3", "400.00", "400.00", "450.00", "450.00"}));
}

TEST(AreaEditSession, ClicksOfTheOtherKindsMoveTheAnchorOrAddPoints)
{
    Fixture f;
    ASSERT_TRUE(f.Session.OpenNew(1));
    f.Session.ChooseKind(AreaKindCircle);
    f.Click(500.004, 499.996);
    // The circle's own boxes, read back: the anchor keeps two decimals.
    EXPECT_EQ(f.Session.Box(AreaBox::Text3), "500.00");
    EXPECT_EQ(f.Session.Box(AreaBox::Text4), "500.00");
    EXPECT_EQ(f.Session.Box(AreaBox::Text8), "0.00");
    EXPECT_EQ(f.Session.Area().X, 500);
    EXPECT_EQ(f.Session.Area().Y, 500);

    f.Session.ChooseKind(AreaKindFlightPlan);
    EXPECT_EQ(f.Session.Box(AreaBox::Text8), "500.00");
    f.Click(510, 500);
    ASSERT_EQ(f.Session.PointRows().size(), 1u);
    EXPECT_EQ(f.Session.PointRows()[0].Cells, (std::vector<std::string>{"1", "510.00", "500.00", "0", "Nav Point"}));
    EXPECT_EQ(f.Session.SelectedPoint(), 1);
    EXPECT_EQ(f.Session.Preview().State.SelectedPoint, 1u);
    f.Session.Ok();
    // Opened again, the list shows the altitude with two decimals.
    ASSERT_TRUE(f.Session.OpenStored(1, 3));
    EXPECT_EQ(f.Session.PointRows()[0].Cells[3], "0.00");
}

TEST(AreaEditSession, KindChangesKeepEveryField)
{
    Fixture f;
    ASSERT_TRUE(f.Session.OpenStored(1, 1));
    f.Session.ChooseKind(AreaKindCircle);
    f.Session.EditBox(AreaBox::Text5, "1,5");
    EXPECT_EQ(f.Session.Area().Radius, 1.5);
    f.Session.LeaveBox(AreaBox::Text5);
    EXPECT_EQ(f.Session.Box(AreaBox::Text5), "1.50");
    f.Session.EditBox(AreaBox::Text3, "abc");
    EXPECT_EQ(f.Session.Area().X, 0);
    f.Session.ChooseKind(AreaKindRegion);
    EXPECT_EQ(f.Session.Area().Lines.Count(), 4u);
    f.Session.ChooseKind(AreaKindCircle);
    f.Session.Ok();
    const AreaRecord& stored = f.Stored(1);
    EXPECT_EQ(stored.Kind, AreaKindCircle);
    EXPECT_EQ(stored.Radius, 1.5);
    EXPECT_EQ(stored.Lines.Count(), 4u);
    EXPECT_EQ(stored.FlightPlanPoints.Count(), 1u);
    EXPECT_EQ(stored.Bounds.MaxX, static_cast<float>(1.5 * 1.852));

    EXPECT_TRUE(NumberBoxAccepts('7'));
    EXPECT_TRUE(NumberBoxAccepts(','));
    EXPECT_TRUE(NumberBoxAccepts(8));
    EXPECT_FALSE(NumberBoxAccepts('-'));
    EXPECT_FALSE(NumberBoxAccepts('e'));
}

TEST(AreaEditSession, DeletingLinesAndPointsKeepsTheSelectionInTheList)
{
    struct Case {
        const char* What;
        bool Bulk;
        int Selected;
        std::vector<int> Checked;
        std::vector<std::string> Left; // X1 of the lines left
        int SelectedAfter;
    };
    const Case cases[] = {
        {"line 4 of 4", false, 4, {}, {"0.00", "1.00", "2.00"}, 3},
        {"line 2 of 4", false, 2, {}, {"0.00", "2.00", "3.00"}, 2},
        {"bulk: rows 1 and 3 of 4", true, 2, {1, 3}, {"1.00", "3.00"}, 1},
        {"bulk: nothing checked", true, 2, {}, {"0.00", "1.00", "2.00", "3.00"}, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.Session.OpenStored(1, 1));
        EXPECT_EQ(f.Session.SelectedLine(), 1) << c.What;
        f.Session.SetBulkDelete(c.Bulk);
        f.Session.ClickLine(c.Selected);
        for (int row : c.Checked) {
            f.Session.CheckLine(row, true);
        }
        // The highlights follow: the selected line, or in bulk delete the checked ones.
        const std::vector<std::size_t> highlighted =
            c.Bulk ? std::vector<std::size_t>(c.Checked.begin(), c.Checked.end())
                   : std::vector<std::size_t>{static_cast<std::size_t>(c.Selected)};
        EXPECT_EQ(f.Session.Preview().State.HighlightedLines, highlighted) << c.What;
        f.Session.DeleteLine();
        EXPECT_EQ(f.FirstCells(f.Session.LineRows()), c.Left) << c.What;
        EXPECT_EQ(f.Session.SelectedLine(), c.SelectedAfter) << c.What;
        EXPECT_EQ(f.Session.Area().Lines.Count(), c.Left.size()) << c.What;
    }

    // The only point deleted: an empty list with nothing selected.
    Fixture f;
    ASSERT_TRUE(f.Session.OpenStored(1, 1));
    f.Session.DeletePoint();
    EXPECT_TRUE(f.Session.PointRows().empty());
    EXPECT_EQ(f.Session.SelectedPoint(), 0);
    f.Session.DeletePoint();
    EXPECT_TRUE(f.Session.Area().FlightPlanPoints.Empty());
}

TEST(AreaEditSession, BulkDeleteAndPointDialogsTakeMapInputAway)
{
    Fixture f;
    ASSERT_TRUE(f.Session.OpenStored(1, 1));
    f.Session.SetSelectAll(true);
    f.Session.SetBulkDelete(true);
    EXPECT_FALSE(f.Session.AreaInputMode());
    EXPECT_FALSE(f.Session.InstructionVisible());
    // Entering bulk delete clears "Select All" with the check marks it set.
    EXPECT_FALSE(f.Session.SelectAll());
    EXPECT_FALSE(f.Session.LineRows()[0].Checked);
    f.Click(10, 10);
    f.Click(20, 20);
    EXPECT_EQ(f.Session.Area().Lines.Count(), 4u);
    f.Session.SetBulkDelete(false);
    EXPECT_TRUE(f.Session.AreaInputMode());

    f.Session.PointDialogOpened();
    EXPECT_FALSE(f.Session.AreaInputMode());
    f.Click(10, 10);
    f.Click(20, 20);
    EXPECT_EQ(f.Session.Area().Lines.Count(), 4u);
    f.Session.PointDialogClosed();
    EXPECT_TRUE(f.Session.AreaInputMode());

    // A dialog that closes after the editor closed, or in bulk delete, does not switch input on.
    f.Session.PointDialogOpened();
    f.Session.SetBulkDelete(true);
    f.Session.PointDialogClosed();
    EXPECT_FALSE(f.Session.AreaInputMode());
    f.Session.SetBulkDelete(false);
    f.Session.PointDialogOpened();
    f.Session.Cancel();
    f.Session.PointDialogClosed();
    EXPECT_FALSE(f.Session.AreaInputMode());
    f.Session.ApplyLine(0, "1", "2", "3", "4");
    EXPECT_EQ(f.Stored(1).Lines.Count(), 4u);
}

TEST(AreaEditSession, PointDialogsWriteBack)
{
    Fixture f;
    ASSERT_TRUE(f.Session.OpenStored(1, 1));
    f.Session.ApplyLine(0, "10", "20", "30,5", "");
    EXPECT_EQ(f.Session.Area().Lines[5], Line(10, 20, 30.5, 0));
    EXPECT_EQ(f.Session.SelectedLine(), 5);
    // An edit of line 3 with the boxes as the dialog showed them: two decimals, row 1 selected after.
    f.Session.ApplyLine(3, "2.00", "2.00", "3.00", "3.00");
    EXPECT_EQ(f.Session.Area().Lines[3], Line(2, 2, 3, 3));
    EXPECT_EQ(f.Session.SelectedLine(), 1);

    f.Session.ChooseKind(AreaKindFlightPlan);
    f.Session.ApplyPoint(0, "5", "6", "1234,6", PointTypeIP);
    ASSERT_EQ(f.Session.PointRows().size(), 2u);
    EXPECT_EQ(f.Session.PointRows()[1].Cells, (std::vector<std::string>{"2", "5.00", "6.00", "1235", "IP Point"}));
    f.Session.ApplyPoint(1, "7", "8", "9", PointTypeTarget);
    EXPECT_EQ(f.Session.Area().FlightPlanPoints[1], (FlightPlanPoint{7, 8, 9, PointTypeTarget}));
    EXPECT_EQ(f.Session.PointRows()[0].Cells[4], "Target Point");
    EXPECT_EQ(f.Session.SelectedPoint(), 1);
}

TEST(AreaEditSession, ANewIconAtThePointer)
{
    Fixture f;
    ASSERT_TRUE(f.Session.OpenNewIcon(1, 123.456, 78.9));
    EXPECT_TRUE(f.Session.OpenedFromIconMenu());
    EXPECT_EQ(f.Session.Caption(), "New Area in Group");
    EXPECT_EQ(f.Session.Kind(), AreaKindIcon);
    EXPECT_EQ(f.Session.Box(AreaBox::Text8), "123.46");
    EXPECT_EQ(f.Session.Box(AreaBox::Text7), "78.90");
    EXPECT_EQ(f.Session.Box(AreaBox::Text13), "New Area");
    // Only one editor at a time.
    EXPECT_FALSE(f.Session.OpenNew(1));
    f.Session.SelectIcon(7);
    f.Session.Ok();
    const AreaRecord& icon = f.Stored(3);
    EXPECT_EQ(icon.Name, "New Area");
    EXPECT_EQ(icon.IconIndex, 7);
    EXPECT_EQ(icon.X, 123.46);
    EXPECT_DOUBLE_EQ(icon.Bounds.MinX, 123.46 - 20);
    EXPECT_DOUBLE_EQ(icon.Bounds.MaxY, 78.9 + 20);
    EXPECT_FALSE(f.Session.OpenStored(1, 4));
    EXPECT_FALSE(f.Session.OpenNew(2));
}

TEST(AreaEditSession, TheNamesOfKindsAndPointTypes)
{
    EXPECT_EQ(ShapeToText(5), "FlightPlan");
    EXPECT_EQ(ShapeToText(6), "");
    EXPECT_EQ(FlightPlanPointTypeName(3), "Target Point");
    EXPECT_EQ(FlightPlanPointTypeName(0), "");
}
