// The area lists' shared operations: find or add a folder or group, the temporary groups, the change
// notices, and the bounding box of every kind.
#include "display/areas/AreaModel.h"
#include "display/mapview/RecordingSurface.h"
#include "tests/areas/AreaFixtures.h"

#include <gtest/gtest.h>

namespace {

// Serves both as input and as the expected value of a whole-group comparison, so it leaves Areas
// empty like a newly added group.
AreaGroup Group(const std::string& name, std::int32_t folder)
{
    AreaGroup g;
    g.Name = name;
    g.Visible = FlagTrue;
    g.FolderIndex = folder;
    return g;
}

} // namespace

// GoogleTest builds a new fixture for each test, so the notice counts start from zero, and SetUp
// registers the observer before any test body changes the model.
class AreaModelOps : public ::testing::Test {
protected:
    void SetUp() override { Model.AddObserver(Observer); }
    AreaModel Model;
    AreaNotices Observer;
};

TEST_F(AreaModelOps, FindOrAddAreaFolderFindsAnyCaseAndStandsInTemporaryFolderForAnEmptyName)
{
    Model.AreaFolders.Add(AreaFolder{"Imported Objectives", FlagFalse});
    EXPECT_EQ(Model.FindOrAddAreaFolder(""), 2);
    EXPECT_EQ(Model.AreaFolders[2], (AreaFolder{"Temporary Folder", FlagTrue}));
    EXPECT_EQ(Model.FindOrAddAreaFolder(""), 2);
    EXPECT_EQ(Model.FindOrAddAreaFolder("temporary FOLDER"), 2);
    EXPECT_EQ(Model.FindOrAddAreaFolder("IMPORTED objectives"), 1);
    // Four calls added one folder: the first created it and the others found an existing one.
    EXPECT_EQ(Model.AreaFolders.Count(), 2u);
    // Every call rebuilds the tree, also when it only found a folder.
    EXPECT_EQ(Observer.Trees, std::vector<std::string>(4, ""));
    EXPECT_EQ(Observer.Drawings, 0);
}

