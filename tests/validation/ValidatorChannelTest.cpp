// The validator channel on the real relay core: every message and answer, who hears of a player under
// the two visibility rules, the failed-line lists and their sentences, and the faults it must not have.
#include "ChannelHarness.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Msgs = std::vector<std::string>;

// Separates the fields of a setup line and of a channel message. Expected texts join it by hand
// where a check line is sent whole after its number.
const std::string Rs = "\x1e";

// Builds a setup in memory without reading a file, so the lines must already hold Rs between their
// fields. curSet is stored on its own and is not taken from a CURSET line; the sentence cases use
// that to let the two differ.
SetupInfo MakeSetup(const std::string& name, bool enabled, std::int32_t curSet, const std::vector<std::string>& lines)
{
    SetupInfo s;
    s.Name = name;
    s.FileName = name + ".stp";
    s.Enabled = enabled;
    s.CurSet = curSet;
    for (const std::string& line : lines) {
        s.Lines.Add(SetupLine{line});
    }
    return s;
}

class ValidatorChannelTest : public ::testing::Test {
protected:
    // Fills the one-based setup list so that BMS is 1, Hidden is 2 and FF is 3. The tests below
    // use these numbers literally in GETVLO and SLSADD, so the order of the three Add calls
    // matters.
    void SetUp() override
    {
        // The position of each line is the number a player reports as failed: 3 is the CONFIG line
        // and 4 the CHKSUM line in the failed-line test.
        h.services.setups.Add(
            MakeSetup("BMS", true, 4,
                      {"CURSET" + Rs + "4", "CURTHE" + Rs + "Korea", "CONFIG" + Rs + "g_nPadlockMode" + Rs + "2",
                       "CHKSUM" + Rs + "Data\\Sim\\f.dat" + Rs + "1A2B3C4D"}));
        // Disabled, so it is left out of the setup list, yet it still takes number 2 and can be
        // asked for with GETVLO2.
        h.services.setups.Add(MakeSetup("Hidden", false, 2, {"CURSET" + Rs + "2"}));
        // Covers two odd shapes: CHKSIM has no further field, and ODDITY is a word with no
        // sentence of its own. Both must still reach the player as check lines.
        h.services.setups.Add(MakeSetup("FF", true, 2, {"CURSET" + Rs + "2", "CHKSIM", "ODDITY" + Rs + "x"}));
    }

    ChannelHarness h;
};

// ---- who hears of a new player ----

struct JoinCase {
    // Becomes the last part of the test name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char* Label;
    // The character right after VALIDR. Anything that is not a digit counts as side 0, as the 'x'
    // case shows.
    char Side;
    Msgs PlsnewTo; // callsigns of the players told (the new one is "NEW")
    Msgs NewcltTo; // sides of the display clients told
};

// Does not derive from ValidatorChannelTest, so the setups added there are absent and each case
// builds its own harness.
class Registration : public ::testing::TestWithParam<JoinCase> {};

// Checks both rules with one newcomer. A player gets PLSNEW when the newcomer is on side 0 or on
// the player's own side, so ZERO does not hear of a blue one. A display client gets NEWCLT in
// those cases too, but a side 0 display hears of every newcomer.
TEST_P(Registration, PlsnewByListRuleNewcltByBroadcastRule)
{
    const JoinCase& c = GetParam();
    ChannelHarness h;
    const int zero = h.Player('0', "ZERO");
    const int red = h.Player('2', "RED");
    const int d0 = h.Display('0');
    const int d1 = h.Display('1');
    const int d2 = h.Display('2');
    // Drops the messages caused by the registrations above, so that what is read later comes from
    // the newcomer alone.
    h.Forget();

    const int fresh = h.Player(c.Side, "NEW");

    const std::string id = std::to_string(fresh);
    // Field order for players: id, callsign, setup name, status, address. The setup name is empty
    // and the status "-" because nothing has been chosen or verified yet.
    const std::string plsnew = "PLSNEW" + F({id, "NEW", "", "-", "127.0.0." + id});
    // Display clients get a different layout: the address comes before the status and there is no
    // setup name.
    const std::string newclt = "NEWCLT" + F({id, "NEW", "127.0.0." + id, "-"});
    const std::pair<const char*, int> players[] = {{"ZERO", zero}, {"RED", red}, {"NEW", fresh}};
    Msgs told;
    for (const auto& [name, index] : players) {
        const Msgs got = h.ToPlayer(index);
        // Only the first message is compared, because the newcomer also receives VALCID after it.
        // The full pair and its order are checked once, below the loop.
        if (!got.empty() && got.front() == plsnew) {
            told.push_back(name);
        }
    }
    EXPECT_EQ(told, c.PlsnewTo);
    EXPECT_EQ(h.ToPlayer(fresh), (Msgs{plsnew, "VALCID" + id}));
    const std::pair<const char*, int> displays[] = {{"0", d0}, {"1", d1}, {"2", d2}};
    Msgs shown;
    for (const auto& [side, index] : displays) {
        const Msgs got = h.ToDisplay(index);
        // A display must have received exactly this one message or nothing at all; any other
        // traffic fails in the else branch.
        if (got == Msgs{newclt}) {
            shown.push_back(side);
        } else {
            EXPECT_TRUE(got.empty()) << side;
        }
    }
    EXPECT_EQ(shown, c.NewcltTo);
}

