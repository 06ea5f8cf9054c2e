/*
 * Checks the data side of a server link with no socket or window: bytes go into a ReceiveBuffer
 * and come out as command and data pairs, and free functions apply such data to a LinkData record.
 * Clients sit in a one-based list, so those functions return a position from 1 up and 0 for data
 * they ignore. AI plots are parsed from one text, marked friendly or hostile by a list of names,
 * and leave trail points that age with each update. Speed needs the cycle time between two syncs,
 * so a cycle must be known before a position can give one.
 */
#include "display/link/LinkModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Separates the fields inside a message's data. It is a std::string so that "5" + RS concatenates;
// two literals could not be added.
const std::string RS = "\x1e";

// A 12-character slice of a position text.
std::string Slice12(const std::string& number)
{
    // The text may have at most 12 characters: the subtraction is unsigned, so a longer one would
    // ask for a huge padding and throw.
    return std::string(12 - number.size(), ' ') + number;
}

// Builds the 36 characters of a position: north comes first, then east, then altitude.
std::string Position(const std::string& north, const std::string& east, const std::string& z)
{
    return Slice12(north) + Slice12(east) + Slice12(z);
}

OneBasedList<std::string> List(std::initializer_list<const char*> items)
{
    OneBasedList<std::string> l;
    for (const char* s : items) {
        l.Add(s);
    }
    return l;
}

TEST(ReceiveBufferTest, CutsCompleteMessagesAndKeepsThePartOne)
{
    ReceiveBuffer b;
    // The lengths are given because a literal with a NUL inside would otherwise end there: 6 + 1 +
    // 7 = 14 characters up to the client id.
    b.Append(std::string("SYNCRO\0NEWCLT5", 14) + RS + "Bob" + std::string("\0AILO", 5));
    OneBasedList<MessageItem> q = b.ParseData();
    ASSERT_EQ(q.Count(), 2u);
    EXPECT_EQ(q[1], (MessageItem{"SYNCRO", ""}));
    EXPECT_EQ(q[2], (MessageItem{"NEWCLT", "5" + RS + "Bob"}));
    EXPECT_EQ(b.Pending(), "AILO");

    // The rest of a message, one byte at a time: dispatched once, when its NUL arrives.
    for (char c : std::string("CAxyz")) {
        b.Append(std::string(1, c));
        EXPECT_TRUE(b.ParseData().Empty());
    }
    // The first NUL ends the message gathered since the first append, AILOCA plus xyz; the second
    // ends "ab".
    b.Append(std::string("\0ab\0", 4));
    q = b.ParseData();
    ASSERT_EQ(q.Count(), 2u);
    EXPECT_EQ(q[1], (MessageItem{"AILOCA", "xyz"}));
    EXPECT_EQ(q[2], (MessageItem{"ab", ""})); // shorter than a command word
    EXPECT_TRUE(b.Pending().empty());
}

TEST(ReceiveBufferTest, DropsAPartialMessagePastTheCap)
{
    ReceiveBuffer b;
    // Exactly the cap with no NUL is still kept. One more byte makes the partial message too long,
    // and the whole of it is dropped, not just the extra byte.
    b.Append(std::string(ReceiveBufferCap, 'A'));
    b.ParseData();
    EXPECT_FALSE(b.TakeOverflow());
    b.Append("B");
    b.ParseData();
    EXPECT_TRUE(b.TakeOverflow());
    EXPECT_TRUE(b.Pending().empty());
    // After a drop the buffer goes on working: a complete message that follows is cut as usual.
    b.Append(std::string("SYNCRO\0", 7));
    EXPECT_EQ(b.ParseData().Count(), 1u);
}

