/*
 * Runs a RelayCore against a recording host and a fixed player list, so whole relay conversations
 * can be checked without sockets. A test reserves connections with Accept, feeds framed bytes by
 * channel and index, and compares what the host recorded and what the core's lists and counts
 * hold. Accept alone does not enter a display, SIM client or memory reader in those lists; its
 * registration message (NAWACS, SIMNEW or AINEWC) does. The fixture is new for each test, but the
 * host's records pile up within one, so many tests clear them just before the step they measure.
 */
#include "FakeRelayHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace std::string_literals;

class RelayCoreTest : public ::testing::Test {
protected:
    // Accepts a display connection and registers it with the side text (nothing sent when side is null).
    int Display(const char* side)
    {
        const int index = core.Accept(Channel::Awacs);
        if (side != nullptr) {
            // The added NUL completes the message; without it the text would stay pending and the
            // display would remain unregistered.
            core.DataArrived(Channel::Awacs, index, "NAWACS"s + side + '\0');
        }
        return index;
    }
    void Feed(Channel channel, int index, const std::string& bytes) { core.DataArrived(channel, index, bytes); }
    // Has two kinds of result: without cmd it lists the command names sent to this index, in
    // order; with cmd it lists the data of the messages that carry that command. So Cmds(channel,
    // index, "DELCLT") gives the withdrawn ids.
    std::vector<std::string> Cmds(Channel channel, int index, const std::string& cmd = {}) const
    {
        std::vector<std::string> out;
        for (const SentMessage& m : host.To(channel, index)) {
            if (cmd.empty() || m.Cmd == cmd) {
                out.push_back(cmd.empty() ? m.Cmd : m.Data);
            }
        }
        return out;
    }
    // Reserves a real validator index, so that messages to the player have somewhere to go, but
    // puts the player straight into the list without any validator message. The result refers to
    // the stored entry and not to the local copy, which lets a test set further fields such as
    // Status.
    PlayerInfo& AddPlayer(const char* name, std::uint8_t side)
    {
        const int socket = core.Accept(Channel::Validator);
        PlayerInfo p;
        p.Name = name;
        p.IP = "127.0.0.1";
        p.Socket = static_cast<std::int16_t>(socket);
        p.Side = side;
        const std::size_t i = players.players.Add(p);
        return players.players[i];
    }

    FakeRelayHost host;
    FixedPlayers players;
    // Must stay below host and players: members are built in declaration order and destroyed in
    // reverse, so both exist for as long as the core that is given them.
    RelayCore core{host, players};
};