// The last two cases expect the same listeners, which pins down that an unreadable side behaves as
// side 0.
INSTANTIATE_TEST_SUITE_P(Sides, Registration,
                         ::testing::Values(JoinCase{"Blue", '1', {"NEW"}, {"0", "1"}},
                                           JoinCase{"Red", '2', {"RED", "NEW"}, {"0", "2"}},
                                           JoinCase{"Both", '0', {"ZERO", "RED", "NEW"}, {"0", "1", "2"}},
                                           JoinCase{"NoDigit", 'x', {"ZERO", "RED", "NEW"}, {"0", "1", "2"}}),
                         [](const ::testing::TestParamInfo<JoinCase>& p) { return p.param.Label; });

// ---- the player list ----

struct ListCase {
    const char* Label;
    // Sent as it stands after GETLST. Text that is not a number, such as "zz", gives the same list
    // as "0".
    std::string SideText;
    Msgs Listed; // callsigns in list order
    // Number of display clients counted for the asked side, under the same rule as the players:
    // side 0 plus the side itself.
    int Awanum;
};

class PlayerList : public ::testing::TestWithParam<ListCase> {};

// The side comes from the message and not from the asker's registration, which is why an
// unregistered asker is enough. Side 0 is not a wildcard here: it lists only side 0 players, while
// side 2 lists sides 0 and 2.
TEST_P(PlayerList, ListRuleAndDisplayCount)
{
    const ListCase& c = GetParam();
    ChannelHarness h;
    // Connected without registering, so it never shows up in its own list.
    const int asker = h.Player();
    std::map<std::string, int> ids;
    // Sides are interleaved on purpose: the answer must keep the order of registration and not
    // group players by side.
    for (const auto& [side, name] : {std::pair{'1', "BLUE"}, {'0', "ZERO"}, {'2', "RED"}, {'0', "ZERO2"}}) {
        ids[name] = h.Player(side, name);
    }
    // With displays on 0, 1, 2 and 2, side 2 counts 0+2+2 as three, side 1 counts two, and side 0
    // counts only the first.
    for (char side : {'0', '1', '2', '2'}) {
        h.Display(side);
    }
    h.Forget();

    // The NUL ends the message; without it the channel would wait for the rest of the text.
    h.Feed(asker, "GETLST" + c.SideText + '\0');

    // The announced size is that of the filtered list, not of all four registered players.
    Msgs expected{"PLRDIM" + std::to_string(c.Listed.size())};
    for (const std::string& name : c.Listed) {
        const std::string id = std::to_string(ids[name]);
        expected.push_back("PLSADD" + F({id, name, "", "-", "127.0.0." + id}));
    }
    expected.push_back("PLDONE");
    expected.push_back("AWANUM" + std::to_string(c.Awanum));
    EXPECT_EQ(h.ToPlayer(asker), expected);
}

INSTANTIATE_TEST_SUITE_P(Sides, PlayerList,
                         ::testing::Values(ListCase{"Both", "0", {"ZERO", "ZERO2"}, 1},
                                           ListCase{"Red", "2", {"ZERO", "RED", "ZERO2"}, 3},
                                           ListCase{"Blue", "1", {"BLUE", "ZERO", "ZERO2"}, 2},
                                           ListCase{"NotANumber", "zz", {"ZERO", "ZERO2"}, 1}),
                         [](const ::testing::TestParamInfo<ListCase>& p) { return p.param.Label; });

// ---- setups and status ----

TEST_F(ValidatorChannelTest, OneBatchRegistersListsAndSendsASetupInOrder)
{
    const int p = h.Player();
    const std::string id = std::to_string(p);
    const int display = h.Display('1');
    h.Forget();

    // Three messages in one text. The s suffix keeps the embedded NULs; a plain literal passed as
    // a C string would stop at the first one.
    h.Feed(p, "VALIDR1Viper\0GETVLA\0GETVLO3\0"s);

    // SLRDIM3 counts the disabled setup too, although only two SLSADD follow, so the numbers 1 and
    // 3 stay valid positions. Choosing setup 3 first announces the new setup name with PLSUPD, to
    // the sender as well, and then sends its lines.
    EXPECT_EQ(h.ToPlayer(p),
              (Msgs{"PLSNEW" + F({id, "Viper", "", "-", "127.0.0." + id}), "VALCID" + id, "SLRDIM3",
                    "SLSADD" + F({"1", "BMS", "4"}), "SLSADD" + F({"3", "FF", "2"}), "SLDONE",
                    "PLSUPD" + F({id, "Viper", "FF", "-"}), "VLRDIM3", "VLSADD" + F({"1", "CURSET", "2"}),
                    "VLSADD2" + Rs + "CHKSIM", "VLSADD" + F({"3", "ODDITY", "x"}), "VLDONE"}));
    // The display hears of the setup choice as a PLSUPD without the setup name, since its layout
    // has only the address and status after the callsign.
    EXPECT_EQ(h.ToDisplay(display), (Msgs{"NEWCLT" + F({id, "Viper", "127.0.0." + id, "-"}),
                                          "PLSUPD" + F({id, "Viper", "127.0.0." + id, "-"})}));
    // PlayerRecords and Players are parallel one-based lists: the same index gives the setup
    // number in one and its name in the other.
    EXPECT_EQ(h.channel.PlayerRecords()[1].SetupNum, 3);
    EXPECT_EQ(h.channel.Players()[1].SetupName, "FF");
}

