// A mission briefing made into areas: units, point types, skipped entries and the names of what is made.
#include "display/areas/MissionImport.h"

#include <gtest/gtest.h>

namespace {

constexpr double FtPerKm = 3279.98;

// Steerpoints, threats and lines with the cases the import tells apart. The section and some keys are
// written in another case than the import asks for.
const char* const MissionFile = "[MISSION]\r\n"
                                "title=Strike North\r\n"
                                "[Stpt]\r\n"
                                "target_0=328000, 656000, -5000, 1\r\n"
                                "target_1=0, 0, 0, 1\r\n"
                                "target_2=100, 0, 0, 1\r\n"
                                "target_3=  3279.98 ,  6559.96 , 0 , 9\r\n"
                                "Target_4=10000, 20000, 0, 10\r\n"
                                "target_5=10000, 20000, 0, -1\r\n"
                                "target_6=1, 2, 3\r\n"
                                "target_7=5000ft, 7000x, -100, 2\r\n"
                                "target_8=1, 1, 1, 9.5\r\n"
                                "target_9=1, 1, 1, 8.5\r\n"
                                "target_23=0, 0, 0, 0\r\n"
                                "ppt_0=60761.1549, 121522.3098, 0, 6076.11549\r\n"
                                "ppt_1=0, 100, 0, 500\r\n"
                                "ppt_2=100, 0, 0, 500\r\n"
                                "ppt_3=100, 200, 0, 0\r\n"
                                "PPT_4=100, 200, 999, 12152.23098\r\n"
                                "ppt_5=100, 200, 0\r\n"
                                "lineSTPT_5=3279.98, 3279.98\r\n"
                                "lineSTPT_6=0, 5\r\n"
                                "linestpt_7=6559.96, 9839.94, 77\r\n"
                                "lineSTPT_15=100, 200\r\n"
                                "lineSTPT_16=100\r\n";

// Keeps the order of the list, so one comparison checks the number of groups, their names and
// their sequence together.
std::vector<std::string> GroupNames(const MissionAreas& m)
{
    std::vector<std::string> names;
    for (const AreaGroup& g : m.Groups) {
        names.push_back(g.Name);
    }
    return names;
}

} // namespace

// Steerpoints come first, then the usable threats, then the lines. ppt_1 and ppt_2 drop out
// because one coordinate is zero, ppt_3 because its radius is zero and ppt_5 because it has three
// values instead of four. PPT_4 shows that a gap in the numbering does not end the search and that
// a group keeps the number from the file.
TEST(MissionImportTest, MakesTheFolderAndItsGroupsInOrder)
{
    const MissionAreas m = ReadMissionAreas(IniDocument::Parse(MissionFile));
    ASSERT_EQ(m.What, MissionAreas::Outcome::Read) << m.Error;
    EXPECT_EQ(m.Folder, (AreaFolder{"Strike North", FlagTrue}));
    // Threats 1, 2, 3 and 5 are unusable: their numbers are missing. The lines group comes once.
    const std::vector<std::string> expected = {"STPs", "PPT_0", "PPT_4", "STP Lines"};
    EXPECT_EQ(GroupNames(m), expected);
    for (const AreaGroup& g : m.Groups) {
        EXPECT_EQ(g.Visible, FlagTrue);
    }
}

