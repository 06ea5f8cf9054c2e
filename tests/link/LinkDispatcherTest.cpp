/*
 * Feeds framed server messages to the dispatcher and checks the lists it keeps, the lines it logs
 * and the calls it makes on its host. The host is a recorder that notes most callbacks as short
 * words in one list, so a test can compare their order as well as their number. One read may hold
 * several messages or end inside one: handlers change the lists message by message, while the host
 * hears of the AI list, the activity and the stale picture once after the read, or before a
 * closing box. That box may deliver further data while the dispatcher is still at work.
 */
#include "display/link/LinkDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Separates the fields within a message; the message itself ends with a null character.
const std::string RS = "\x1e";

std::string Frame(const std::string& cmd, const std::string& data = "")
{
    return FrameMessage(cmd, data);
}

// Records what the dispatcher asks of the program.
class RecordingHost : public LinkHost {
public:
    std::vector<std::string> Log;
    std::vector<std::string> Dumps;
    std::vector<std::string> Events;
    // The clock stands still until a test changes it, so results do not depend on the machine.
    std::int64_t Ticks = 1000;
    // Stands for the message box of a closing server. Left empty, the closing is only recorded; a
    // test sets it to feed data from inside the callback.
    std::function<void()> OnServerClosed;

    void DebugLogLine(const std::string& line) override { Log.push_back(line); }
    void DebugDumpChunk(std::string_view chunk) override { Dumps.emplace_back(chunk); }
    std::string TimeText() override { return "12:34:56"; }
    std::int64_t Milliseconds() override { return Ticks; }
    void ShowActivity() override { Events.push_back("activity"); }
    void OverlayStale() override { Events.push_back("stale"); }
    // The fixed bullseye from which the AI positions in these tests follow: bearing 090 and 10
    // nautical miles from x = 50 give 50 + 10 * 1.852 = 68.52.
    void Bullseye(double& x, double& y, double& size) override
    {
        x = 50;
        y = 60;
        size = 200;
    }
    std::int32_t AIColor() override { return 255; }
    bool RealLabelsVisible() override { return true; }
    void ClientAdded(std::size_t i) override { Events.push_back("added " + std::to_string(i)); }
    void ClientUpdated(std::size_t i) override { Events.push_back("updated " + std::to_string(i)); }
    void ClientRemoved(std::int16_t id, bool wasSelected) override
    {
        Events.push_back("removed " + std::to_string(id) + (wasSelected ? " selected" : ""));
    }
    void AIListChanged() override { Events.push_back("ailist"); }
    void CycleArrived() override { Events.push_back("cycle"); }
    void ServerClosed() override
    {
        Events.push_back("closed");
        if (OnServerClosed) {
            OnServerClosed();
        }
    }
};

TEST(LinkDispatcherTest, EveryCommandRunsItsHandlerAndLogsIt)
{
    RecordingHost host;
    LinkDispatcher link(host);
    // Three fields of twelve characters each, padded with blanks on the left; the width matters,
    // as no separator stands between them.
    const std::string pos = "        3280" + std::string("        3280") + "       10000";
    link.DataArrival(Frame("NEWCLT", "5" + RS + "Viper" + RS + "ip" + RS + "-") +
                     Frame("PLSUPD", "5" + RS + "Viper" + RS + "ip" + RS + "O") + Frame("INDATA", "5" + RS + pos) +
                     Frame("AILOCA", "ABC11     090010" + std::string("25")) + Frame("SYNCRO") +
                     Frame("XXXXXX", "ignored") + Frame("DELCLT", "5"));
    // Six lines for seven messages: the unknown command leaves no line.
    const std::vector<std::string> expected = {
        "12:34:56 : Command arrived from Server: (NEWCLT)5" + RS + "Viper" + RS + "ip" + RS + "-",
        "12:34:56 : Command arrived from Server: (PLSUPD)5" + RS + "Viper" + RS + "ip" + RS + "O",
        "12:34:56 : Command arrived from Server: (INDATA)5" + RS + pos,
        "12:34:56 : Command arrived from Server: (AILOCA)ABC11     09001025",
        "12:34:56 : Command arrived from Server: (SYNCRO)",
        "12:34:56 : Command arrived from Server: (DELCLT)5",
    };
    EXPECT_EQ(host.Log, expected);
    // The handlers change the lists; what shows them is told once, after the whole read.
    const std::vector<std::string> events = {"added 1", "updated 1", "cycle", "removed 5",
                                             "ailist",  "activity",  "stale"};
    EXPECT_EQ(host.Events, events);
    for (const char* cmd : {"NEWCLT", "PLSUPD", "INDATA", "AILOCA", "SYNCRO", "DELCLT"}) {
        EXPECT_EQ(link.Handled(cmd), 1u) << cmd;
    }
    EXPECT_EQ(link.Handled("XXXXXX"), 0u);
    EXPECT_TRUE(link.Data().Clients.Empty());
    ASSERT_EQ(link.Data().AIPlots.Count(), 1u);
    EXPECT_NEAR(link.Data().AIPlots[1].MapX, 68.52, 1e-4);
    // The raw data is dumped once for the read, not once for each message.
    EXPECT_EQ(host.Dumps.size(), 1u);
}