TEST_F(ValidatorChannelTest, SetupAnswersForEmptyListAndUnknownNumbers)
{
    const int p = h.Player('1', "Viper");
    // Gives the player a valid setup name first, so that the loop can show it surviving each bad
    // number.
    h.Feed(p, "GETVLO1\0"s);
    h.Forget();
    const std::string id = std::to_string(p);
    const std::string reset = "PLSUPD" + F({id, "Viper", "BMS", "-"});
    // Not a setup: the name stays, the number is kept, the status is reset and only VLDONE closes.
    for (const std::string number : {"9", "-2", "", "abc", "99999999999"}) {
        h.Forget();
        h.Feed(p, "GETVLO" + number + '\0');
        EXPECT_EQ(h.ToPlayer(p), (Msgs{reset, "VLDONE"})) << number;
        EXPECT_EQ(h.channel.Players()[1].SetupName, "BMS");
    }
    // The last number tried, 99999999999, does not fit and ends up as 0. The 9 sent next does fit
    // and is kept, although there is no setup 9.
    EXPECT_EQ(h.channel.PlayerRecords()[1].SetupNum, 0);
    h.Feed(p, "GETVLO9\0"s);
    EXPECT_EQ(h.channel.PlayerRecords()[1].SetupNum, 9);

    // A setup without lines, and an empty list.
    h.services.setups[2].Lines.Clear();
    h.Forget();
    h.Feed(p, "GETVLO2\0"s);
    EXPECT_EQ(h.ToPlayer(p), (Msgs{"PLSUPD" + F({id, "Viper", "Hidden", "-"}), "VLRDIM0", "VLDONE"}));
    h.services.setups.Clear();
    h.Forget();
    h.Feed(p, "GETVLA\0"s);
    EXPECT_EQ(h.ToPlayer(p), (Msgs{"SLRDIM0", "SLDONE"}));

    // From a socket that never registered: nobody is told, the answer still comes.
    const int stranger = h.Player();
    h.Forget();
    // Without a player record there is no status to announce, so GETVLO gives only its closing
    // word and VERFOK gives no answer.
    h.Feed(stranger, "GETVLO1\0VERFOK\0"s);
    EXPECT_EQ(h.ToPlayer(stranger), (Msgs{"VLDONE"}));
    EXPECT_EQ(h.ToPlayer(p), Msgs{});
}

// Under the broadcast rule a change of BLUE reaches sides 0 and 1, so ZERO gets this PLSUPD even
// though the list rule kept it from hearing of BLUE's arrival.
TEST_F(ValidatorChannelTest, StatusGoesToPlayersAndDisplaysByBroadcastRule)
{
    const int blue = h.Player('1', "BLUE");
    const int zero = h.Player('0', "ZERO");
    const int red = h.Player('2', "RED");
    const int d0 = h.Display('0');
    const int d1 = h.Display('1');
    const int d2 = h.Display('2');
    h.Feed(blue, "GETVLO1\0ERRRDM1\0ERRADD1\x1e"
                 "2\0"s);
    h.Forget();
    // The player tree is rebuilt from the list as it is after the change.
    std::vector<std::string> treeStatus;
    // Records the status seen at the moment of the update call; an update sent before the change
    // would record "-". The callback refers to a local vector, so it must not run after the test
    // body ends.
    h.services.onUpdate = [this, &treeStatus] { treeStatus.push_back(h.channel.Players()[1].Status); };

    h.Feed(blue, "VERNOK\0"s);
    // One entry also proves that a single VERNOK causes a single update.
    EXPECT_EQ(treeStatus, std::vector<std::string>{"X"});

    const std::string id = std::to_string(blue);
    const std::string toPlayer = "PLSUPD" + F({id, "BLUE", "BMS", "X"});
    const std::string toDisplay = "PLSUPD" + F({id, "BLUE", "127.0.0." + id, "X"});
    EXPECT_EQ(h.ToPlayer(blue), Msgs{toPlayer});
    EXPECT_EQ(h.ToPlayer(zero), Msgs{toPlayer});
    EXPECT_EQ(h.ToPlayer(red), Msgs{});
    EXPECT_EQ(h.ToDisplay(d0), Msgs{toDisplay});
    EXPECT_EQ(h.ToDisplay(d1), Msgs{toDisplay});
    EXPECT_EQ(h.ToDisplay(d2), Msgs{});
    EXPECT_EQ(h.channel.Players()[1].Status, "X");
    // A failed verification keeps the reported lines, which ERRGET can then still turn into
    // sentences.
    EXPECT_EQ(h.channel.PlayerRecords()[1].Errors.Count(), 1U);

    h.Feed(blue, "VERFOK\0"s);
    EXPECT_EQ(h.channel.Players()[1].Status, "O");
    EXPECT_EQ(h.channel.PlayerRecords()[1].Errors.Count(), 0U);
}