TEST(ClientsTest, NewClientTakesItsFieldsAndRepeatedIdUpdates)
{
    LinkData link;
    ASSERT_EQ(AddAWASCClient(link, "5" + RS + "  Viper 1 " + RS + "10.0.0.2" + RS + "O", false), 1u);
    // This reference is read only before the next client is added, since adding may move the
    // records in memory.
    const ClientPlot& c = link.Clients[1];
    EXPECT_EQ(c.ID, 5);
    EXPECT_EQ(c.SlotId, 5);
    // The blanks around the name in the message are trimmed.
    EXPECT_EQ(c.Name, "Viper 1");
    EXPECT_EQ(c.DisplayName, "Airplane 5");
    EXPECT_EQ(c.IP, "10.0.0.2");
    EXPECT_EQ(c.Status, "O");
    EXPECT_FALSE(c.LabelVisible);
    EXPECT_TRUE(c.Visible);
    EXPECT_EQ(c.History.Count(), 0u);
    EXPECT_EQ(StatusLetterToImage(c.Status), 1);

    // A SIM aircraft: two fields.
    ASSERT_EQ(AddAWASCClient(link, "3001" + RS + "SIMA3001", true), 2u);
    // Fields that the message does not have read as empty text.
    EXPECT_EQ(link.Clients[2].Name, "SIMA3001");
    EXPECT_EQ(link.Clients[2].IP, "");
    EXPECT_EQ(link.Clients[2].Status, "");

    // The same id again updates the first record.
    link.Clients[1].DisplayName = "Typed";
    // The result is the old position 1, and the count stays at 2. The display name is built from
    // the id again, so a typed one is lost.
    EXPECT_EQ(AddAWASCClient(link, "5" + RS + "Viper 2" + RS + "10.0.0.3" + RS + "X", true), 1u);
    EXPECT_EQ(link.Clients.Count(), 2u);
    EXPECT_EQ(link.Clients[1].Name, "Viper 2");
    EXPECT_EQ(link.Clients[1].Status, "X");
    EXPECT_EQ(link.Clients[1].DisplayName, "Airplane 5");
}

TEST(ClientsTest, MalformedIdsAreIgnored)
{
    // Two ids lie outside the signed 16-bit range, two are not numbers, and "7" has a good id but
    // no separator after it. Each must leave the list empty.
    const struct {
        std::string Data;
    } cases[] = {{"40000" + RS + "Big" + RS + "ip" + RS + "O"},
                 {"-40000" + RS + "Small" + RS + "ip" + RS + "O"},
                 {"abc" + RS + "Text" + RS + "ip" + RS + "O"},
                 {"" + RS + "Empty"},
                 {"7"}};
    for (const auto& c : cases) {
        LinkData link;
        EXPECT_EQ(AddAWASCClient(link, c.Data, true), 0u) << c.Data;
        EXPECT_TRUE(link.Clients.Empty());
    }
    LinkData link;
    // Client 7 is present so that an id cut down to 16 bits would find it: 65543 - 65536 = 7.
    AddAWASCClient(link, "7" + RS + "A", true);
    EXPECT_EQ(GetAWACSPosData(link, "70000" + RS + Position("1", "1", "1")), 0u);
    EXPECT_EQ(DelAWACSClient(link, "65543"), 0u); // would wrap to 7 in 16 bits
    EXPECT_EQ(link.Clients.Count(), 1u);
}

TEST(ClientsTest, StatusUpdateResetsTheDisplayName)
{
    LinkData link;
    AddAWASCClient(link, "5" + RS + "A" + RS + "ip" + RS + "-", true);
    link.Clients[1].DisplayName = "Typed";
    EXPECT_EQ(UpdateClientStatus(link, "5" + RS + " B " + RS + "ip2" + RS + "O"), 1u);
    EXPECT_EQ(link.Clients[1].DisplayName, "Airplane 5");
    EXPECT_EQ(link.Clients[1].Name, "B");
    EXPECT_EQ(link.Clients[1].Status, "O");
    // An id that is not in the list gives 0; a status update is not a way to add a client.
    EXPECT_EQ(UpdateClientStatus(link, "6" + RS + "C" + RS + "ip" + RS + "O"), 0u);
}