TEST(LinkDispatcherTest, WhatShowsTheListsIsToldOncePerRead)
{
    const std::string pos = "        3280" + std::string("        3280") + "       10000";
    const std::string ai = "ABC11     090010" + std::string("25");
    // Each case is one read and the exact calls it has to cause. Unknown commands cause none, not
    // even the activity light, and a closing server splits the read into two rounds of calls.
    const struct {
        const char* What;
        std::string Read;
        std::vector<std::string> Events;
    } cases[] = {
        {"a client and its positions",
         Frame("NEWCLT", "1" + RS + "A") + Frame("INDATA", "1" + RS + pos) + Frame("INDATA", "1" + RS + pos),
         {"added 1", "activity", "stale"}},
        {"keepalive only: the light, not the picture", Frame("SYNCRO"), {"cycle", "activity"}},
        {"unknown words only", Frame("XXXXXX") + Frame("ABC"), {}},
        {"two AI updates: the name list once",
         Frame("AILOCA", ai) + Frame("AILOCA", ai),
         {"ailist", "activity", "stale"}},
        {"the server closes mid-read: the box comes after the picture of what came before it",
         Frame("NEWCLT", "1" + RS + "A") + Frame("DISCON") + Frame("NEWCLT", "2" + RS + "B"),
         {"added 1", "activity", "stale", "closed", "added 2", "activity", "stale"}},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        LinkDispatcher link(host);
        link.DataArrival(c.Read);
        EXPECT_EQ(host.Events, c.Events) << c.What;
    }
}

TEST(LinkDispatcherTest, AiUpdatesAgeTheTrailBeforeReplacingThePlots)
{
    RecordingHost host;
    LinkDispatcher link(host);
    link.DataArrival(Frame("AILOCA", "ABC11     090010" + std::string("25")));
    EXPECT_TRUE(link.Data().AITrail.Empty());
    // An update without aircraft clears the plots, but the ones it replaces move to the trail with
    // age 1 and keep their position. The first update left no trail because there was nothing to
    // replace.
    link.DataArrival(Frame("AILOCA"));
    EXPECT_TRUE(link.Data().AIPlots.Empty());
    ASSERT_EQ(link.Data().AITrail.Count(), 1u);
    EXPECT_EQ(link.Data().AITrail[1].Age, 1);
    EXPECT_NEAR(link.Data().AITrail[1].X, 68.52, 1e-4);
}

TEST(LinkDispatcherTest, MessagesArrivingDuringABoxAreNeitherLostNorRepeated)
{
    RecordingHost host;
    LinkDispatcher link(host);
    int nested = 0;
    host.OnServerClosed = [&] {
        // The box's own event loop delivers the next chunk of the stream while it is up.
        if (nested++ == 0) {
            // The chunk starts with the rest of the "NEWC" that ended the outer read, and the two
            // together make client 3. The null is added as a character, since a literal would end
            // at it. The counter keeps a further closing from feeding the chunk again.
            link.DataArrival(std::string("LT3") + RS + "C" + '\0' + Frame("NEWCLT", "8" + RS + "Late"));
        }
    };
    link.DataArrival(Frame("NEWCLT", "1" + RS + "A") + Frame("DISCON") + Frame("NEWCLT", "2" + RS + "B") + "NEWC");
    link.DataArrival(Frame("NEWCLT", "9" + RS + "D"));
    std::vector<std::string> added;
    for (const std::string& e : host.Events) {
        if (e.rfind("added", 0) == 0 || e == "closed") {
            added.push_back(e);
        }
    }
    // Arrival order: what came during the box follows what had been received before it.
    const std::vector<std::string> expected = {"added 1", "closed", "added 2", "added 3", "added 4", "added 5"};
    EXPECT_EQ(added, expected);
    ASSERT_EQ(link.Data().Clients.Count(), 5u);
    const std::int16_t ids[] = {1, 2, 3, 8, 9};
    for (std::size_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(link.Data().Clients[i].ID, ids[i - 1]);
    }
}

TEST(LinkDispatcherTest, ConnectionResetsEmptyTheBufferAndTheLists)
{
    RecordingHost host;
    LinkDispatcher link(host);
    // Two equal AI updates, so that the trail has an entry as well as the plots and the reset has
    // something to empty in each list.
    link.DataArrival(Frame("NEWCLT", "1" + RS + "A") + Frame("AILOCA", "ABC11     090010" + std::string("25")) +
                     Frame("AILOCA", "ABC11     090010" + std::string("25")));
    link.Data().SelectedPlot = 1;
    host.Ticks = 100;
    // The keepalive stores the clock's 100 as the start of a cycle; the second part has no closing
    // null and stays in the buffer.
    link.DataArrival(Frame("SYNCRO") + "NEWCLT2");
    ASSERT_EQ(link.Data().StartTicks, 100);
    link.ResetForConnectionEnd();
    EXPECT_TRUE(link.Buffer().Pending().empty());
    EXPECT_TRUE(link.Data().Clients.Empty());
    EXPECT_TRUE(link.Data().AIPlots.Empty());
    EXPECT_TRUE(link.Data().AITrail.Empty());
    EXPECT_EQ(link.Data().SelectedPlot, 0);
    EXPECT_EQ(link.Data().StartTicks, 0);
    // The leftover of the old connection does not prefix the new one's first message.
    link.DataArrival(std::string(RS + "B") + '\0' + Frame("NEWCLT", "3" + RS + "C"));
    ASSERT_EQ(link.Data().Clients.Count(), 1u);
    EXPECT_EQ(link.Data().Clients[1].ID, 3);
}

TEST(LinkDispatcherTest, SentLineAndEmptyData)
{
    RecordingHost host;
    LinkDispatcher link(host);
    EXPECT_EQ(link.SentLogLine("NAWACS", "0"), "12:34:56 : Command sent to Server: (NAWACS)0");
    // The length is given because the expected text contains a null: six letters and the
    // terminator, which is sent even when there is no data.
    EXPECT_EQ(FrameMessage("AWAEND", ""), std::string("AWAEND\0", 7));
}

} // namespace
