// The station file: words and columns, the airbases' names, teams, positions and runway ends, course
// headings, and the lines that end the import.
#include "display/radio/StationsIls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs of spaces and tabs part the words and give no empty word at either end, so blanks alone
// give an empty list. "#" means nothing to the splitter: "a#b" stays whole and a lone "#" is a
// word.
TEST(Stations, SplitWords)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"12 7 X", {"12", "7", "X"}},   {" \t 12\t\t7  \t X \t", {"12", "7", "X"}}, {"", {}}, {"\t \t", {}},
        {"a#b # c", {"a#b", "#", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitWords(c.text), c.words);
    }
}

// Takes x before y, unlike std::atan2, and its angles run from -90 up to 225 instead of -180 to
// 180: (-1, -1) gives 225 where std::atan2 would give -135. The point (0, 0) gives 0, which runway
// ends without points rely on.
TEST(Stations, CourseHeadings)
{
    struct Case {
        double x;
        double y;
        double degrees;
    };
    const Case cases[] = {
        {1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {-1, 1, 135}, {-1, -1, 225}, {0, -1, -90}, {1, -1, -45}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_NEAR(Atan2Like(c.x, c.y) * 57.2957795, c.degrees, 1e-6);
    }
}

// Airbase 1 (station 12) of objective 2 and airbase 2, also station 12, of objective 1.
struct Campaign {
    // Both airbases carry station 12 but point at different objectives, so the name an airfield
    // gets, "Kunsan" or "Second", tells which of the two the lookup took. The lists count from 1,
    // hence the objectives 1 and 2 after Resize(2).
    Campaign()
    {
        objectives.Resize(2);
        objectives[1].Name = "Second";
        objectives[2].Name = "Kunsan";
        objectives[2].Item.Owner = 3;
        objectives[2].Item.X = 100;
        objectives[2].Item.Y = 200;
        AirbaseRecord a;
        a.StationId = 12;
        a.ObjectiveIndex = 2;
        // The one end with points. TypeTwo gives the expected position, and the step from TypeOne
        // to TypeTwo, (-1000, 0), has the expected heading of 180.
        RunwayEnd& landingWest = a.Runways[0].Ends[1];
        landingWest.Designator = "27";
        landingWest.TypeOneX = 4000;
        landingWest.TypeOneY = 500;
        landingWest.TypeTwoX = 3000;
        landingWest.TypeTwoY = 500;
        a.Runways[0].Ends[0].Designator = "09";
        a.Runways[1].Ends[0].Designator = "-";
        a.Runways[1].Ends[1].Designator = "-";
        airbases.Add(a);
        AirbaseRecord b;
        b.StationId = 12;
        b.ObjectiveIndex = 1;
        airbases.Add(b);
    }
    StationsRead Parse(const std::string& text) const { return ParseStationsIls(text, airbases, objectives); }

    OneBasedList<ObjectiveRecord> objectives;
    OneBasedList<AirbaseRecord> airbases;
};

TEST(Stations, AnAirbaseLineTakesEveryColumn)
{
    const Campaign c;
    // Zeros in the four ILS columns, the ninth to the twelfth word, become "-", and channel 7 is
    // padded to "007". The fourth, sixth and thirteenth words show in no expectation below.
    const StationsRead read = c.Parse("12 7 X 0 40 0 243000 126200 10990 0 0 0 77\r\n");
    ASSERT_EQ(read.Failure, std::nullopt);
    ASSERT_EQ(read.Airfields.Count(), 1u);
    const AirfieldRecord& a = read.Airfields[1];
    EXPECT_EQ(a.Name, "Kunsan") << "the first airbase of the station wins";
    EXPECT_EQ(a.TeamIndex, 3);
    EXPECT_EQ(a.Tacan, "007");
    EXPECT_EQ(a.TacanBand, "X");
    EXPECT_EQ(a.TacanRange, 40);
    EXPECT_EQ(a.Uhf, "243000");
    EXPECT_EQ(a.Vhf, "126200");
    EXPECT_EQ(a.Ils, (std::array<std::string, 4>{"10990", "-", "-", "-"}));
    // The objective's whole coordinates 100 and 200 come out half a unit further on, and the
    // runway ends are offset from that shifted point: 100.5 + 3000 / 3279.98 is about 101.4146.
    EXPECT_EQ(a.TacanX, 100.5);
    EXPECT_EQ(a.TacanY, 200.5);
    // End 0 is runway 0's end 1, end 1 its end 0, ends 2 and 3 those of runway 1.
    EXPECT_EQ(a.IlsDes, (std::array<std::string, 4>{"27", "09", "-", "-"}));
    EXPECT_NEAR(a.IlsR[0].X, 100.5 + 3000 / 3279.98, 1e-9);
    EXPECT_NEAR(a.IlsR[0].Y, 200.5 + 500 / 3279.98, 1e-9);
    EXPECT_NEAR(a.IlsDrawHeading[0], 180, 1e-6);
    // An end without points lies at the TACAN with course heading 0.
    EXPECT_NEAR(a.IlsR[1].X, 100.5, 1e-9);
    EXPECT_NEAR(a.IlsR[1].Y, 200.5, 1e-9);
    EXPECT_EQ(a.IlsDrawHeading[1], 0);
    EXPECT_FALSE(a.Vis || a.TacanVis || a.IlsVis[0] || a.IlsVis[3]) << "imported airfields start hidden";
}

TEST(Stations, ShortLinesOtherStationsAndSkippedLines)
{
    const Campaign c;
    // Three of the six lines give an airfield. The line of spaces is skipped like the comments,
    // whereas a line with a tab in it and no word ends the import, as the next test shows.
    const StationsRead read = c.Parse("# comment\n"
                                      "   \n"
                                      "  #  indented comment\n"
                                      "12\n"
                                      "\t99\t \t55Y  Y 0 100.5 0 251000\t0 0 # 7 8 9\n"
                                      "-3 abc\n");
    ASSERT_EQ(read.Failure, std::nullopt);
    ASSERT_EQ(read.Airfields.Count(), 3u);
    const AirfieldRecord& only = read.Airfields[1];
    EXPECT_EQ(only.Name, "Kunsan");
    EXPECT_EQ(only.TacanX, 100.5);
    EXPECT_EQ(only.Tacan, "");
    EXPECT_EQ(only.Uhf, "");
    EXPECT_EQ(only.Ils, (std::array<std::string, 4>{})) << "missing ILS columns stay empty, not \"-\"";

    const AirfieldRecord& other = read.Airfields[2];
    EXPECT_EQ(other.Name, "**Not an Airbase!");
    EXPECT_EQ(other.TeamIndex, 0);
    // No airbase has station 99, so the position stays 0, without the half unit that a found
    // objective gets.
    EXPECT_EQ(other.TacanX, 0);
    EXPECT_EQ(other.Tacan, "055");
    EXPECT_EQ(other.TacanBand, "Y");
    EXPECT_EQ(other.TacanRange, 100) << "100.5 goes to the even neighbour";
    EXPECT_EQ(other.Uhf, "251000");
    EXPECT_EQ(other.Vhf, "0");
    EXPECT_EQ(other.Ils, (std::array<std::string, 4>{"-", "#", "7", "8"}))
        << "a \"#\" after the first column is a column";
    EXPECT_EQ(other.IlsDes, (std::array<std::string, 4>{}));

    EXPECT_EQ(read.Airfields[3].Tacan, "000") << "a channel without a number is 0";
}

TEST(Stations, LinesThatEndTheImport)
{
    struct Case {
        const char* line;
        std::int32_t number;
    };
    // Text in the range column ends the import, though the channel column takes "abc" as 0.
    // Station numbers must fit 16 signed bits, so 32768 and -32769 overflow.
    const Case cases[] = {
        {"\t", RunTimeErrorNumber::SubscriptOutOfRange},
        {" \t \t", RunTimeErrorNumber::SubscriptOutOfRange},
        {"x12 7", RunTimeErrorNumber::TypeMismatch},
        {"12x 7", RunTimeErrorNumber::TypeMismatch},
        {"32768 7", RunTimeErrorNumber::Overflow},
        {"-32769", RunTimeErrorNumber::Overflow},
        {"12 7 X 0 forty", RunTimeErrorNumber::TypeMismatch},
    };
    const Campaign c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        const StationsRead read = c.Parse(std::string("12\n") + k.line + "\n13\n");
        ASSERT_TRUE(read.Failure.has_value());
        EXPECT_EQ(read.Failure->Number, k.number);
        EXPECT_NE(read.Failure->Description.find("line 2"), std::string::npos) << read.Failure->Description;
    }
    // The edges of the range are numbers; a half goes to the even neighbour first.
    const StationsRead edges = c.Parse("-32768\n32767\n32767.5\n12.5\n");
    // The third line fails: 32767.5 rounds to 32768, one past the top.
    ASSERT_TRUE(edges.Failure.has_value());
    EXPECT_EQ(edges.Failure->Number, RunTimeErrorNumber::Overflow);
    // 11.5 rounds to 12, the station of "Kunsan".
    EXPECT_EQ(c.Parse("-32768\n32767\n11.5\n").Airfields[3].Name, "Kunsan");
}

} // namespace