// Side 1 reaches displays of side 1 and of side 0, side 2 works likewise, and side 0 reaches all
// registered displays. The silent display has a connection but no registration, so it gets nothing
// in any case.
TEST_F(RelayCoreTest, AiBatchesAndPositionReportsFollowTheSideRule)
{
    const int blue = Display("1");
    const int red = Display("2");
    const int both = Display("0");
    const int silent = Display(nullptr);
    const int reader = core.Accept(Channel::Molvy);
    struct Case {
        char side;
        std::vector<int> reached;
    };
    const Case cases[] = {{'1', {blue, both}}, {'2', {red, both}}, {'0', {blue, red, both}}};
    for (const Case& c : cases) {
        host.sent.clear();
        // Cleared together with sent, because the frame check below pairs the two vectors by
        // index.
        host.frames.clear();
        Feed(Channel::Molvy, reader, "AIUPDT"s + c.side + '\0');
        // The leading digit only selects the receivers and is cut off: 1POS with 17 arrives as
        // INDATA holding 17, the separator and POS.
        core.SendToAwacsClients(std::string(1, c.side) + "POS", 17);
        for (int index : {blue, red, both, silent}) {
            const bool reached = std::find(c.reached.begin(), c.reached.end(), index) != c.reached.end();
            const auto expected = reached ? std::vector<std::string>{"AILOCA", "INDATA"} : std::vector<std::string>{};
            EXPECT_EQ(Cmds(Channel::Awacs, index), expected) << c.side << " to " << index;
        }
        EXPECT_EQ(Cmds(Channel::Awacs, both, "INDATA"), std::vector<std::string>{"17\x1ePOS"});
        // Each message is framed once and the frame shared by every display it reaches.
        ASSERT_EQ(host.frames.size(), host.sent.size());
        for (const char* cmd : {"AILOCA", "INDATA"}) {
            // Collects the different frame addresses used for one command. With side 1, AILOCA
            // goes to blue and to both, which makes two sends but must leave one address here. The
            // equal sizes checked above are what make frames[i] belong to sent[i].
            std::vector<const std::string*> used;
            for (std::size_t i = 0; i < host.sent.size(); ++i) {
                if (host.sent[i].Cmd == cmd && std::find(used.begin(), used.end(), host.frames[i]) == used.end()) {
                    used.push_back(host.frames[i]);
                }
            }
            EXPECT_EQ(used.size(), 1u) << cmd << " on side " << c.side;
        }
    }
    // A report or batch without a side digit goes nowhere.
    host.sent.clear();
    Feed(Channel::Molvy, reader, "AIUPDTx\0AIUPDT\0"s);
    core.SendToAwacsClients("xPOS", 17);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(RelayCoreTest, CountsAndPlayersToldHowManyDisplaysSeeThem)
{
    const int s1 = AddPlayer("one", 1).Socket;
    const int s2 = AddPlayer("two", 2).Socket;
    const int s0 = AddPlayer("zero", 0).Socket;
    Display("1");
    Display("1");
    Display("2");
    const int both = Display("0");
    // The counts are side 1, side 2 and both. A player is told its own side plus both, so side 1
    // hears 2 + 1 = 3 and side 2 hears 1 + 1 = 2, while a player of side 0 hears the total of 4.
    // The checks use back() because only the latest count matters.
    EXPECT_EQ(core.AwacsCounts(), (SideCounts{2, 1, 1}));
    EXPECT_EQ(Cmds(Channel::Validator, s1, "AWANUM").back(), "3");
    EXPECT_EQ(Cmds(Channel::Validator, s2, "AWANUM").back(), "2");
    EXPECT_EQ(Cmds(Channel::Validator, s0, "AWANUM").back(), "4");

    // Unnumbered and out-of-range sides count as both; a second NAWACS changes the side, no copy.
    Feed(Channel::Awacs, both, "NAWACS2\0"s);
    EXPECT_EQ(core.AwacsCounts(), (SideCounts{2, 2, 0}));
    EXPECT_EQ(core.AwacsClients().Count(), 4u);
    Feed(Channel::Awacs, both, "NAWACSxyz\0"s);
    // Display does the registering here; the empty chunk fed afterwards completes no message. The
    // new display with side 256 and the one that sent xyz make the two in the last count below.
    Feed(Channel::Awacs, Display("256"), ""s);
    EXPECT_EQ(core.AwacsCounts(), (SideCounts{2, 1, 2}));

    Feed(Channel::Awacs, both, "AWAEND\0"s);
    EXPECT_EQ(core.AwacsCounts(), (SideCounts{2, 1, 1}));
    EXPECT_EQ(Cmds(Channel::Validator, s0, "AWANUM").back(), "4");
    EXPECT_EQ(host.released.back(), std::make_pair(Channel::Awacs, both));
}

// A new display is told of the players it may see and then of the SIM aircraft, which have no
// side. Blue therefore skips the player of side 2 and gets four entries, and the side 0 display
// gets all five.
TEST_F(RelayCoreTest, RegistrationAnnouncesVisiblePlayersAndSimAircraft)
{
    AddPlayer("Blue", 1).Status = "O";
    AddPlayer("Red", 2);
    AddPlayer("Any", 0);
    const int sim = core.Accept(Channel::Sim);
    // Slots 1 and 3 get ids 3001 and 3002: ids follow the order of adding, not the slot number.
    // The announced name is the client's name with the id appended.
    Feed(Channel::Sim, sim,
         "SIMNEWSIMA\x1e"
         "4\0ADDAIR1\0ADDAIR3\0"s);

    const int blue = Display("1");
    EXPECT_EQ(Cmds(Channel::Awacs, blue, "NEWCLT"), (std::vector<std::string>{"1\x1e"
                                                                              "Blue\x1e"
                                                                              "127.0.0.1\x1eO",
                                                                              "3\x1e"
                                                                              "Any\x1e"
                                                                              "127.0.0.1\x1e-",
                                                                              "3001\x1eSIMA3001", "3002\x1eSIMA3002"}));
    const int all = Display("0");
    EXPECT_EQ(Cmds(Channel::Awacs, all, "NEWCLT").size(), 5u);
    // A display that never registers hears nothing but the answer to P.
    const int silent = Display(nullptr);
    Feed(Channel::Awacs, silent, "P\0"s);
    core.Keepalive();
    EXPECT_EQ(Cmds(Channel::Awacs, silent), std::vector<std::string>{"P"});
    EXPECT_EQ(host.To(Channel::Awacs, silent)[0].Data, "");
}

// Both displays must receive the same messages although their sides differ, since SIM traffic is
// not filtered by side.
TEST_F(RelayCoreTest, SimAircraftComeMoveAndGo)
{
    const int a = Display("1");
    const int b = Display("2");
    const int sim = core.Accept(Channel::Sim);
    Feed(Channel::Sim, sim,
         "SIMNEWSIMA\x1e"
         "4\0"s);
    EXPECT_TRUE(host.sent.empty());
    ASSERT_EQ(core.SimClients().Count(), 1u);
    // Four slots make five elements, because slot numbers start at 1 and element 0 is unused.
    EXPECT_EQ(core.SimClients()[1].Slots.size(), 5u);

    const std::string pos(36, 'p');
    // Slot 2 is filled and slot 3 stays empty. The position for slot 3 is dropped, but deleting
    // slot 3 still sends DELCLT with 0, the value of an empty slot. In a forwarded position the
    // slot number is replaced by the aircraft's id, here 3001.
    Feed(Channel::Sim, sim, "ADDAIR2\0SIMLOC2\x1e"s + pos + "\0SIMLOC3\x1e"s + pos + "\0DELAIR3\0DELAIR2\0"s);
    const std::vector<std::string> expected{"NEWCLT", "INDATA", "DELCLT", "DELCLT"};
    for (int display : {a, b}) {
        EXPECT_EQ(Cmds(Channel::Awacs, display), expected);
        const auto msgs = host.To(Channel::Awacs, display);
        EXPECT_EQ(msgs[0].Data, "3001\x1eSIMA3001");
        EXPECT_EQ(msgs[1].Data, "3001\x1e" + pos);
        EXPECT_EQ(msgs[2].Data, "0");
        EXPECT_EQ(msgs[3].Data, "3001");
    }

    // The id is free again; a second ADDAIR on an occupied slot withdraws the old aircraft first.
    host.sent.clear();
    // The old aircraft gives up its id before the new one asks for one, so 3001 is withdrawn and
    // announced again at once.
    Feed(Channel::Sim, sim, "ADDAIR1\0ADDAIR1\0"s);
    EXPECT_EQ(Cmds(Channel::Awacs, a), (std::vector<std::string>{"NEWCLT", "DELCLT", "NEWCLT"}));
    EXPECT_EQ(host.To(Channel::Awacs, a)[1].Data, "3001");
    EXPECT_EQ(host.To(Channel::Awacs, a)[2].Data, "3001\x1eSIMA3001");

    // Slots outside 1..N and malformed positions are ignored.
    host.sent.clear();
    // The client has slots 1 to 4. SIMLOC1 names an occupied slot but lacks the separator and
    // position. DELAIR7 is out of range and so sends nothing, unlike the DELCLT with 0 for an
    // empty slot within range.
    Feed(Channel::Sim, sim, "ADDAIR0\0ADDAIR5\0ADDAIR-1\0SIMLOC9\x1ex\0SIMLOCx\x1ey\0SIMLOC1\0DELAIR7\0"s);
    EXPECT_TRUE(host.sent.empty());
}

// A SIM client's name goes to every display: a message beyond its bound is refused whole, logged without its
// data, and nothing of it reaches a display.
TEST_F(RelayCoreTest, SimMessagesBeyondTheirBoundAreRefusedWhole)
{
    host.logEnabled = true;
    const int display = Display("0");
    const std::string longest(MaxPeerNameChars, 'N');
    const std::string pos(36, 'p');
    // A slot, RS and the position, padded to the bound.
    const std::string atBound = pos + std::string(MaxPositionDataChars - 2 - pos.size(), ' ');
    struct Case {
        const char* what;
        std::string messages;
        std::vector<std::string> received; // what the display gets besides the withdrawals
        bool refused;
    };
    // A refused message is skipped alone and the connection goes on. When SIMNEW is refused, the
    // ADDAIR1 after it finds no registered client and nothing is announced; when only the position
    // is refused, the aircraft announced before it still shows. The last case would read as slot 1
    // by value, but the field is refused for its length.
    const Case cases[] = {
        {"a name at the bound", "SIMNEW" + longest + "\x1e" + "2\0ADDAIR1\0"s, {"3001\x1e" + longest + "3001"}, false},
        {"a name one over", "SIMNEW" + longest + "N\x1e" + "2\0ADDAIR1\0"s, {}, true},
        {"a huge name", "SIMNEW" + std::string(900 * 1024, 'H') + "\x1e" + "2\0ADDAIR1\0"s, {}, true},
        {"a slot count beyond its field",
         "SIMNEW" + longest + "\x1e" + std::string(MaxNumberFieldChars + 1, '2') + "\0ADDAIR1\0"s,
         {},
         true},
        {"a position at the bound",
         "SIMNEWS\x1e"
         "2\0ADDAIR1\0SIMLOC1\x1e"s +
             atBound + "\0"s,
         {"3001\x1eS3001", "3001\x1e" + atBound},
         false},
        {"a position one over",
         "SIMNEWS\x1e"
         "2\0ADDAIR1\0SIMLOC1\x1e"s +
             atBound + " \0"s,
         {"3001\x1eS3001"},
         true},
        {"a slot beyond its field",
         "SIMNEWS\x1e"
         "2\0ADDAIR"s +
             std::string(MaxNumberFieldChars, '0') + "1\0"s,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.sent.clear();
        host.log.clear();
        const int sim = core.Accept(Channel::Sim);
        // SIMEND withdraws the aircraft and frees its id, which is why each case can expect 3001
        // again. The withdrawals it causes are filtered out below.
        Feed(Channel::Sim, sim, c.messages + "SIMEND\0"s);
        std::vector<std::string> received;
        for (const auto& m : host.To(Channel::Awacs, display)) {
            if (m.Cmd != "DELCLT") {
                received.push_back(m.Data);
            }
        }
        EXPECT_EQ(received, c.received);
        const bool logged = std::any_of(host.log.begin(), host.log.end(), [](const std::string& line) {
            return line.starts_with("Command refused from SIM Client #");
        });
        EXPECT_EQ(logged, c.refused);
        for (const std::string& line : host.log) {
            // Applies to all lines of all cases, so text from the 900 KiB name cannot slip into
            // the log by way of a refusal.
            EXPECT_LT(line.size(), 200u) << "the log holds what was refused";
        }
    }
}

TEST_F(RelayCoreTest, SimClientsKeepTheirOwnSlotsAndLeaveOnce)
{
    const int display = Display("0");
    const int s1 = core.Accept(Channel::Sim);
    const int s2 = core.Accept(Channel::Sim);
    // The second connection registers first, so it is entry 1 of SimClients and the first
    // connection is entry 2: the list follows registration, not the socket index.
    Feed(Channel::Sim, s2,
         "SIMNEWTWO\x1e"
         "2\0"s);
    Feed(Channel::Sim, s1,
         "SIMNEWONE\x1e"
         "2\0ADDAIR1\0ADDAIR2\0"s);
    Feed(Channel::Sim, s2, "ADDAIR1\0"s);
    // Ids come from one pool shared by all SIM clients. ONE has taken 3001 and 3002 by the time
    // TWO adds an aircraft, which therefore gets 3003.
    EXPECT_EQ(core.SimClients()[2].Slots, (std::vector<std::int32_t>{0, 3001, 3002}));
    EXPECT_EQ(core.SimClients()[1].Slots, (std::vector<std::int32_t>{0, 3003, 0}));
    // ADDAIR before SIMNEW is ignored.
    const int s3 = core.Accept(Channel::Sim);
    host.sent.clear();
    Feed(Channel::Sim, s3, "ADDAIR1\0"s);
    EXPECT_TRUE(host.sent.empty());

    Feed(Channel::Sim, s1, "SIMEND\0"s);
    // The client has already left through SIMEND, so this close must not withdraw its aircraft a
    // second time; each id appears once in the list below.
    core.ConnectionClosed(Channel::Sim, s1);
    EXPECT_EQ(Cmds(Channel::Awacs, display, "DELCLT"), (std::vector<std::string>{"3001", "3002"}));
    EXPECT_FALSE(core.InUse(Channel::Sim, s1));
    // Both ids are free again: the next aircraft takes the lowest.
    Feed(Channel::Sim, s2, "ADDAIR2\0"s);
    EXPECT_EQ(core.SimClients()[1].Slots, (std::vector<std::int32_t>{0, 3003, 3001}));
    // A second SIMNEW updates the entry instead of adding one; slots that vanish withdraw their aircraft.
    host.sent.clear();
    // Shrinks the client from two slots to one. Slot 2 held 3001 and is withdrawn, while slot 1
    // keeps 3003 and causes no message.
    Feed(Channel::Sim, s2,
         "SIMNEWNEW\x1e"
         "1\0"s);
    ASSERT_EQ(core.SimClients().Count(), 1u);
    EXPECT_EQ(core.SimClients()[1].Name, "NEW");
    EXPECT_EQ(Cmds(Channel::Awacs, display, "DELCLT"), std::vector<std::string>{"3001"});
}

TEST_F(RelayCoreTest, SimIdsRunOutWithoutColliding)
{
    const int display = Display("0");
    const int sim = core.Accept(Channel::Sim);
    // Registers before the clients that use up the ids, so it stays entry 1 and has a free slot
    // when none are left.
    Feed(Channel::Sim, sim,
         "SIMNEWX\x1e"
         "1024\0"s);
    // Fill every id with a few SIM clients, then one more aircraft gets none and is not announced.
    int total = 0;
    std::vector<int> sims;
    // Both ends of the id range are usable, hence the + 1. A client fills at most 1024 slots, and
    // the inner loop also stops on the total, so the last client adds only what remains.
    while (total < LastSimAircraftId - FirstSimAircraftId + 1) {
        const int s = core.Accept(Channel::Sim);
        ASSERT_NE(s, 0);
        Feed(Channel::Sim, s,
             "SIMNEWY\x1e"
             "1024\0"s);
        std::string adds;
        for (int k = 1; k <= 1024 && total < LastSimAircraftId - FirstSimAircraftId + 1; ++k, ++total) {
            adds += "ADDAIR" + std::to_string(k) + '\0';
        }
        Feed(Channel::Sim, s, adds);
    }
    host.sent.clear();
    // Without an id the slot stays 0, so the position sent right after it is dropped as for an
    // empty slot.
    Feed(Channel::Sim, sim, "ADDAIR1\0SIMLOC1\x1epos\0"s);
    EXPECT_TRUE(Cmds(Channel::Awacs, display).empty());
    EXPECT_EQ(core.SimClients()[1].Slots[1], 0);
}

TEST_F(RelayCoreTest, MemoryReaderLeavingClearsTheAiListsOfItsSide)
{
    const int blue = Display("1");
    const int red = Display("2");
    const int r1 = core.Accept(Channel::Molvy);
    const int r2 = core.Accept(Channel::Molvy);
    Feed(Channel::Molvy, r1, "AINEWC2\0"s);
    EXPECT_EQ(core.MolvyCounts(), (SideCounts{0, 1, 0}));
    Feed(Channel::Molvy, r1, "AINEWC1\0"s); // re-registration changes the side
    EXPECT_EQ(core.MolvyCounts(), (SideCounts{1, 0, 0}));
    // A leaving reader makes the relay send AILOCA with empty data to the displays that saw its
    // side. The side is the latest one registered, so blue is told and red is not, although the
    // reader first registered with side 2.
    core.ConnectionClosed(Channel::Molvy, r1);
    EXPECT_EQ(Cmds(Channel::Awacs, blue, "AILOCA"), std::vector<std::string>{""});
    EXPECT_TRUE(Cmds(Channel::Awacs, red, "AILOCA").empty());
    // A reader that never registered counts as both sides; a second close does nothing.
    core.ConnectionClosed(Channel::Molvy, r2);
    // Red must still have exactly one empty AILOCA after this, which shows that the repeated close
    // sent nothing.
    core.ConnectionClosed(Channel::Molvy, r2);
    EXPECT_EQ(Cmds(Channel::Awacs, red, "AILOCA"), std::vector<std::string>{""});
    EXPECT_EQ(core.MolvyClients().Count(), 0u);
}

// A peer that sends more than the cap without a NUL is removed just as if it had left: its index
// is freed, the host is told to release it and its list entry goes. The loop runs on all four
// channels, and the registered display keeper must come through untouched.
TEST_F(RelayCoreTest, FloodWithoutNulTakesTheLeavePath)
{
    const int keeper = Display("0");
    struct Case {
        Channel channel;
        const char* registration;
    };
    for (const Case& c : {Case{Channel::Awacs, "NAWACS1\0"}, Case{Channel::Molvy, "AINEWC1\0"},
                          Case{Channel::Sim, "SIMNEWF\x1e"
                                             "1\0"},
                          Case{Channel::Validator, ""}}) {
        const int flooder = core.Accept(c.channel);
        // strlen stops at the first NUL, and the + 1 takes that NUL along to end the message. For
        // the validator the text is empty, so a lone NUL is fed.
        Feed(c.channel, flooder, std::string(c.registration, std::strlen(c.registration) + 1));
        const std::string chunk(64 * 1024, 'z');
        // Runs while the bytes already sent are within the cap, so the last chunk is the first to
        // exceed it, and nothing is fed to the index after it has been freed.
        for (std::size_t sent = 0; sent <= MaxPeerBuffer; sent += chunk.size()) {
            Feed(c.channel, flooder, chunk);
        }
        EXPECT_FALSE(core.InUse(c.channel, flooder));
        EXPECT_EQ(host.released.back(), std::make_pair(c.channel, flooder));
    }
    EXPECT_EQ(core.AwacsClients().Count(), 1u);
    EXPECT_EQ(core.AwacsClients()[1].Socket, keeper);
    EXPECT_EQ(core.MolvyClients().Count(), 0u);
    EXPECT_EQ(core.SimClients().Count(), 0u);
    // Only the validator channel reports a departure to the player link, so one of the four floods
    // shows up here.
    EXPECT_EQ(players.gone.size(), 1u);
}

TEST_F(RelayCoreTest, NothingOfAConnectionIsHandledAfterItLeft)
{
    const int d = Display(nullptr);
    // All of this arrives in one chunk. AWAEND ends the connection in the middle of it, so the
    // second registration, the P and the unfinished NAW must be thrown away although they were
    // already received.
    Feed(Channel::Awacs, d, "NAWACS1\0AWAEND\0NAWACS2\0P\0NAW"s);
    EXPECT_EQ(core.AwacsClients().Count(), 0u);
    EXPECT_TRUE(Cmds(Channel::Awacs, d, "P").empty());
    // The index is free for the next connection, which starts with an empty buffer.
    EXPECT_EQ(Display(nullptr), d);
    // A leftover NAW would give 3 here and would spoil the first message of the next connection.
    EXPECT_EQ(core.PendingBytes(Channel::Awacs, d), 0u);
}

TEST_F(RelayCoreTest, PartialMessagesOfTwoSocketsNeverMix)
{
    const int a = Display(nullptr);
    const int b = Display(nullptr);
    Feed(Channel::Awacs, a, "NAW");
    Feed(Channel::Awacs, b, "NAWACS2");
    EXPECT_EQ(core.PendingBytes(Channel::Awacs, a), 3u);
    Feed(Channel::Awacs, a, "ACS1\0"s);
    // A string of one byte: the s suffix keeps the NUL, where a plain literal would give an empty
    // string. It completes b after a, which is why a comes first in the list.
    Feed(Channel::Awacs, b, "\0"s);
    ASSERT_EQ(core.AwacsClients().Count(), 2u);
    EXPECT_EQ(core.AwacsClients()[1], (AwacsClientInfo{static_cast<std::int16_t>(a), 1}));
    EXPECT_EQ(core.AwacsClients()[2], (AwacsClientInfo{static_cast<std::int16_t>(b), 2}));
}

// The connections are made in nearly the reverse of the expected order, to show that the order
// comes from the channels: players, displays, SIM clients and then memory readers.
TEST_F(RelayCoreTest, KeepaliveGoesToRegisteredEntriesPlayersFirst)
{
    const int sim = core.Accept(Channel::Sim);
    Feed(Channel::Sim, sim,
         "SIMNEWS\x1e"
         "1\0"s);
    const int reader = core.Accept(Channel::Molvy);
    Feed(Channel::Molvy, reader, "AINEWC0\0"s);
    const int display = Display("2");
    const int player = AddPlayer("P", 1).Socket;
    core.Accept(Channel::Molvy); // unregistered: no keepalive
    host.sent.clear();
    core.Keepalive();
    const std::vector<SentMessage> expected{{Channel::Validator, player, "SYNCRO", ""},
                                            {Channel::Awacs, display, "SYNCRO", ""},
                                            {Channel::Sim, sim, "SYNCRO", ""},
                                            {Channel::Molvy, reader, "SYNCRO", ""}};
    EXPECT_EQ(host.sent, expected);
}

// In contrast to the keepalive, the notice goes to connections that have not registered too.
// Memory readers are sent CLOSE1, the other channels DISCON.
TEST_F(RelayCoreTest, ShutdownNoticeToEveryConnectedElement)
{
    const int display = Display(nullptr);
    const int closing = Display(nullptr);
    // The host reports this display as not connected, so it gets no notice, but it is released all
    // the same: one player, two displays, one SIM client and one reader make the five releases.
    host.notConnected.insert({static_cast<int>(Channel::Awacs), closing});
    const int sim = core.Accept(Channel::Sim);
    const int reader = core.Accept(Channel::Molvy);
    const int player = core.Accept(Channel::Validator);
    core.Shutdown();
    const std::vector<SentMessage> expected{{Channel::Validator, player, "DISCON", ""},
                                            {Channel::Awacs, display, "DISCON", ""},
                                            {Channel::Sim, sim, "DISCON", ""},
                                            {Channel::Molvy, reader, "CLOSE1", ""}};
    EXPECT_EQ(host.sent, expected);
    EXPECT_EQ(host.released.size(), 5u);
    EXPECT_EQ(core.Sockets(Channel::Awacs).Count(), 0u);
}

TEST_F(RelayCoreTest, DebugLogLinesOfArrivedAndSentMessages)
{
    host.logEnabled = true;
    const int d = Display("1");
    Feed(Channel::Awacs, d, "P\0UNKNWN\0"s);
    const int sim = core.Accept(Channel::Sim);
    Feed(Channel::Sim, sim,
         "SIMNEWA\x1e"
         "1\0"s);
    const int reader = core.Accept(Channel::Molvy);
    Feed(Channel::Molvy, reader, "AINEWC1\0"s);
    core.SendCommand(Channel::Molvy, "CLOSE1", "", reader);
    core.SendCommand(Channel::Awacs, "SYNCRO", "", 77); // not in use: neither sent nor logged as sent
    // Lines hold the command in brackets, followed by its data. The arrival of P is logged before
    // the answer to it. UNKNWN and the reader's AINEWC1 leave no arrival line, and the SYNCRO to
    // the unused index 77 leaves no sent line.
    const std::vector<std::string> expected{"Command arrived from AWACS Client #1: (NAWACS)1",
                                            "Command arrived from AWACS Client #1: (P)",
                                            "Command sent to AWACS Client #1: (P)",
                                            "Command arrived from SIM Client #1: (SIMNEW)A\x1e"
                                            "1",
                                            "Command sent to AIProcess #1: (CLOSE1)"};
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(host.To(Channel::Awacs, 77).size(), 0u);
}

// On this channel the core only cuts the messages and passes them to the player link, which gives
// them their meaning. The unfinished F4LO is held back, and closing twice reports the player gone
// once.
TEST_F(RelayCoreTest, ValidatorConnectionsAreFramedAndHandedOver)
{
    const int v = core.Accept(Channel::Validator);
    Feed(Channel::Validator, v, "VALIDR1Name\0F4LO"s);
    ASSERT_EQ(players.handled.size(), 1u);
    EXPECT_EQ(players.handled[0].second, (MessageItem{"VALIDR", "1Name"}));
    core.ConnectionClosed(Channel::Validator, v);
    core.ConnectionClosed(Channel::Validator, v);
    EXPECT_EQ(players.gone, std::vector<int>{v});
}

// Reset empties the lists and frees indices and ids as a shutdown would have to, but sends neither
// DISCON to the clients nor DELCLT for the aircraft.
TEST_F(RelayCoreTest, ResetDropsEveryoneWithoutAWord)
{
    Display("1");
    const int sim = core.Accept(Channel::Sim);
    Feed(Channel::Sim, sim,
         "SIMNEWS\x1e"
         "1\0ADDAIR1\0"s);
    host.sent.clear();
    core.Reset();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(core.AwacsClients().Count(), 0u);
    EXPECT_EQ(core.AwacsCounts(), SideCounts{});
    EXPECT_EQ(core.SimClients().Count(), 0u);
    EXPECT_EQ(core.Accept(Channel::Sim), 1);
    // Ids were freed by the reset.
    Feed(Channel::Sim, 1,
         "SIMNEWS\x1e"
         "1\0ADDAIR1\0"s);
    // The same id as before the reset; had the old aircraft kept it, the new one would have got
    // the next.
    EXPECT_EQ(core.SimClients()[1].Slots[1], FirstSimAircraftId);
}

} // namespace