TEST_F(AreaModelOps, AddTempAreaGroupTakesTheSmallestFreeNumberOfAnyFolder)
{
    struct Case {
        std::vector<std::string> Existing;
        std::string Expected;
    };
    // Names are compared without case and as a whole. With 1 and 3 taken the gap at 2 is filled.
    // "Temp Area 10" does not take number 1, and neither does "Temp Area1", which lacks the space.
    const Case cases[] = {
        {{}, "Temp Area 1"},
        {{"Temp Area 1", "temp area 3"}, "Temp Area 2"},
        {{"TEMP AREA 2", "Temp Area 1"}, "Temp Area 3"},
        {{"Temp Area 10", "Temp Area1"}, "Temp Area 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        Model.Clear();
        Model.AreaFolders.Add(AreaFolder{"A", FlagTrue});
        Model.AreaFolders.Add(AreaFolder{"B", FlagTrue});
        for (std::size_t i = 0; i < c.Existing.size(); ++i) {
            // Spread over both folders: the numbers of other folders count too.
            Model.AreaGroups.Add(Group(c.Existing[i], static_cast<std::int32_t>(1 + i % 2)));
        }
        const std::int32_t index = Model.AddTempAreaGroup(2);
        // Stops the test here on a mismatch, because the next line uses the index to reach into
        // the list. The new group is expected at the end.
        ASSERT_EQ(index, static_cast<std::int32_t>(Model.AreaGroups.Count()));
        EXPECT_EQ(Model.AreaGroups[static_cast<std::size_t>(index)], Group(c.Expected, 2));
    }
    // Clear keeps the observer registered, and the total leaves room for one tree notice per added
    // group and none from Clear.
    EXPECT_EQ(Observer.Trees.size(), std::size(cases));
}

TEST_F(AreaModelOps, FindOrAddAreaGroupSearchesEveryFolder)
{
    Model.AreaFolders.Add(AreaFolder{"One", FlagTrue});
    Model.AreaFolders.Add(AreaFolder{"Two", FlagTrue});
    Model.AreaGroups.Add(Group("ALPHA", 1));
    // The folder argument matters only when a group has to be added. ALPHA is found in folder 1
    // although folder 2 was asked for, and it stays in folder 1.
    EXPECT_EQ(Model.FindOrAddAreaGroup("Alpha", 2), 1);
    EXPECT_EQ(Model.AreaGroups[1].FolderIndex, 1);
    EXPECT_EQ(Model.FindOrAddAreaGroup("Bravo", 2), 2);
    EXPECT_EQ(Model.AreaGroups[2], Group("Bravo", 2));
    EXPECT_EQ(Model.AreaGroups.Count(), 2u);
    EXPECT_EQ(Observer.Trees.size(), 2u);
}

TEST_F(AreaModelOps, ARemovedObserverHearsNothingMore)
{
    AreaNotices other;
    Model.AddObserver(other);
    // The second registration must have no effect: one drawing notice is counted once, and a
    // single RemoveObserver ends all notices.
    Model.AddObserver(other);
    Model.NotifyDrawingChanged();
    Model.RemoveObserver(other);
    Model.NotifyGroupListChanged();
    Model.NotifyTreeChanged("D3");
    EXPECT_EQ(other.Drawings, 1);
    EXPECT_EQ(other.GroupLists, 0);
    EXPECT_TRUE(other.Trees.empty());
    EXPECT_EQ(Observer.Drawings, 1);
    EXPECT_EQ(Observer.GroupLists, 1);
    EXPECT_EQ(Observer.Trees, std::vector<std::string>{"D3"});
}

TEST(AreaBoundingBoxTest, EachKindGetsItsBox)
{
    AreaRecord region = NewAreaRecord();
    // End points come in either order, so both ends count on each axis: x runs over 5, -3, 7 and
    // 4, giving -3 to 7, and y over 6, 9, -2 and 4, giving -2 to 9.
    region.Lines.Add(AreaLine{5, 6, -3, 9});
    region.Lines.Add(AreaLine{7, -2, 4, 4});
    AreaRecord noLines = NewAreaRecord();
    // A leftover box shows that a region without lines is reset to zeros and does not keep its old
    // bounds.
    noLines.Bounds = {1, 1, 2, 2};

    AreaRecord circle = NewAreaRecord();
    circle.Kind = AreaKindCircle;
    circle.X = 100;
    circle.Y = 50;
    circle.Radius = 10;
    // The radius is in nautical miles and the box in km: 10 becomes 18.52, so x runs from about
    // 81.48 to 118.52. The rounding through float is repeated here because a plain double differs
    // in its last digits.
    const double r = static_cast<float>(10 * 1.852);
    AreaRecord dot = circle;
    dot.Radius = 0;

    AreaRecord icon = NewAreaRecord();
    // An icon's box reaches 20 km to each side whatever its other fields hold: 30 gives 10 to 50,
    // and 40 gives 20 to 60.
    icon.Kind = AreaKindIcon;
    icon.X = 30;
    icon.Y = 40;

    AreaRecord plan = NewAreaRecord();
    plan.Kind = AreaKindFlightPlan;
    // The extent of the points is widened by 15 km on each side: x from -5 to 12 becomes -20 to
    // 27, and y from 20 to 30 becomes 5 to 45. Without points only the margin around (0, 0) is
    // left.
    plan.FlightPlanPoints.Add(FlightPlanPoint{10, 20, 0, PointTypeNav});
    plan.FlightPlanPoints.Add(FlightPlanPoint{-5, 30, 0, PointTypeIP});
    plan.FlightPlanPoints.Add(FlightPlanPoint{12, 25, 0, PointTypeTarget});
    AreaRecord noPoints = plan;
    noPoints.FlightPlanPoints.Clear();

    AreaRecord other = NewAreaRecord();
    other.Kind = 9;
    other.Bounds = {1, 2, 3, 4};

    struct Case {
        const char* What;
        AreaRecord Area;
        BoundingBox Expected;
    };
    const Case cases[] = {
        {"region", region, {-3, -2, 7, 9}},
        {"region without lines", noLines, {0, 0, 0, 0}},
        {"circle", circle, {100 - r, 50 - r, 100 + r, 50 + r}},
        {"circle of radius 0", dot, {100, 50, 100, 50}},
        {"icon", icon, {10, 20, 50, 60}},
        {"flight plan", plan, {-20, 5, 27, 45}},
        {"flight plan without points", noPoints, {-15, -15, 15, 15}},
        {"other kind", other, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // AreaBoundingBox writes its result into the record, so it needs a copy that is not const.
        AreaRecord area = c.Area;
        AreaBoundingBox(area);
        EXPECT_EQ(area.Bounds, c.Expected);
    }
}

TEST(AreaBoundingBoxTest, ATextReachesItsPixelExtentInKmAtAnyZoom)
{
    // The recording surface measures 8 pixels per character across and 16 per line down, in twips of
    // 12 across and 20 down per pixel.
    RecordingSurface surface(2000, 1000, 12, 20);
    AreaRecord text = NewAreaRecord();
    text.Kind = AreaKindText;
    text.X = 100;
    text.Y = 200;
    text.Text = "Bridge";
    text.TextFont = FontSpec{"Courier New", 12.0f};
    AreaBoundingBox(text, SurfaceTextMeasure(surface));
    // Six characters make 48 pixels, each counted as one km, with a margin of 5 around the text: x
    // from 95 to 153. Text runs downwards from its anchor while map y grows upwards, so the height
    // lowers MinY to 179 and MaxY is just 205.
    EXPECT_EQ(text.Bounds, (BoundingBox{95, 200 - 16 - 5, 48 + 105, 205}));
    EXPECT_EQ(surface.Font, text.TextFont);
    // Without a measure the text counts as empty.
    AreaBoundingBox(text);
    EXPECT_EQ(text.Bounds, (BoundingBox{95, 195, 105, 205}));
}