TEST(ClientsTest, RemovalKeepsOrderAndTheSelectionFollowsItsClient)
{
    // Selected is a position in the list, with 0 for no selection. The ids 1, 2 and 3 equal their
    // first positions, so Selected also serves as the id expected at the new position.
    const struct {
        std::int32_t Selected;
        const char* Remove;
        std::int32_t SelectedAfter;
        bool WasSelected;
    } cases[] = {
        {3, "2", 2, false}, // an earlier client goes: the selection moves up with its client
        {2, "2", 0, true},  // the selected client goes
        {1, "3", 1, false}, // a later client goes
        {2, "9", 2, false}, // no such client
    };
    for (const auto& c : cases) {
        LinkData link;
        for (const char* id : {"1", "2", "3"}) {
            AddAWASCClient(link, std::string(id) + RS + "N" + id, true);
        }
        link.SelectedPlot = c.Selected;
        // Tells the caller that the removed client was the selected one. The pointer may be left
        // out, as in the last removal of this test.
        bool wasSelected = false;
        DelAWACSClient(link, c.Remove, &wasSelected);
        EXPECT_EQ(link.SelectedPlot, c.SelectedAfter) << c.Remove;
        EXPECT_EQ(wasSelected, c.WasSelected) << c.Remove;
        if (c.SelectedAfter != 0) {
            EXPECT_EQ(link.Clients[static_cast<std::size_t>(c.SelectedAfter)].ID, c.Selected) << c.Remove;
        }
    }
    LinkData link;
    for (const char* id : {"1", "2", "3"}) {
        AddAWASCClient(link, std::string(id) + RS + "N" + id, true);
    }
    // The id is read past leading blanks and up to the first character that is not a digit, so
    // this removes client 2.
    DelAWACSClient(link, " 2xyz");
    ASSERT_EQ(link.Clients.Count(), 2u);
    EXPECT_EQ(link.Clients[1].ID, 1);
    EXPECT_EQ(link.Clients[2].ID, 3);
}

TEST(ClientsTest, PositionsHistorySpeedAndAltitude)
{
    LinkData link;
    AddAWASCClient(link, "5" + RS + "A", true);
    link.CycleMs = 10000;
    // 6559.96 / 3279.98 = 2 km north, which becomes Y, and 3279.98 / 3279.98 = 1 km east, which
    // becomes X.
    ASSERT_EQ(GetAWACSPosData(link, "5" + RS + Position("6559.96", "3279.98", "25050")), 1u);
    const ClientPlot& c = link.Clients[1];
    EXPECT_NEAR(c.X, 1.0, 1e-12);
    EXPECT_NEAR(c.Y, 2.0, 1e-12);
    EXPECT_EQ(c.PrevPos, "0000.0000000.000");
    // The history takes the position being left, not the new one, so the first fix records the
    // starting point (0, 0).
    ASSERT_EQ(c.History.Count(), 1u);
    EXPECT_EQ(c.History[1], (HistoryPoint{0, 0}));
    EXPECT_EQ(c.Speed, 0); // no previous fix
    // 25050 gives 250 here and -150 gives -2 below. Cutting toward zero would fail the second, and
    // rounding halves away from zero would fail the first.
    EXPECT_EQ(c.Alt, 250);

    // 1.852 km north in one cycle of 10 s: 360 knots; a decimal comma is read as a point.
    const double north = (2.0 + 1.852) * 3279.98;
    // This gives "12634.482960", exactly the 12 characters of a slice, so it needs no padding.
    std::string northText = std::to_string(north);
    northText.replace(northText.find('.'), 1, ",");
    GetAWACSPosData(link, "5" + RS + Position(northText, "3279.98", "-150"));
    EXPECT_EQ(c.Speed, 360);
    EXPECT_EQ(c.Alt, -2);
    // The previous position as text, X before Y, each with four digits, a point and three
    // decimals.
    EXPECT_EQ(c.PrevPos, "0001.0000002.000");
    ASSERT_EQ(c.History.Count(), 2u);
    EXPECT_NEAR(c.History[2].Y, 2.0, 1e-12);

    // The distance stays 1.852 km: half the time doubles the speed, a zero time gives 0 instead of
    // a division by zero, and a negative time gives a negative speed.
    const struct {
        std::int32_t Ms;
        double Knots;
    } speeds[] = {{10000, 360}, {5000, 720}, {0, 0}, {-10000, -360}};
    for (const auto& s : speeds) {
        EXPECT_NEAR(CalcSpeed(c, s.Ms), s.Knots, 1e-6) << s.Ms;
    }
    // A short or blank position text reads as 0.
    GetAWACSPosData(link, "5" + RS + "   ");
    EXPECT_EQ(c.X, 0);
    EXPECT_EQ(c.Y, 0);
}

