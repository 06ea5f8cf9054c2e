// Runways from the point files: the files' layouts, headings and runway numbers, the side letters of
// parallel runways, and the runway records that the chain of point headers gives an airbase.
#include "appkit/ScriptedPrompter.h"
#include "display/radio/AirbaseRunways.h"
#include "tools/simwriters/ObjectDatabaseWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(Runways, HeadingsAndNumbers)
{
    struct Case {
        std::int16_t heading;
        std::int16_t normalized;
        const char* number;
    };
    const Case cases[] = {
        {5, 5, "36"},      {15, 15, "02"},   {25, 25, "02"},   {90, 90, "09"},  {345, 345, "34"},
        {355, 355, "36"},  {360, 360, "36"}, {-10, 350, "35"}, {370, 10, "01"}, {0, 0, "36"},
        {-730, 350, "35"}, {1090, 10, "01"}, {271, 271, "27"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(NormalizeHeading(c.heading), c.normalized);
        EXPECT_EQ(RunwayNumber(NormalizeHeading(c.heading)), c.number);
    }
}

RunwayEnd End(std::int16_t heading, float x, float y)
{
    RunwayEnd end;
    end.Heading = heading;
    end.TypeTwoX = x;
    end.TypeTwoY = y;
    return end;
}

TEST(Runways, SideLetters)
{
    struct Case {
        RunwayEnd a;
        RunwayEnd b;
        const char* letter;
    };
    const Case cases[] = {
        // Landing east, the northern runway is on the left.
        {End(90, -3000, 500), End(90, -3000, -500), "L"},
        {End(90, -3000, -500), End(90, -3000, 500), "R"},
        // Landing west, the northern runway is on the right.
        {End(270, 3000, 500), End(270, 3000, -500), "R"},
        // Landing north, the western runway is on the left, also with the ends staggered.
        {End(0, -200, 0), End(0, 200, 900), "L"},
        {End(360, 200, 0), End(360, -200, 0), "R"},
        // Other headings, or both ends in one place: no letter.
        {End(90, 0, 500), End(270, 0, -500), ""},
        {End(90, 10, 10), End(90, 10, 10), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.Heading << " " << c.a.TypeTwoX << "," << c.a.TypeTwoY);
        EXPECT_EQ(RunwaySideLetter(c.a, c.b), c.letter);
    }
}

TEST(Runways, PointFilesKeepTheirFieldsAndFailShort)
{
    const std::vector<PointHeaderSpec> headers = {{8, 0, 0, 0, 1, 0}, {1, 3, -90, 7, 0, 2}};
    Result<std::vector<PointHeader>> h = ParsePointHeaders(PointHeaderFile(headers));
    ASSERT_TRUE(h) << h.Error();
    EXPECT_EQ(*h, (std::vector<PointHeader>{{8, 0, 0, 0, 1, 0}, {1, 3, -90, 7, 0, 2}}));
    Result<std::vector<PointRecord>> p = ParsePointData(PointDataFile({{1.5F, -2.25F, 514}}));
    ASSERT_TRUE(p) << p.Error();
    EXPECT_EQ(*p, (std::vector<PointRecord>{{1.5F, -2.25F, 514}}));

    // A count of 0 or below gives no records; a file shorter than its count, or one byte short, fails.
    EXPECT_TRUE(ParsePointHeaders(PointHeaderFile({}, 0))->empty());
    EXPECT_TRUE(ParsePointData(PointDataFile({{1, 2, 3}}, -1))->empty());
    EXPECT_FALSE(ParsePointHeaders(PointHeaderFile(headers, 3)));
    const std::string data = PointDataFile({{1, 2, 1}, {3, 4, 2}});
    EXPECT_FALSE(ParsePointData(data.substr(0, data.size() - 1)));
    EXPECT_FALSE(ParsePointData(""));
}

// One airbase objective (class 100) whose class data starts its chain at header first.
class RunwayBuild : public ::testing::Test {
protected:
    RunwayBuild() : tables(campaign, prompts)
    {
        campaign.Tables.ClassTable = {{1, 0, 0, 1}};
        campaign.Tables.ObjectiveClassTable = {{}, {"Airbase", 1, 0, 0}};
        campaign.Objectives.Resize(1);
        campaign.Objectives[1].Item.ClassIndex = 100;
        campaign.Objectives[1].Item.Station = 44;
        tables.PointHeaders = {{}};
    }

    // Appends header h; returns its index. The previous appended header leads to it.
    std::size_t Chain(PointHeader h)
    {
        if (tables.PointHeaders.size() > 1) {
            tables.PointHeaders.back().NextHeader = static_cast<std::int16_t>(tables.PointHeaders.size());
        }
        tables.PointHeaders.push_back(h);
        return tables.PointHeaders.size() - 1;
    }
    // A runway end with its two reference points.
    void EndOf(std::uint8_t runway, std::int16_t heading, PointRecord one, PointRecord two)
    {
        const auto first = static_cast<std::int16_t>(tables.PointData.size());
        tables.PointData.push_back(one);
        tables.PointData.push_back(two);
        Chain({RunwayEndKind, 2, heading, first, runway, 0});
    }
    void Runway(std::uint8_t runway) { Chain({RunwayOutlineKind, 0, 0, 0, runway, 0}); }

    std::vector<std::string> Designators()
    {
        EXPECT_EQ(tables.BuildAirbaseRunways(1), std::nullopt);
        EXPECT_EQ(tables.Airbases.Count(), 1u);
        std::vector<std::string> d;
        for (const RunwayRecord& r : tables.Airbases[1].Runways) {
            for (const RunwayEnd& e : r.Ends) {
                d.push_back(e.Designator);
            }
        }
        return d;
    }

    CampaignObjectives campaign;
    ScriptedPrompter prompts;
    AirbaseTables tables;
};

using Names = std::vector<std::string>;

TEST_F(RunwayBuild, ParallelRunwaysGetSideLetters)
{
    Runway(0);
    EndOf(0, 90, {-4000, 500, 1}, {-3000, 500, 2});
    EndOf(0, 270, {4000, 500, 257}, {3000, 500, 258});
    Runway(1);
    EndOf(1, 90, {-4000, -500, 513}, {-3000, -500, 514});
    EndOf(1, -90, {4000, -500, 1}, {3000, -500, 2});
    EXPECT_EQ(Designators(), (Names{"09L", "27R", "09R", "27L"}));
    const AirbaseRecord& a = tables.Airbases[1];
    EXPECT_EQ(a.StationId, 44);
    EXPECT_EQ(a.ObjectiveIndex, 1);
    EXPECT_EQ(a.Runways[1].Ends[1].Heading, 270);
    EXPECT_EQ(a.Runways[0].Ends[1].TypeOneX, 4000);
    EXPECT_EQ(a.Runways[0].Ends[1].TypeTwoX, 3000);
    EXPECT_EQ(a.Runways[1].Ends[0].TypeOneY, -500);
}

TEST_F(RunwayBuild, OneRunwayGetsPlainNumbers)
{
    EndOf(0, 90, {-4000, 0, 1}, {-3000, 0, 2});
    Runway(0);
    EndOf(0, 270, {4000, 0, 1}, {3000, 0, 2});
    EXPECT_EQ(Designators(), (Names{"09", "27", "-", "-"}));
}

TEST_F(RunwayBuild, WhatTheChainIgnores)
{
    Runway(0);
    EndOf(0, 90, {0, 0, 1}, {0, 0, 2});
    Chain({RunwayOutlineKind, 0, 0, 0, 2, 0}); // runway 2
    Chain({RunwayEndKind, 0, 45, 0, 3, 0});
    Chain({5, 0, 45, 0, 0, 0}); // another kind
    EndOf(0, 180, {0, 0, 1}, {0, 0, 2});
    EndOf(0, 270, {0, 0, 1}, {0, 0, 2}); // a third end of runway 0
    // Runway 1 has an end but no outline.
    EndOf(1, 120, {0, 0, 1}, {0, 0, 2});
    EXPECT_EQ(Designators(), (Names{"09", "18", "-", "-"}));
    EXPECT_TRUE(tables.Airbases[1].Runways[1].Ends[0].Used);
}

TEST_F(RunwayBuild, PointsOfAnEnd)
{
    Runway(0);
    // The later point of a group wins; points of other types are skipped; an end without points stays 0.
    tables.PointData = {{1, 2, 1}, {3, 4, 2}, {5, 6, 513}, {7, 8, 9}, {9, 10, 258}};
    Chain({RunwayEndKind, 5, 10, 0, 0, 0});
    Chain({RunwayEndKind, 0, 190, 0, 0, 0});
    EXPECT_EQ(Designators(), (Names{"01", "19", "-", "-"}));
    const RunwayEnd& e = tables.Airbases[1].Runways[0].Ends[0];
    EXPECT_EQ(std::vector<float>({e.TypeOneX, e.TypeOneY, e.TypeTwoX, e.TypeTwoY}), std::vector<float>({5, 6, 9, 10}));
    const RunwayEnd& empty = tables.Airbases[1].Runways[0].Ends[1];
    EXPECT_EQ(std::vector<float>({empty.TypeOneX, empty.TypeTwoY}), std::vector<float>({0, 0}));
}

TEST_F(RunwayBuild, AUsedEndBesideAFreeEndOfTheOtherRunway)
{
    Runway(0);
    EndOf(0, 0, {0, 100, 1}, {-50, 0, 2});
    Runway(1);
    // Runway 1's ends are free: heading 0 at (0, 0); end 0 of runway 0 lies west of it, so on the left.
    EXPECT_EQ(Designators(), (Names{"36LL", "-", "-", "-"}));
}

TEST_F(RunwayBuild, NoChainGivesNoRunway)
{
    campaign.Tables.ObjectiveClassTable[1].FirstPointHeader = 0;
    EXPECT_EQ(Designators(), (Names{"-", "-", "-", "-"}));
}

TEST_F(RunwayBuild, AChainThatComesBackEnds)
{
    Runway(0);
    EndOf(0, 90, {0, 0, 1}, {0, 0, 2});
    tables.PointHeaders.back().NextHeader = 1;
    EXPECT_EQ(Designators(), (Names{"09", "-", "-", "-"}));
}

TEST_F(RunwayBuild, IndexesOutsideThePointTablesFail)
{
    struct Case {
        const char* what;
        std::function<void(AirbaseTables&)> damage;
    };
    const Case cases[] = {
        {"a chain past the last header", [](AirbaseTables& t) { t.PointHeaders.back().NextHeader = 40; }},
        {"a negative header", [](AirbaseTables& t) { t.PointHeaders.back().NextHeader = -2; }},
        {"points past the last point", [](AirbaseTables& t) { t.PointHeaders.back().PointCount = 3; }},
        {"a negative first point", [](AirbaseTables& t) { t.PointHeaders.back().FirstPoint = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tables.Release();
        tables.PointHeaders = {{}};
        Runway(0);
        EndOf(0, 90, {0, 0, 1}, {0, 0, 2});
        c.damage(tables);
        const std::optional<LoadFailure> failed = tables.BuildAirbaseRunways(1);
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->Number, RunTimeErrorNumber::SubscriptOutOfRange);
        // The record appended so far stays.
        EXPECT_EQ(tables.Airbases.Count(), 1u);
    }
    EXPECT_EQ(tables.BuildAirbaseRunways(0), std::nullopt);
    EXPECT_EQ(tables.Airbases.Count(), 1u) << "objective 0 has no runways";
}

} // namespace