TEST(MissionImportTest, SteerpointsBecomeOneFlightPlanInFeetConvertedToKm)
{
    const MissionAreas m = ReadMissionAreas(IniDocument::Parse(MissionFile));
    ASSERT_EQ(m.What, MissionAreas::Outcome::Read) << m.Error;
    // These lists count from 1: group 1 holds the steerpoints, and its single area is Areas[1].
    ASSERT_EQ(m.Groups[1].Areas.Count(), 1u);
    const AreaRecord& plan = m.Groups[1].Areas[1];
    EXPECT_EQ(plan.Name, "Strike North_STPs");
    EXPECT_EQ(plan.Kind, AreaKindFlightPlan);
    EXPECT_TRUE(plan.ShowWaypointAlt);
    // The axes change places: the second value of an entry becomes X and the first becomes Y. The
    // altitude changes its sign and stays in feet. So target_0=328000, 656000, -5000 is expected
    // at X 656000 / FtPerKm, Y 328000 / FtPerKm, altitude 5000. One zero coordinate does not drop
    // a steerpoint, as target_2 shows, and text after a number is ignored: 5000ft reads as 5000.
    struct Point {
        double X, Y, Alt;
        std::int16_t Type;
    };
    // Entries 1 (all zero), 5 (type -1) and 6 (three values) are skipped; type 9 is Nav, 10 Target,
    // 9.5 rounds to 10 and 8.5 to 8; the simulator's IP code 2 is below 10 and so Nav.
    const Point expected[] = {
        {656000 / FtPerKm, 328000 / FtPerKm, 5000, PointTypeNav},
        {0, 100 / FtPerKm, 0, PointTypeNav},
        {2, 1, 0, PointTypeNav},
        {20000 / FtPerKm, 10000 / FtPerKm, 0, PointTypeTarget},
        {7000 / FtPerKm, 5000 / FtPerKm, 100, PointTypeNav},
        {1 / FtPerKm, 1 / FtPerKm, -1, PointTypeTarget},
        {1 / FtPerKm, 1 / FtPerKm, -1, PointTypeNav},
    };
    // Must stop the test on a mismatch, because the loop indexes the points by the length of the
    // expected array. The array counts from 0 and the list from 1, hence i + 1 below.
    ASSERT_EQ(plan.FlightPlanPoints.Count(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const FlightPlanPoint& p = plan.FlightPlanPoints[i + 1];
        EXPECT_DOUBLE_EQ(p.X, expected[i].X);
        EXPECT_DOUBLE_EQ(p.Y, expected[i].Y);
        EXPECT_EQ(p.Alt, expected[i].Alt);
        EXPECT_EQ(p.PointType, expected[i].Type);
    }
    // The box is the extent of the points widened by 15 km on each side, given as least X, least
    // Y, greatest X, greatest Y. The least X is 0, from target_2, the least Y is the 1 foot of
    // target_8 and target_9, and target_0 supplies both upper ends.
    EXPECT_EQ(plan.Bounds, (BoundingBox{-15, 1 / FtPerKm - 15, 656000 / FtPerKm + 15, 328000 / FtPerKm + 15}));
}

TEST(MissionImportTest, ThreatsBecomeAnIconAndACircleInNauticalMiles)
{
    const MissionAreas m = ReadMissionAreas(IniDocument::Parse(MissionFile));
    ASSERT_EQ(m.What, MissionAreas::Outcome::Read) << m.Error;
    // Group 1 belongs to the steerpoints, so PPT_0 is group 2 and PPT_4 group 3. Within a threat's
    // group the icon comes before the circle.
    const AreaGroup& first = m.Groups[2];
    ASSERT_EQ(first.Areas.Count(), 2u);
    const AreaRecord& icon = first.Areas[1];
    const AreaRecord& circle = first.Areas[2];
    EXPECT_EQ(icon.Name, "Strike North_PPT_0 Icon");
    EXPECT_EQ(icon.Kind, AreaKindIcon);
    EXPECT_EQ(icon.IconIndex, 3);
    EXPECT_EQ(icon.Radius, 0);
    EXPECT_DOUBLE_EQ(icon.X, 121522.3098 / FtPerKm);
    EXPECT_DOUBLE_EQ(icon.Y, 60761.1549 / FtPerKm);
    // An icon has no radius to take its extent from, so its box reaches a fixed 20 km to each
    // side.
    EXPECT_EQ(icon.Bounds, (BoundingBox{icon.X - 20, icon.Y - 20, icon.X + 20, icon.Y + 20}));
    EXPECT_EQ(circle.Name, "Strike North_PPT_0 Circle");
    EXPECT_EQ(circle.Kind, AreaKindCircle);
    EXPECT_EQ(circle.IconIndex, 3);
    // The radius is stored in nautical miles although positions are in kilometres: the 6076.11549
    // feet of ppt_0 make 1.
    EXPECT_DOUBLE_EQ(circle.Radius, 1.0);
    EXPECT_EQ(circle.X, icon.X);
    EXPECT_EQ(circle.Y, icon.Y);
    // The box is in kilometres, so the radius is multiplied by 1.852 first. The product passes
    // through float, which changes its low digits; the plain double would give slightly different
    // edges.
    const double r = static_cast<float>(circle.Radius * 1.852);
    EXPECT_EQ(circle.Bounds, (BoundingBox{circle.X - r, circle.Y - r, circle.X + r, circle.Y + r}));
    // The circle of PPT_4, whose 12152.23098 feet are twice the radius of ppt_0.
    EXPECT_DOUBLE_EQ(m.Groups[3].Areas[2].Radius, 2.0);
    // The defaults every imported area carries.
    for (const AreaRecord* a : {&icon, &circle}) {
        EXPECT_EQ(a->Color, 0);
        EXPECT_EQ(a->Visible, FlagTrue);
        EXPECT_TRUE(a->ShowWaypointAlt);
        EXPECT_EQ(a->WaypointAltFont, (FontSpec{"OCR A Extended", 8.0f, true}));
        EXPECT_EQ(a->TextFont, (FontSpec{"Verdana", 8.0f}));
        // The OR is zero only when all three fields are zero.
        EXPECT_EQ(a->Reserved1 | a->Reserved2 | a->Reserved3, 0);
        EXPECT_FALSE(a->BeingEdited);
    }
}

// Entries 5 to 7 belong to block 2 and entry 15 to block 4. Blocks 1 and 3 have no entries and
// make no area, yet the others keep their own numbers instead of being counted through as 1 and 2.
TEST(MissionImportTest, LineBlocksAreNamedByTheirBlockNumber)
{
    const MissionAreas m = ReadMissionAreas(IniDocument::Parse(MissionFile));
    ASSERT_EQ(m.What, MissionAreas::Outcome::Read) << m.Error;
    const AreaGroup& lines = m.Groups[4];
    ASSERT_EQ(lines.Areas.Count(), 2u);
    EXPECT_EQ(lines.Areas[1].Name, "Strike North_Line 2");
    EXPECT_EQ(lines.Areas[2].Name, "Strike North_Line 4");
    EXPECT_FALSE(lines.Areas[1].ShowWaypointAlt);
    ASSERT_EQ(lines.Areas[1].FlightPlanPoints.Count(), 2u);
    // Only two values of a line entry are used, with the axes exchanged as for steerpoints;
    // altitude and type are fixed at 0 and Nav.
    EXPECT_EQ(lines.Areas[1].FlightPlanPoints[1], (FlightPlanPoint{1, 1, 0, PointTypeNav}));
    // This is linestpt_7, the second point because lineSTPT_6 has a zero coordinate and is
    // skipped. Its third value, 77, has no effect.
    EXPECT_DOUBLE_EQ(lines.Areas[1].FlightPlanPoints[2].X, 3);
    EXPECT_DOUBLE_EQ(lines.Areas[1].FlightPlanPoints[2].Y, 2);
    // A single point is enough for a line area. lineSTPT_16 has one value and adds nothing.
    EXPECT_EQ(lines.Areas[2].FlightPlanPoints.Count(), 1u);
}

// The only steerpoint is all zero and therefore skipped. No empty steerpoint group is left behind,
// and the outcome is still Read, since the title alone is enough for a folder.
TEST(MissionImportTest, AFileWithoutUsableEntriesStillMakesItsFolder)
{
    const MissionAreas m =
        ReadMissionAreas(IniDocument::Parse("[MISSION]\r\ntitle=Quiet\r\n[STPT]\r\ntarget_0=0,0,0,1\r\n"));
    ASSERT_EQ(m.What, MissionAreas::Outcome::Read);
    EXPECT_EQ(m.Folder.Name, "Quiet");
    EXPECT_TRUE(m.Groups.Empty());
}

TEST(MissionImportTest, WithoutATitleOrWithATypeCodeBeyond32BitsNothingIsMade)
{
    // The steerpoint is usable here, so the missing title alone is what prevents the import.
    const MissionAreas untitled = ReadMissionAreas(IniDocument::Parse("[STPT]\r\ntarget_0=100,100,0,1\r\n"));
    EXPECT_EQ(untitled.What, MissionAreas::Outcome::NoTitle);
    EXPECT_TRUE(untitled.Groups.Empty());
    // 3000000000 exceeds 2147483647, the largest 32-bit signed value. The entry's coordinates are
    // all zero, so its type is converted before the entry could be skipped. The valid target_0
    // ahead of it is not kept either: a failure leaves no partial groups, and the error names the
    // key.
    const MissionAreas overflow = ReadMissionAreas(
        IniDocument::Parse("[MISSION]\r\ntitle=T\r\n[STPT]\r\ntarget_0=100,100,0,1\r\ntarget_1=0,0,0,3000000000\r\n"));
    EXPECT_EQ(overflow.What, MissionAreas::Outcome::Failed);
    EXPECT_NE(overflow.Error.find("target_1"), std::string::npos);
    EXPECT_TRUE(overflow.Groups.Empty());
}

// Folder 1 exists beforehand, so the two imports must land in folders 2 and 3. Importing the same
// mission again neither merges with nor replaces the first import.
TEST(MissionImportTest, EachImportAppendsItsOwnFolderAndGroups)
{
    const MissionAreas m = ReadMissionAreas(IniDocument::Parse(MissionFile));
    AreaModel model;
    model.AreaFolders.Add(AreaFolder{"Mine", FlagTrue});
    AppendMissionAreas(model, m);
    AppendMissionAreas(model, m);
    ASSERT_EQ(model.AreaFolders.Count(), 3u);
    EXPECT_EQ(model.AreaFolders[2], model.AreaFolders[3]);
    ASSERT_EQ(model.AreaGroups.Count(), 8u);
    for (std::size_t g = 1; g <= 8; ++g) {
        // Each import brings four groups, which must point at the folder added with them: groups 1
        // to 4 at folder 2, groups 5 to 8 at folder 3.
        EXPECT_EQ(model.AreaGroups[g].FolderIndex, g <= 4 ? 2 : 3);
    }
}