// ---- leaving ----

TEST_F(ValidatorChannelTest, LeavingTellsEveryoneWhateverTheSide)
{
    // RED never got a PLSNEW for this player because the sides differ, yet it must get the PLSDEL:
    // leaving ignores both visibility rules.
    const int blue = h.Player('1', "BLUE");
    const int red = h.Player('2', "RED");
    const int silent = h.Player();
    const int d2 = h.Display('2');
    h.Forget();

    // VALEND closes the connection; what came after it in the same text is not served.
    h.Feed(blue, "VALEND\0GETVLA\0"s);
    // The channel asks its host to release the connection, exactly once, and the leaving player
    // gets no message of its own, not even the list asked for after VALEND.
    EXPECT_EQ(h.host.released, (std::vector<std::pair<Channel, int>>{{Channel::Validator, blue}}));
    EXPECT_EQ(h.ToPlayer(blue), Msgs{});
    EXPECT_EQ(h.ToPlayer(red), Msgs{"PLSDEL" + std::to_string(blue)});
    EXPECT_EQ(h.ToDisplay(d2), Msgs{"DELCLT" + std::to_string(blue)});
    ASSERT_EQ(h.channel.Players().Count(), 1U);
    // The list closes up when a player goes, so RED moves from index 2 to 1. An index is therefore
    // no lasting identity; the socket is.
    EXPECT_EQ(h.channel.Players()[1].Name, "RED");

    // A connection that never registered still causes both notices when it closes.
    h.Forget();
    h.core.ConnectionClosed(Channel::Validator, silent);
    EXPECT_EQ(h.ToPlayer(red), Msgs{"PLSDEL" + std::to_string(silent)});
    EXPECT_EQ(h.ToDisplay(d2), Msgs{"DELCLT" + std::to_string(silent)});

    // The reset forgets everybody.
    h.core.Reset();
    EXPECT_EQ(h.channel.Players().Count(), 0U);
}

// ---- failed lines ----

TEST_F(ValidatorChannelTest, FailedLinesAreStoredAndAnsweredAsSentences)
{
    const int p = h.Player('1', "Viper");
    const int asker = h.Player('2', "Asker");
    const std::string id = std::to_string(p);
    h.Feed(p, "GETVLO1\0"s);
    // Reads the slots of the first record, which is p as long as p is connected. Each slot holds
    // the one-based number of a setup line, or 0 when nothing is stored.
    const auto slots = [this] {
        std::vector<int> out;
        for (std::int16_t v : h.channel.PlayerRecords()[1].Errors) {
            out.push_back(v);
        }
        return out;
    };

    // No ERRRDM has made any slots yet, so this report has nowhere to go and is dropped.
    h.Feed(p, "ERRADD1\x1e"
              "2\0"s);
    EXPECT_EQ(slots(), std::vector<int>{});
    // ERRRDM5 is replaced by ERRRDM3, giving three slots. Slot 1 takes 4 and slot 3 takes 3. Slot
    // 4 does not exist, slot 2 stays 0 with both a missing line number and 99999, which 16 bits
    // cannot hold, and the count of -1 changes nothing. The result is 4, 0, 3.
    h.Feed(p, "ERRRDM5\0ERRRDM3\0ERRADD1\x1e"
              "4\0ERRADD3\x1e"
              "3\0ERRADD4\x1e"
              "1\0ERRADD2\0ERRADD2\x1e"
              "99999\0ERRRDM-1\0ERRDON\0"s);
    EXPECT_EQ(slots(), (std::vector<int>{4, 0, 3}));

    h.Forget();
    // The asker is on the other side from the player asked about; ERRGET answers without regard to
    // sides.
    h.Feed(asker, "ERRGET" + id + '\0');
    // Stored numbers are looked up in the player's chosen setup: 4 is the CHKSUM line and 3 the
    // CONFIG line. The unused slot 2 is still sent, with an empty sentence, so the count in ERRRDM
    // matches the ERRADD messages that follow.
    EXPECT_EQ(
        h.ToPlayer(asker),
        (Msgs{"ERRRDM" + F({id, "3"}), "ERRADD" + F({id, "1", "The Data\\Sim\\f.dat file is differrent or absent"}),
              "ERRADD" + F({id, "2", ""}),
              "ERRADD" + F({id, "3", "The g_nPadlockMode entry in cofig file is differrent or absent"}),
              "ERRDON" + id}));

    // Passed: an empty list. Gone: the end alone.
    h.Feed(p, "VERFOK\0"s);
    h.Forget();
    h.Feed(asker, "ERRGET" + id + '\0');
    EXPECT_EQ(h.ToPlayer(asker), (Msgs{"ERRRDM" + F({id, "0"}), "ERRDON" + id}));
    h.core.ConnectionClosed(Channel::Validator, p);
    h.Forget();
    h.Feed(asker, "ERRGET" + id + '\0');
    EXPECT_EQ(h.ToPlayer(asker), (Msgs{"ERRDON" + id}));

    // A huge count keeps the first slots only.
    h.Feed(asker, "GETVLO1\0ERRRDM30000\0"s);
    // With p gone, index 1 is now the asker. 30000 fits in 16 bits, so it is the slot limit that
    // cuts it here.
    EXPECT_EQ(h.channel.PlayerRecords()[1].Errors.Count(), static_cast<std::size_t>(MaxErrorSlots));
    // Beyond the 16-bit numbering, like a negative count, the list stays as it was.
    h.Feed(asker, "ERRRDM2\0ERRRDM40000\0ERRRDM-1\0"s);
    EXPECT_EQ(h.channel.PlayerRecords()[1].Errors.Count(), 2U);
    // None of the bad numbers above may surface as an error at the host.
    EXPECT_EQ(h.host.errors, std::vector<std::string>{});
}