TEST(AIPlotsTest, RecordCounts)
{
    // A record has 18 characters, and the count is the length over 18, rounded with halves going
    // to the even number: 27 is 1.5 and gives 2, 45 is 2.5 and also gives 2, 63 is 3.5 and gives
    // 4, 9 is 0.5 and gives 0.
    const struct {
        std::size_t Length;
        std::size_t Count;
    } cases[] = {{27, 2}, {45, 2}, {63, 4}, {9, 0}, {10, 1}, {0, 0}, {36, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(AIRecordCount(c.Length), c.Count) << c.Length;
        EXPECT_EQ(ParseAI(std::string(c.Length, '1'), 0, 0, 100, {}).Count(), c.Count) << c.Length;
    }
}

TEST(AIPlotsTest, FieldsPositionsAndOrder)
{
    // Bullseye at (50, 60) km of a 200 km theater: picture frame (50, 140).
    const std::string data =
        "ZED11     090010" + std::string("25") + "ABC11     180010" + "05" + "MOE11     xyz010" + "00";
    // Each record is a name of 10 characters, a bearing of 3, a range of 3 and a value of 2. The
    // plots come out sorted by name, not in the order of the text.
    OneBasedList<AIPlot> p = ParseAI(data, 50, 60, 200, {});
    ASSERT_EQ(p.Count(), 3u);
    EXPECT_EQ(p[1].Name, "ABC11     ");
    EXPECT_EQ(p[2].Name, "MOE11     ");
    EXPECT_EQ(p[3].Name, "ZED11     ");
    // The two digits are multiplied by ten: "25" gives 250.
    EXPECT_EQ(p[3].Value, 250);
    EXPECT_EQ(p[1].Value, 50);
    EXPECT_EQ(p[2].Value, 0);
    // A range of 10 nautical miles is 18.52 km; bearing 090 adds it to MapX.
    EXPECT_NEAR(p[3].MapX, 50 + 18.52, 1e-4); // east
    EXPECT_NEAR(p[3].MapY, 140, 1e-4);
    EXPECT_NEAR(p[1].MapX, 50, 1e-4); // south: a larger MapY
    EXPECT_NEAR(p[1].MapY, 140 + 18.52, 1e-4);
    EXPECT_EQ(p[2].Bearing, 0); // not a number: stays 0
    // Bearing 0 is north, so the plot goes up the picture: 140 - 18.52 = 121.48.
    EXPECT_NEAR(p[2].MapY, 140 - 18.52, 1e-4);

    // 27 characters: the second record has a 9-character name and zeros.
    OneBasedList<AIPlot> q = ParseAI("AAAAAAAAAA123045" + std::string("12") + "BBBBBBBBB", 0, 0, 100, {});
    ASSERT_EQ(q.Count(), 2u);
    EXPECT_EQ(q[2].Name, "BBBBBBBBB");
    EXPECT_EQ(q[2].Bearing, 0);
    EXPECT_EQ(q[2].Range, 0);
    EXPECT_EQ(q[2].Value, 0);
}

TEST(AIPlotsTest, FriendlyMatching)
{
    const OneBasedList<std::string> friends = List({"ABC1"});
    // The entry ABC1 takes in ABC11, ABC12 and ABC1X. Case counts, and having ABC1 further inside
    // a name, as in XABC12, is not enough.
    const struct {
        const char* Name;
        bool Friendly;
    } cases[] = {{"ABC11     ", true},  {"ABC12     ", true},  {"ABC1X     ", true},  {"AB11      ", false},
                 {"abc11     ", false}, {"          ", false}, {"A         ", false}, {"XABC12    ", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsFriendlyName(c.Name, friends), c.Friendly) << c.Name;
    }
    // The entry a tick adds (the full padded name) makes the flight mate friendly too.
    EXPECT_TRUE(IsFriendlyName("ABC12     ", List({"ABC11     "})));
    EXPECT_FALSE(IsFriendlyName("ABC12     ", {}));
    const OneBasedList<AIPlot> p =
        ParseAI("ABC11     090010" + std::string("25") + "AB11      090010" + "25", 0, 0, 100, friends);
    // Sorting puts AB11 first although it came second in the text, as '1' is less than 'B'.
    EXPECT_EQ(p[1].Hostile, 1); // AB11
    EXPECT_EQ(p[2].Hostile, 0); // ABC11
}

TEST(AIPlotsTest, TrailAgesSixUpdatesAndKeepsItsColours)
{
    OneBasedList<TrailPoint> trail;
    OneBasedList<AIPlot> plots;
    // The last three values are MapX, MapY and Hostile; a trail point copies the two coordinates.
    AIPlot hostile{"H1        ", 0, 0, 0, 10, 20, 1};
    AIPlot friendly{"F1        ", 0, 0, 0, 30, 40, 0};
    plots.Add(hostile);
    plots.Add(friendly);
    IncreasePlotHistories(trail, plots, 255); // the update after the one that brought these positions
    ASSERT_EQ(trail.Count(), 2u);
    EXPECT_EQ(trail[1], (TrailPoint{10, 20, 1, 255}));
    EXPECT_EQ(trail[2], (TrailPoint{30, 40, 1, FriendlyTrailColor}));
    // With no plots an update adds no new points, so the loop sees just the ageing of the two old
    // ones.
    const OneBasedList<AIPlot> none;
    for (int k = 2; k <= 6; ++k) {
        // A different colour is passed on purpose: a point keeps the colour it got when it was
        // made.
        IncreasePlotHistories(trail, none, 0x00FF00);
        ASSERT_EQ(trail.Count(), 2u) << k;
        EXPECT_EQ(trail[1].Age, k);
        EXPECT_EQ(trail[1].Color, 255);
    }
    // The seventh update takes both points past age 6, and both must go in the same call.
    IncreasePlotHistories(trail, none, 255);
    EXPECT_TRUE(trail.Empty());
}

TEST(FriendlyListTest, UntickingRemovesExactAndFlightEntries)
{
    // Besides an exact match, an entry goes when it matches, as a pattern, the unticked name
    // without its padding and last character: "ABC12     " is compared as ABC1, which removes both
    // ABC1 entries but leaves the flight mate ABC11. Likewise ABC1 becomes ABC, which AB? matches.
    const struct {
        OneBasedList<std::string> Before;
        const char* Untick;
        OneBasedList<std::string> After;
    } cases[] = {
        {List({"ABC12     ", "ABC1", "ABC11     ", "ABC1"}), "ABC12     ", List({"ABC11     "})},
        {List({"AB?"}), "ABC1      ", List({})},
        {List({"[A-C]BC"}), "BBC1      ", List({})},
        {List({"[!A-C]BC"}), "BBC1      ", List({"[!A-C]BC"})},
        {List({"A*"}), "AXYZ9     ", List({})},
        {List({"[AB"}), "ABC1      ", List({"[AB"})}, // not a valid pattern: kept
        {List({"[AB"}), "[AB", List({})},             // but an exact match still goes
    };
    for (const auto& c : cases) {
        OneBasedList<std::string> l = c.Before;
        DeleteFromFriendlyList(l, c.Untick);
        EXPECT_EQ(l, c.After) << c.Untick;
    }
    OneBasedList<std::string> l;
    AddToFriendlyList(l, "X1        ");
    EXPECT_EQ(l, List({"X1        "}));
}

TEST(CycleTest, MeasuresTheTimeBetweenTwoSyncs)
{
    LinkData link;
    // A first sync has no earlier one to measure from, so the cycle stays 0.
    MeasureCycle(link, 5000);
    EXPECT_EQ(link.CycleMs, 0);
    MeasureCycle(link, 15000);
    EXPECT_EQ(link.CycleMs, 10000);
    // A machine up for more than 24.8 days, and for more than 49.7: the classic 32-bit count would read
    // negative or have wrapped.
    for (const std::int64_t up : {std::int64_t{2147483000}, std::int64_t{1} << 32, std::int64_t{400} * 86400000}) {
        // Stands for the sync before, so one call is enough. 2147483000 + 1000 passes the signed
        // 32-bit limit of 2147483647 within the cycle.
        link.StartTicks = up;
        MeasureCycle(link, up + 1000);
        EXPECT_EQ(link.CycleMs, 1000) << up;
    }
}

} // namespace