struct SentenceCase {
    const char* Label;
    std::int16_t SetupNum;
    std::int32_t Line;
    // Picks the product named in the CURSET sentence: 4 gives BMS, 2 gives FreeFalcon, and 0 gives
    // no sentence.
    std::int32_t CurSet;
    std::string Sentence;
};

class Sentences : public ::testing::TestWithParam<SentenceCase> {};

// Calls the sentence function directly, without a channel. Whatever it cannot resolve, be it
// setup, line or kind, must give an empty string.
TEST_P(Sentences, ErrnumToStr)
{
    const SentenceCase& c = GetParam();
    OneBasedList<SetupInfo> setups;
    // The CURSET line always says 2 while the setup's CurSet varies. The BMS case passes 4 and
    // expects the BMS text, so the field decides and not the line.
    setups.Add(MakeSetup("S", true, c.CurSet,
                         {"CURSET" + Rs + "2", "CURTHE" + Rs + "Korea", "CONFIG" + Rs + "key" + Rs + "v",
                          "CHKSUM" + Rs + "a\\b.dat" + Rs + "00", "CHKSIM", "OTHER" + Rs + "x", "CONFIG"}));
    PlayerRecord player;
    // The setup number is all the function needs from the record here; the error slots stay empty
    // because the line is passed separately.
    player.SetupNum = c.SetupNum;
    EXPECT_EQ(ErrnumToStr(player, setups, c.Line), c.Sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Sentences,
    ::testing::Values(
        SentenceCase{"CursetBms", 1, 1, 4, "You requested a BMS verification but I can't find a valid installation!"},
        SentenceCase{"CursetFreeFalcon", 1, 1, 2,
                     "You requested a FreeFalcon verification but I can't find a valid installation!"},
        SentenceCase{"CursetOtherCode", 1, 1, 0, ""},
        SentenceCase{"Theater", 1, 2, 4, "Your currently selected theater is different"},
        SentenceCase{"Config", 1, 3, 4, "The key entry in cofig file is differrent or absent"},
        SentenceCase{"Checksum", 1, 4, 4, "The a\\b.dat file is differrent or absent"},
        SentenceCase{"SimFolder", 1, 5, 4, "There is a directory called 'Sim' in your setup. Please delete it..."},
        SentenceCase{"UnknownKind", 1, 6, 4, ""}, SentenceCase{"ConfigWithoutKey", 1, 7, 4, ""},
        SentenceCase{"LineZero", 1, 0, 4, ""}, SentenceCase{"LineBeyond", 1, 8, 4, ""},
        SentenceCase{"NoSetup", 0, 1, 4, ""}, SentenceCase{"SetupBeyond", 2, 1, 4, ""}),
    [](const ::testing::TestParamInfo<SentenceCase>& p) { return p.param.Label; });

// ---- mended faults ----

TEST_F(ValidatorChannelTest, CallsignCannotForgeFields)
{
    const int d = h.Display('0');
    h.Forget();
    // Split after each escape that a hex digit follows, "\x7f" before "end" included, or the
    // escape would swallow the next characters.
    const int p = h.Player('1', "Evil\x1e"
                                "9\x1e"
                                "O\x01\x1f\x7f"
                                "end");
    const std::string id = std::to_string(p);
    // Each separator or control character becomes one space, so the length is unchanged: the run
    // of three gives three spaces. Left in, the two separators would add fields and a display
    // would read "9" as the address.
    EXPECT_EQ(h.channel.Players()[1].Name, "Evil 9 O   end");
    EXPECT_EQ(h.ToDisplay(d), Msgs{"NEWCLT" + F({id, "Evil 9 O   end", "127.0.0." + id, "-"})});
}

TEST_F(ValidatorChannelTest, SetupTextsCannotCutOrShiftMessages)
{
    // A hand-made setup file with a NUL and a field separator in its name and a NUL in a check line: read
    // from the setup folder, then sent in the setup list, the setup's lines and the player lists. Every
    // message stays whole with its fields in place.
    TempHome home;
    // The first line is the setup's name and the rest are its check lines. The s suffix is needed
    // to get the NULs into the file.
    home.WriteFile("SetupStore/evil.stp", "Evil\0name\x1e"
                                          "9\r\nCURSET\x1e"
                                          "4\r\nCONFIG\x1ekey\0\x1e"
                                          "1\x01\r\n"s);
    h.services.setups.Clear();
    // Only the file name and the enabled flag are set. The name, the lines and the value 4
    // expected in SLSADD must all come from LoadSetup.
    SetupInfo entry;
    entry.FileName = "evil.stp";
    entry.Enabled = true;
    h.services.setups.Add(entry);
    ASSERT_TRUE(LoadSetup(h.services.setups, 1, (home.Path() / "SetupStore").string()));
    const int other = h.Player('1', "Other");
    const int p = h.Player('1', "Viper");
    const std::string id = std::to_string(p);
    h.Forget();

    // One batch goes through each message that carries setup text. The failed line reported is 2,
    // the CONFIG line, so the key with the NUL also ends up in a sentence.
    h.Feed(p, "GETVLA\0GETVLO1\0GETLST1\0ERRRDM1\0ERRADD1\x1e"
              "2\0ERRGET"s +
                  id + '\0');

    const std::string name = "Evil name 9";
    // The NUL after the key stays as a space inside its field, whereas the control character at
    // the end of the line leaves nothing behind.
    const std::string config = "CONFIG" + Rs + "key " + Rs + "1";
    // "key  entry" has two spaces: one stands for the NUL in the key, the other belongs to the
    // sentence.
    EXPECT_EQ(
        h.ToPlayer(p),
        (Msgs{"SLRDIM1", "SLSADD" + F({"1", name, "4"}), "SLDONE", "PLSUPD" + F({id, "Viper", name, "-"}), "VLRDIM2",
              "VLSADD" + F({"1", "CURSET", "4"}), "VLSADD2" + Rs + config, "VLDONE", "PLRDIM2",
              "PLSADD" + F({std::to_string(other), "Other", "", "-", "127.0.0." + std::to_string(other)}),
              "PLSADD" + F({id, "Viper", name, "-", "127.0.0." + id}), "PLDONE", "AWANUM0", "ERRRDM" + F({id, "1"}),
              "ERRADD" + F({id, "1", "The key  entry in cofig file is differrent or absent"}), "ERRDON" + id}));
    for (const auto& w : h.host.written) {
        // The first NUL must be the last byte, so each message has its terminator and none inside
        // its text.
        EXPECT_EQ(w.Bytes.find('\0'), w.Bytes.size() - 1) << w.Bytes;
    }

    // A setup changed in memory rather than read from a file is cleaned when it is sent.
    h.services.setups[1].Name = "Cut\0off"s;
    // Here the trailing NUL is expected as a space, "4 ", because sending replaces characters
    // without trimming. The list still shows 4 since it uses CurSet, which was not touched.
    h.services.setups[1].Lines[1].Text = "CURSET\x1e"
                                         "4\0"s;
    h.Forget();
    h.Feed(p, "GETVLA\0GETVLO1\0"s);
    EXPECT_EQ(h.ToPlayer(p), (Msgs{"SLRDIM1", "SLSADD" + F({"1", "Cut off", "4"}), "SLDONE",
                                   "PLSUPD" + F({id, "Viper", "Cut off", "-"}), "VLRDIM2",
                                   "VLSADD" + F({"1", "CURSET", "4 "}), "VLSADD2" + Rs + config, "VLDONE"}));
}

// A registered connection that sends VALIDR again keeps its record. What others receive depends on
// whether they could see the player before and after: newly visible gives an arrival, no longer
// visible a departure, and visible both times an update.
TEST_F(ValidatorChannelTest, SecondRegistrationUpdatesThePlayer)
{
    const int red = h.Player('2', "RED");
    const int blue = h.Player('1', "BLUE");
    const int p = h.Player('1', "Viper");
    const int d1 = h.Display('1');
    const int d2 = h.Display('2');
    // Gives the player a setup and status "O", so the test can see both survive the new
    // registration.
    h.Feed(p, "GETVLO1\0VERFOK\0"s);
    h.Forget();

    // Changes callsign and side at once, from 1 to 2.
    h.Feed(p, "VALIDR2Cobra\0"s);

    ASSERT_EQ(h.channel.Players().Count(), 3U);
    const PlayerInfo& record = h.channel.Players()[3];
    EXPECT_EQ(record.Name, "Cobra");
    EXPECT_EQ(record.Side, 2);
    EXPECT_EQ(record.Status, "O");
    const std::string id = std::to_string(p);
    const std::string ip = "127.0.0." + id;
    // The sender gets the same pair as at a first registration, but with the kept setup and status
    // in place of the empty name and "-".
    EXPECT_EQ(h.ToPlayer(p), (Msgs{"PLSNEW" + F({id, "Cobra", "BMS", "O", ip}), "VALCID" + id}));
    EXPECT_EQ(h.ToPlayer(red), Msgs{"PLSNEW" + F({id, "Cobra", "BMS", "O", ip})});
    // BLUE is on the side just left, so for it the player goes away, although the connection stays
    // open.
    EXPECT_EQ(h.ToPlayer(blue), Msgs{"PLSDEL" + id});
    EXPECT_EQ(h.ToDisplay(d1), Msgs{"DELCLT" + id});
    EXPECT_EQ(h.ToDisplay(d2), Msgs{"NEWCLT" + F({id, "Cobra", ip, "O"})});

    // Same side again: a rename for whoever knows the player.
    h.Forget();
    h.Feed(p, "VALIDR2Cobra2\0"s);
    EXPECT_EQ(h.ToPlayer(red), Msgs{"PLSUPD" + F({id, "Cobra2", "BMS", "O"})});
    EXPECT_EQ(h.ToDisplay(d2), Msgs{"PLSUPD" + F({id, "Cobra2", ip, "O"})});
    EXPECT_EQ(h.channel.Players().Count(), 3U);
}

TEST_F(ValidatorChannelTest, MalformedRegistrationsAreHandledWithoutErrors)
{
    // Logging is on so that the text of the log lines is built for these inputs too.
    h.host.logEnabled = true;
    // Exactly one character is taken as the side and the rest is the name: "-5name" gives side 0
    // and the name "5name". Empty data gives side 0 and an empty name, and the player is
    // registered all the same.
    for (const std::string data : {"", "x", "1", "-5name"}) {
        const int p = h.Player();
        h.Feed(p, "VALIDR" + data + '\0');
        // Returns a one-based index, with 0 for not found. It is needed because the players of
        // earlier rounds are still in the list.
        const std::size_t k = h.channel.FindPlayerBySocket(p);
        ASSERT_NE(k, 0U) << data;
        const PlayerInfo& record = h.channel.Players()[k];
        EXPECT_EQ(record.Side, data == "1" ? 1 : 0) << data;
        EXPECT_EQ(record.Name, data.size() > 1 ? data.substr(1) : "") << data;
    }
    EXPECT_EQ(h.host.errors, std::vector<std::string>{});
}

TEST_F(ValidatorChannelTest, TooLateShowsANoticeOfARegisteredPlayerAndTheBatchGoesOn)
{
    h.host.logEnabled = true;
    const int p = h.Player('1', "Viper");
    const int q = h.Player('2', "Hawk");
    const int stranger = h.Player();
    h.Forget();
    h.host.log.clear();
    h.Feed(p, "TOOLAT\0GETVLA\0"s);
    // A connection without a player was never told to verify: its answer names nobody and shows nothing.
    h.Feed(stranger, "TOOLAT\0"s);
    EXPECT_EQ(h.services.notices,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Dunmarle", "Couldn't start validation on Viper because allready validating..."}}));
    // SLRDIM, two SLSADD and SLDONE: the GETVLA behind TOOLAT in the same text was served.
    EXPECT_EQ(h.ToPlayer(p).size(), 4U);
    // While a box is open, the next one is counted in it and logged.
    h.services.noticeOpen = true;
    // With a box open no second notice is added; the sentence goes to the log so that it is not
    // lost.
    h.Feed(q, "TOOLAT\0"s);
    EXPECT_EQ(h.services.notices.size(), 1U);
    EXPECT_EQ(h.services.counted, 1);
    const auto logged = [&](const std::string& line) {
        return std::find(h.host.log.begin(), h.host.log.end(), line) != h.host.log.end();
    };
    EXPECT_TRUE(logged("Player #" + std::to_string(stranger) + " sent TOOLAT without a registration: ignored"));
    EXPECT_TRUE(logged("Player #" + std::to_string(q) +
                       ": Couldn't start validation on Hawk because allready validating... (counted in the box "
                       "already open)"));
}

// Every word a player sends has a bound on its data fit for its use; one character more and the message is
// refused: logged, and nothing else comes of it (no answer, no notice to anyone, no box, no arrival line).
TEST_F(ValidatorChannelTest, MessagesBeyondTheirBoundAreRefusedWholeAndLogged)
{
    struct Case {
        std::string Cmd;
        std::string Longest; // the longest data taken
    };
    // Three columns of 12 characters, 36 in all. With the side digit that makes 37, and the F4LOCA
    // case fills up to 64 with spaces.
    const std::string position = "     12000.0      3500.5     20000.0";
    const std::vector<Case> cases{
        {"VALIDR", "1" + std::string(32, 'C')},
        {"F4LOCA", "1" + position + std::string(64 - 37, ' ')},
        {"GETLST", "1" + std::string(31, ' ')},
        {"GETVLO", "1" + std::string(31, ' ')},
        {"ERRRDM", "1" + std::string(31, ' ')},
        {"ERRGET", std::string(31, ' ') + "1"},
        {"ERRADD", "1" + Rs + std::string(63, ' ')},
        {"VLERRO", std::string(1024, 'e')},
        {"VERFOK", std::string(64, 'x')},
        {"VERNOK", std::string(64, 'x')},
        {"GETVLA", std::string(64, 'x')},
        {"ERRDON", std::string(64, 'x')},
        {"TOOLAT", std::string(64, 'x')},
        {"VALEND", std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        for (const bool tooLong : {false, true}) {
            // A new harness for each try, because some words change the state for good: VALEND,
            // for one, removes the player.
            ChannelHarness k;
            k.services.setups = h.services.setups;
            k.host.logEnabled = true;
            // Someone to tell: a display client and another player of both sides.
            k.Display('0');
            k.Player('0', "Other");
            const int p = k.Player('1', "Viper");
            // Makes one slot, so that the ERRADD case has a place to store its line.
            k.Feed(p, "ERRRDM1\0"s);
            k.Forget();
            k.host.log.clear();
            k.host.activity = 0;
            // The same data with one character more, so the length alone decides between taken and
            // refused.
            const std::string data = tooLong ? c.Longest + "z" : c.Longest;
            k.Feed(p, c.Cmd + data + '\0');
            const std::string what = c.Cmd + (tooLong ? " one over" : " at") + " its bound";
            if (tooLong) {
                EXPECT_TRUE(k.host.written.empty()) << what;
                EXPECT_EQ(k.services.notices.size(), 0U) << what;
                EXPECT_EQ(k.host.activity, 0) << what;
                // The log must hold this one line and no more. For VALIDR it reports 34 characters
                // of data, at most 33.
                EXPECT_EQ(k.host.log, (std::vector<std::string>{"Command refused from Player #" + std::to_string(p) +
                                                                ": (" + c.Cmd + ") " + std::to_string(data.size()) +
                                                                " characters of data, at most " +
                                                                std::to_string(c.Longest.size())}))
                    << what;
                // A refused VALEND must not remove the player, and a refused VALIDR must not
                // rename it.
                ASSERT_NE(k.channel.FindPlayerBySocket(p), 0U) << what;
                EXPECT_EQ(k.channel.Players()[k.channel.FindPlayerBySocket(p)].Name, "Viper") << what;
            } else {
                EXPECT_GT(k.host.activity, 0) << what;
                const bool arrivalLogged = std::any_of(k.host.log.begin(), k.host.log.end(), [&](const std::string& l) {
                    return l == "Command arrived from Player #" + std::to_string(p) + ": (" + c.Cmd + ")" + data;
                });
                // GETLST is served like the others but leaves no arrival line in the log.
                EXPECT_EQ(arrivalLogged, c.Cmd != "GETLST") << what;
            }
        }
    }
}

// ---- dispatch, framing and the debug log ----

TEST_F(ValidatorChannelTest, ArrivalLinesActivityAndUnknownWords)
{
    h.host.logEnabled = true;
    const int p = h.Player('1', "Viper");
    h.host.log.clear();
    h.host.activity = 0;
    h.Forget();

    // Mixes served words with an unknown word, a lower-case one and an empty message. The last
    // three are passed over, and the VERFOK at the end proves that the batch continues.
    h.Feed(p, "VLERRO disk full\0GETLST1\0NOSUCH\0verfok\0\0VERFOK\0"s);

    EXPECT_EQ(h.host.log.front(), "Command arrived from Player #" + std::to_string(p) + ": (VLERRO) disk full");
    std::vector<std::string> arrivals;
    for (const std::string& line : h.host.log) {
        if (line.starts_with("Command arrived")) {
            arrivals.push_back(line);
        }
    }
    EXPECT_EQ(arrivals,
              (std::vector<std::string>{"Command arrived from Player #" + std::to_string(p) + ": (VLERRO) disk full",
                                        "Command arrived from Player #" + std::to_string(p) + ": (VERFOK)"}));
    // Handled: VLERRO, GETLST, VERFOK; each send blinks as well.
    const int sends = static_cast<int>(h.host.written.size());
    // Activity rises once for each served message and once for each message sent, so the three
    // passed over add nothing.
    EXPECT_EQ(h.host.activity, 3 + sends);
    EXPECT_EQ(h.ToPlayer(p).back(), "PLSUPD" + F({std::to_string(p), "Viper", "", "O"}));
}

// Each connection needs its own buffer for unfinished text. With a shared one, "VALI" from a and
// "VALIDR2Bra" from b would run together.
TEST_F(ValidatorChannelTest, HalfMessagesOfTwoConnectionsAreCreditedToTheirSenders)
{
    const int a = h.Player();
    const int b = h.Player();
    const int d = h.Display('0');
    h.Forget();

    h.Feed(a, "VALI");
    h.Feed(b, "VALIDR2Bra");
    // Completes "VALIDR1Alpha" and leaves "F4LO" waiting. This registration finishes before b's,
    // which makes a the first record.
    h.Feed(a, "DR1Alpha\0F4LO"s);
    h.Feed(b, "vo\0F4LOCA2 10 20 30\0"s);
    h.Feed(a, "CA1 1 2 3\0"s);
    // A position from a connection that never registered is relayed all the same.
    const int c = h.Player();
    h.Feed(c, "F4LOCA0 7 8 9\0"s);

    EXPECT_EQ(h.channel.Players()[1].Name, "Alpha");
    EXPECT_EQ(h.channel.Players()[1].Socket, a);
    EXPECT_EQ(h.channel.Players()[2].Name, "Bravo");
    EXPECT_EQ(h.channel.Players()[2].Socket, b);
    const std::string ia = std::to_string(a);
    const std::string ib = std::to_string(b);
    // INDATA replaces the side digit with the sender's id and passes on the rest unchanged,
    // leading space included: "2 10 20 30" from b becomes its id, a separator and " 10 20 30". The
    // order is that in which the messages were completed, so b's position comes before a's.
    EXPECT_EQ(h.ToDisplay(d), (Msgs{"NEWCLT" + F({ia, "Alpha", "127.0.0." + ia, "-"}),
                                    "NEWCLT" + F({ib, "Bravo", "127.0.0." + ib, "-"}), "INDATA" + ib + Rs + " 10 20 30",
                                    "INDATA" + ia + Rs + " 1 2 3", "INDATA" + std::to_string(c) + Rs + " 7 8 9"}));
}

} // namespace
