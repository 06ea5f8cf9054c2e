/*
 * Checks how the server reads, judges and saves its settings file, how it takes typed options,
 * what its two logs hold and how ping results are worded. Most tests call the functions directly
 * on files in a temporary folder and compare exact bytes, since the saved form and the messages
 * are part of what is checked. One test runs the whole ServerApp with a scripted prompter and
 * needs the Qt event loop to turn before its boxes are counted. Failed saves are made by
 * overriding the file writer for the length of a scope.
 */
#include "server/relay/ServerSettings.h"
#include "FakeRelayHost.h"
#include "ServerProcess.h"
#include "common/SaveGate.h"
#include "server/relay/PingList.h"
#include "server/relay/ServerApp.h"
#include "server/relay/ServerLog.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "common/AtomicFile.h"
#include "common/FileUtil.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// One settings text and the settings it must give. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores and must be unique in the list.
struct LoadCase {
    const char* name;
    std::string ini;
    ServerSettings expected;
};

class SettingsLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, ReadsWithDefaultsAndChecks)
{
    TempHome home;
    home.WriteFile("Dunmarle.ini", GetParam().ini);
    // The list is needed for the call only; these cases have no [SETUPLIST] section.
    OneBasedList<SetupInfo> setups;
    EXPECT_EQ(LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups),
              GetParam().expected);
}

// The arguments follow the field order of ServerSettings, with the Molvy port fourth, whereas the
// file names that port first. Four ints in a row make a mix-up easy, so the cases use different
// numbers.
ServerSettings With(bool debug, int validator, int awacs, int sim, int molvy, int interval)
{
    return ServerSettings{debug, validator, awacs, sim, molvy, interval};
}

// The cases fix the limits: a port is taken from 1 to 65535 and an interval from 0 to 65535. So
// port 70000 gives 5557 for the simulator, interval 65536 gives 10000, but interval 0 stays 0. A
// number is read as far as it goes, "6000.5abc" as 6000, and DEBUG is on for 1 as well as -1 and
// off for "x".
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLoad,
    ::testing::Values(LoadCase{"missing_keys_give_defaults", "", ServerSettings{}},
                      LoadCase{"debug_1", "[OPTIONS]\r\nDEBUG=1\r\n", With(true, 5555, 5556, 5557, 5554, 10000)},
                      LoadCase{
                          "debug_minus_1_and_mixed_case_keys",
                          "[options]\r\ndebug=-1\r\nmolvy_port=7001\r\nKESTRAV_PORT=7002\r\nsimulator_port=7003\r\n"
                          "Validator_Port=7004\r\ntimer_interval=0\r\n",
                          With(true, 7004, 7002, 7003, 7001, 0)},
                      LoadCase{"numbers_read_by_their_leading_number",
                               "[OPTIONS]\r\nKestrav_PORT=6000.5abc\r\nTIMER_INTERVAL=2500.5\r\nDEBUG=x\r\n",
                               With(false, 5555, 6000, 5557, 5554, 2500)},
                      LoadCase{"out_of_range_values_give_defaults",
                               "[OPTIONS]\r\nKestrav_PORT=0\r\nSIMULATOR_PORT=70000\r\nMolvy_PORT=-5\r\n"
                               "TIMER_INTERVAL=65536\r\n",
                               ServerSettings{}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Settings, SetupEntriesRoundTripAndUnsafeOrMissingOnesAreDropped)
{
    TempHome home;
    home.WriteFile("SetupStore/a.ini", "x");
    home.WriteFile("SetupStore/c.ini", "x");
    // This file exists, so entries 4 and 5 are dropped because their names lead out of SetupStore
    // and not because nothing is found. Entry 2 is the one whose file is missing.
    home.WriteFile("outside.ini", "x");
    home.WriteFile("Dunmarle.ini", "[SETUPLIST]\r\nNUM=5\r\n[SETUPLIST1]\r\nFNAME=a.ini\r\nENABLED=1\r\n"
                                   "[SETUPLIST2]\r\nFNAME=b.ini\r\nENABLED=-1\r\n[SETUPLIST3]\r\nFNAME=c.ini\r\n"
                                   "[SETUPLIST4]\r\nFNAME=..\\outside.ini\r\nENABLED=1\r\n"
                                   "[SETUPLIST5]\r\nFNAME=../outside.ini\r\nENABLED=1\r\n");
    OneBasedList<SetupInfo> setups;
    const ServerSettings settings =
        LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups);
    // Two of the five entries are left and they close up: the third in the file becomes setups[2].
    // Having no ENABLED line, it is read as not enabled.
    ASSERT_EQ(setups.Count(), 2u);
    EXPECT_EQ(setups[1].FileName, "a.ini");
    EXPECT_TRUE(setups[1].Enabled);
    EXPECT_EQ(setups[2].FileName, "c.ini");
    EXPECT_FALSE(setups[2].Enabled);

    ASSERT_TRUE(SaveServerSettings(home.Path() / "Dunmarle.ini", settings, setups));
    // The saved form is fixed byte for byte: keys in capitals, defaults written out, NUM set to
    // the 2 entries kept, and an enabled entry written as -1 although it was read as 1.
    EXPECT_EQ(home.ReadFile("Dunmarle.ini"),
              "[OPTIONS]\r\nDEBUG=0\r\nMOLVY_PORT=5554\r\nKESTRAV_PORT=5556\r\nSIMULATOR_PORT=5557\r\n"
              "VALIDATOR_PORT=5555\r\nTIMER_INTERVAL=10000\r\n[SETUPLIST]\r\nNUM=2\r\n[SETUPLIST1]\r\nFNAME=a.ini\r\n"
              "ENABLED=-1\r\n[SETUPLIST2]\r\nFNAME=c.ini\r\nENABLED=0\r\n");
}

TEST(Settings, AFileIsToldCleanEmptyDamagedOrUnreadable)
{
    using Outcome = SettingsFileRead::Outcome;
    const std::string options = "[OPTIONS]\r\nKestrav_PORT=7002\r\n";
    const std::string entry1 = "[SETUPLIST1]\r\nFNAME=a.stp\r\nENABLED=-1\r\n";
    const std::string entry2 = "[SETUPLIST2]\r\nFNAME=b.stp\r\nENABLED=0\r\n";
    struct Case {
        const char* name;
        std::string ini;
        Outcome what;
        std::string problem;
        std::size_t setups; // entries whose file is found
    };
    // The outcome is about the form of the file, and the setups count shows how much was still
    // used. With NUM=3 and two entries both are kept; with NUM=1 the second is left out; with
    // NUM=two none is read. An entry cut off before ENABLED still counts as a setup, though the
    // file is damaged.
    const Case cases[] = {
        {"saved_form", options + "[SETUPLIST]\r\nNUM=2\r\n" + entry1 + entry2, Outcome::Clean, "", 2},
        {"by_hand",
         "; notes\n\n[options]\nkestrav_port = 7002\n[Other]\nKEY=\n[setuplist]\nnum=1\n"
         "[setuplist1]\nfname=a.stp\nenabled=1",
         Outcome::Clean, "", 1},
        {"no_list", options, Outcome::Clean, "", 0},
        {"empty", "", Outcome::Empty, "", 0},
        {"blank_lines", " \r\n\t\r\n", Outcome::Empty, "", 0},
        {"nul_byte", options + "DEBUG=0\0\0\r\n"s, Outcome::Damaged, "line 3 holds a character that is not text", 0},
        {"cut_in_a_key", options + "TIMER_INT", Outcome::Damaged, "line 3 is neither a section nor a key", 0},
        {"cut_in_a_header", options + "[SETUPL", Outcome::Damaged, "line 3 is neither a section nor a key", 0},
        {"key_without_a_name", options + "=5\r\n", Outcome::Damaged, "line 3 is neither a section nor a key", 0},
        {"key_before_any_section", "DEBUG=1\r\n" + options, Outcome::Damaged, "line 1 is a key outside any section", 0},
        {"count_not_a_number", options + "[SETUPLIST]\r\nNUM=two\r\n" + entry1 + entry2, Outcome::Damaged,
         "the number of setups, \"two\", is not a whole number", 0},
        {"list_cut_short", options + "[SETUPLIST]\r\nNUM=3\r\n" + entry1 + entry2, Outcome::Damaged,
         "its list counts 3 setups but holds 2", 2},
        {"entry_beyond_the_count", options + "[SETUPLIST]\r\nNUM=1\r\n" + entry1 + entry2, Outcome::Damaged,
         "it holds setup entry 2 beyond the 1 its list counts", 1},
        {"entry_without_a_file_name", options + "[SETUPLIST]\r\nNUM=1\r\n[SETUPLIST1]\r\nFNAME= \r\nENABLED=0\r\n",
         Outcome::Damaged, "setup entry 1 has no file name (FNAME)", 0},
        {"entry_cut_before_its_flag", options + "[SETUPLIST]\r\nNUM=2\r\n" + entry1 + "[SETUPLIST2]\r\nFNAME=b.stp",
         Outcome::Damaged, "setup entry 2 has no ENABLED value", 2},
    };
    for (const Case& c : cases) {
        TempHome home;
        home.WriteFile("SetupStore/a.stp", "A\r\n");
        home.WriteFile("SetupStore/b.stp", "B\r\n");
        home.WriteFile("Dunmarle.ini", c.ini);
        OneBasedList<SetupInfo> setups;
        SettingsFileRead read;
        const ServerSettings settings =
            LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups, &read);
        EXPECT_EQ(read.What, c.what) << c.name;
        EXPECT_EQ(read.Problem, c.problem) << c.name;
        // What could be read is used.
        EXPECT_EQ(settings.AwacsPort, c.what == Outcome::Empty ? 5556 : 7002) << c.name;
        EXPECT_EQ(setups.Count(), c.setups) << c.name;
    }

    // Nothing there is clean; something other than a file in its place is not read at all.
    TempHome home;
    OneBasedList<SetupInfo> setups;
    SettingsFileRead read;
    // A file that does not exist counts as clean, as on a first start, while one that exists with
    // nothing in it was Empty above.
    LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups, &read);
    EXPECT_EQ(read.What, Outcome::Clean);
    // Writing a file below that name makes "Dunmarle.ini" a folder. The port inside must not be
    // found, so the settings are the defaults.
    home.WriteFile("Dunmarle.ini/inside.txt", "[OPTIONS]\r\nKestrav_PORT=7002\r\n");
    EXPECT_EQ(LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups, &read),
              ServerSettings{});
    EXPECT_EQ(read.What, Outcome::Unreadable);
    EXPECT_EQ(read.Problem, "a folder of that name is in the way");
}

// The ports that a file does not give (the server listens on their defaults) are named with what the file holds, in
// the order of the four listeners; the options alone are read with the same outcome as the whole settings.
TEST(Settings, ThePortsAFileDoesNotGiveAreNamedWithWhatItHolds)
{
    using Outcome = SettingsFileRead::Outcome;
    using Ports = std::vector<std::pair<std::string, std::string>>;
    const std::string head = "[OPTIONS]\r\nDEBUG=0\r\n";
    // The expected names are in capitals however the file spells them, and come in the order
    // Molvy, Validator, Kestrav, Simulator, not in the file's order. The second text is the value
    // as it stands in the file, such as "70000" or "port"; a missing key and an empty value both
    // give "". A value that is no port leaves the outcome Clean, because the file's form is sound.
    const struct {
        const char* name;
        std::string ini;
        Outcome what;
        Ports defaulted;
    } cases[] = {
        {"all_four",
         head + "Molvy_PORT=7000\r\nKestrav_PORT=7002\r\nSIMULATOR_PORT=7003\r\nVALIDATOR_PORT=7001\r\n",
         Outcome::Clean,
         {}},
        {"any_letter_case",
         "[options]\nmolvy_port=7000\nvalidator_port=7001\nkestrav_port=7002\nsimulator_port=7003\n",
         Outcome::Clean,
         {}},
        {"one_missing_one_empty",
         head + "Molvy_PORT=7000\r\nKestrav_PORT=\r\nSIMULATOR_PORT=7003\r\n",
         Outcome::Clean,
         {{"VALIDATOR_PORT", ""}, {"KESTRAV_PORT", ""}}},
        {"none_a_port",
         head + "Molvy_PORT=0\r\nKestrav_PORT=port\r\nSIMULATOR_PORT=70000\r\nVALIDATOR_PORT=-5\r\n",
         Outcome::Clean,
         {{"MOLVY_PORT", "0"}, {"VALIDATOR_PORT", "-5"}, {"KESTRAV_PORT", "port"}, {"SIMULATOR_PORT", "70000"}}},
        {"empty",
         "",
         Outcome::Empty,
         {{"MOLVY_PORT", ""}, {"VALIDATOR_PORT", ""}, {"KESTRAV_PORT", ""}, {"SIMULATOR_PORT", ""}}},
        {"cut_in_a_key",
         head + "Molvy_PORT=7000\r\nKestrav_PO",
         Outcome::Damaged,
         {{"VALIDATOR_PORT", ""}, {"KESTRAV_PORT", ""}, {"SIMULATOR_PORT", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.WriteFile("Dunmarle.ini", c.ini);
        SettingsFileRead options;
        const ServerSettings read = LoadServerOptions(home.Path() / "Dunmarle.ini", &options);
        EXPECT_EQ(options.What, c.what);
        EXPECT_EQ(options.DefaultedPorts, c.defaulted);
        OneBasedList<SetupInfo> setups;
        SettingsFileRead whole;
        // The full reading must agree with the options alone in the settings, the outcome, the
        // problem and the defaulted ports, so that a caller may use either. SetupStore does not
        // exist here, and no case lists a setup.
        EXPECT_EQ(LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups, &whole), read);
        EXPECT_EQ(whole.What, options.What);
        EXPECT_EQ(whole.Problem, options.Problem);
        EXPECT_EQ(whole.DefaultedPorts, options.DefaultedPorts);
        if (c.defaulted.empty()) {
            // The second pair of parentheses is needed: the preprocessor does not treat braces as
            // grouping and would split the arguments at the commas inside them.
            EXPECT_EQ(read, (ServerSettings{false, 7001, 7002, 7003, 7000, 10000}));
        }
    }
    // Something other than a file in its place is not read at all, the options alone neither.
    TempHome home;
    home.WriteFile("Dunmarle.ini/inside.txt", "[OPTIONS]\r\nKestrav_PORT=7002\r\n");
    SettingsFileRead options;
    EXPECT_EQ(LoadServerOptions(home.Path() / "Dunmarle.ini", &options), ServerSettings{});
    EXPECT_EQ(options.What, Outcome::Unreadable);
    EXPECT_EQ(options.Problem, "a folder of that name is in the way");
}

TEST(Settings, ListNamesFindTheirFileInAnyCaseAndWithoutTheBlanksTheReadingDrops)
{
    struct Case {
        const char* fname;    // as the settings file holds it
        const char* fileName; // of the entry, "" when it is dropped
        const char* file;     // the name the file had, which is also its content
    };
    // An exact name wins, then a match in any letter case. "GAMMA.stp" fits both Gamma.stp and
    // gamma.stp and takes the capital one, since "G" sorts before "g". "DELTA.STP" takes Delta.stp
    // and leaves " delta.stp" alone. The last four rows are dropped: a folder, two paths that lead
    // outside, and a file that is not in SetupStore.
    const Case cases[] = {
        {"Alpha.stp", "Alpha.stp", "Alpha.stp"},
        {" Alpha.stp", " Alpha.stp", " Alpha.stp"}, // its own file; the name without blanks is taken
        {"ALPHA.STP", "Alpha.stp", "Alpha.stp"},
        {"Beta.stp", "Beta.stp", " Beta.stp"}, // an installation's blanks, renamed away
        {" BETA.STP", "Beta.stp", " Beta.stp"},
        {"gamma.stp", "gamma.stp", "gamma.stp"},
        {"GAMMA.stp", "Gamma.stp", "Gamma.stp"},           // the first in name order
        {"DELTA.STP", "Delta.stp", "Delta.stp"},           // a name without blanks before one with them
        {"\xC9LAN.STP", "\xC9lan.stp", "\xC3\x89lan.stp"}, // Windows-1252 letters in any case
        {"Folder.stp", "", ""},
        {"..\\Zeta.stp", "", ""},
        {"../Zeta.stp", "", ""},
        {"Zeta.stp", "", ""},
    };
    for (const Case& c : cases) {
        // A new folder for each case, because reading the list may rename a file and would change
        // what the next case finds.
        TempHome home;
        for (const char* name : {"Alpha.stp", " Alpha.stp", " Beta.stp", "Gamma.stp", "gamma.stp", "Delta.stp",
                                 " delta.stp", "\xC3\x89lan.stp"}) {
            // A file holds its own first name as content, so a renamed one can still be told:
            // after " BETA.STP" is read, Beta.stp contains " Beta.stp". The set has names that
            // differ in letter case alone, so it needs a file system that tells them apart.
            home.WriteFile("SetupStore/"s + name, name);
        }
        std::filesystem::create_directories(home.Path() / "SetupStore/Folder.stp");
        home.WriteFile("Zeta.stp", "outside");
        home.WriteFile("Dunmarle.ini",
                       "[SETUPLIST]\r\nNUM=1\r\n[SETUPLIST1]\r\nFNAME="s + c.fname + "\r\nENABLED=-1\r\n");
        OneBasedList<SetupInfo> setups;
        LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups);
        if (*c.fileName == 0) {
            EXPECT_EQ(setups.Count(), 0u) << c.fname;
            continue;
        }
        // An ASSERT here, since the next line takes the first entry and must not run on an empty
        // list.
        ASSERT_EQ(setups.Count(), 1u) << c.fname;
        EXPECT_EQ(setups[1].FileName, c.fileName) << c.fname;
        // The entry keeps its name in Windows-1252 while the disk has UTF-8, so \xC9 must be
        // turned into \xC3\x89 before the file can be opened.
        EXPECT_EQ(home.ReadFile("SetupStore/" + ToFsPath(c.fileName).string()), c.file) << c.fname;
    }
}

TEST(Settings, ANameWithBlanksAroundItIsRenamedWithoutThemWhenThatIsFreeAndElseKept)
{
    TempHome home;
    home.WriteFile("SetupStore/ a.stp", "A\r\n");
    home.WriteFile("SetupStore/b.stp", "B\r\n");
    home.WriteFile("SetupStore/ b.stp", "Old B\r\n");
    // The first entry's name without its blank is free, so its file is renamed. The third cannot
    // become "b.stp", which the second entry uses and which has other content, so it keeps its
    // blank.
    home.WriteFile("Dunmarle.ini", "[SETUPLIST]\r\nNUM=3\r\n[SETUPLIST1]\r\nFNAME= a.stp\r\nENABLED=-1\r\n"
                                   "[SETUPLIST2]\r\nFNAME=B.STP\r\nENABLED=0\r\n"
                                   "[SETUPLIST3]\r\nFNAME= b.stp\r\nENABLED=-1\r\n");
    const std::filesystem::path ini = home.Path() / "Dunmarle.ini";
    OneBasedList<SetupInfo> setups;
    const ServerSettings settings = LoadServerSettings(ini, home.Path() / "SetupStore", setups);
    ASSERT_EQ(setups.Count(), 3u);
    EXPECT_EQ(setups[1].FileName, "a.stp");
    EXPECT_EQ(setups[2].FileName, "b.stp");
    EXPECT_EQ(setups[3].FileName, " b.stp");
    EXPECT_EQ(home.ReadFile("SetupStore/a.stp"), "A\r\n");
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "SetupStore/ a.stp"));

    // Saved and read again, every entry keeps its own file.
    ASSERT_TRUE(SaveServerSettings(ini, settings, setups));
    OneBasedList<SetupInfo> again;
    LoadServerSettings(ini, home.Path() / "SetupStore", again);
    // The leading blank of the third entry has to survive both the saving and the reading. If
    // either dropped it, the entry would point to the file of the second.
    EXPECT_EQ(again, setups);
}

// The boxes that hold text, among the others a start may show (a port taken, the open-file limit).
std::size_t BoxesWith(const ScriptedPrompter& prompter, const char* text)
{
    std::size_t count = 0;
    for (const PromptRecord& call : prompter.Calls()) {
        // A box counts once however often the text occurs in it, and the letter case must match.
        count += call.Text.contains(QLatin1String(text)) ? 1 : 0;
    }
    return count;
}

TEST(SettingsFile, ADamagedFileIsCopiedOnceAndToldOnceAndOneThatCannotBeReadIsNeverWrittenOver)
{
    TempHome home;
    const ServerPorts ports = FreeServerPorts();
    // The list counts 2 setups but holds 1, which makes the file damaged while its ports and its
    // one entry stay usable.
    WriteServerSettings(home, ports, 0, false, "[SETUPLIST]\r\nNUM=2\r\n[SETUPLIST1]\r\nFNAME=a.stp\r\nENABLED=-1\r\n");
    home.WriteFile("SetupStore/a.stp", "A\r\n");
    const std::string damaged = home.ReadFile("Dunmarle.ini");
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    ManualClock clock;
    FixedPlayers validator;
    {
        ServerApp app(home.Path(), prompter, launcher, clock, validator);
        app.Start();
        // The box does not have to be there when Start returns. qWaitFor lets the event loop run
        // until it is, or until the time is up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return BoxesWith(prompter, "is damaged") == 1; }, HangMs()));
        EXPECT_EQ(home.ReadFile("Dunmarle.ini.damaged"), damaged);
        EXPECT_EQ(app.Setups().Count(), 1u);

        // The options' save fails, and the reset reads the same bytes again: no second copy, no second box.
        {
            // The override ends with this block, so the save further down writes for real again.
            // ApplyOptions returns true although its save fails: the typed values are good, and
            // the failure is told in a box of its own.
            FailingFileWriter failing;
            FileWriterOverride override(failing);
            const auto text = [](int port) { return QString::number(port); };
            ASSERT_TRUE(app.ApplyOptions(
                {text(ports.Validator), text(ports.Awacs), text(ports.Sim), text(ports.Molvy), QStringLiteral("0")},
                nullptr));
        }
        // Boxes still waiting in the event queue must be shown before they are counted; otherwise
        // a second "is damaged" box could come too late to be seen.
        QCoreApplication::processEvents();
        EXPECT_EQ(BoxesWith(prompter, "Injected write failure"), 1u);
        EXPECT_EQ(BoxesWith(prompter, "is damaged"), 1u);
        EXPECT_FALSE(std::filesystem::exists(home.Path() / "Dunmarle.ini.damaged2"));
        EXPECT_EQ(home.ReadFile("Dunmarle.ini"), damaged);
        // With the damaged bytes copied aside, saving over the file is allowed. This is the
        // contrast to the folder below, where a save is refused.
        ASSERT_TRUE(app.SaveServerSettings());
    }

    // A folder in the file's place: told, and no save goes over it, neither a change nor the end.
    std::filesystem::remove(home.Path() / "Dunmarle.ini");
    home.WriteFile("Dunmarle.ini/inside.txt", "x");
    // The second app uses the same prompter, so the first one's calls must go before the counts
    // below start.
    prompter.ClearCalls();
    ServerApp app(home.Path(), prompter, launcher, clock, validator);
    app.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return BoxesWith(prompter, "cannot be read") == 1; }, HangMs()));
    // This save gives its reason to the caller and shows no box, so the count of boxes naming the
    // file is still 1 at the end.
    const Status refused = app.SaveServerSettings();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.Error().find("is not written over"), std::string::npos) << refused.Error();
    bool ended = false;
    // The shutdown reports its end through the callback, so the event loop has to run until then.
    // Only after that is it certain that the last save did not touch the folder.
    app.Shutdown([&ended] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, HangMs()));
    EXPECT_EQ(BoxesWith(prompter, "Dunmarle.ini"), 1u);
    EXPECT_EQ(home.ReadFile("Dunmarle.ini/inside.txt"), "x");
}

TEST(Settings, AFailedSaveKeepsTheOldFile)
{
    TempHome home;
    home.WriteFile("Dunmarle.ini", "[OPTIONS]\r\nDEBUG=1\r\n");
    FailingFileWriter failing;
    FileWriterOverride override(failing);
    // The settings to be saved have DEBUG off and the file has it on, so unchanged content shows
    // that no part of the new text reached it.
    EXPECT_FALSE(SaveServerSettings(home.Path() / "Dunmarle.ini", ServerSettings{}, {}));
    EXPECT_EQ(home.ReadFile("Dunmarle.ini"), "[OPTIONS]\r\nDEBUG=1\r\n");
}

TEST(Options, TypedValuesAreChecked)
{
    struct Case {
        OptionTexts texts;
        bool ok;
    };
    // The limits are those of the settings file, 1 to 65535 for a port and 0 to 65535 for the
    // interval, but a wrong value is refused here and not replaced by its default. The refused
    // rows put the fault in different places, so that more than one field is seen to be checked.
    const Case cases[] = {
        {{"1", "2", "3", "65535", "0"}, true}, {{"6000", "6001", "6002", "6003", "65535"}, true},
        {{"0", "2", "3", "4", "5"}, false},    {{"1", "65536", "3", "4", "5"}, false},
        {{"1", "2", "", "4", "5"}, false},     {{"1", "2", "3", "port", "5"}, false},
        {{"1", "2", "3", "4", "-1"}, false},   {{"1", "2", "3", "4", "65536"}, false},
    };
    for (const Case& c : cases) {
        QString problem;
        const std::optional<ServerSettings> read = ReadOptions(c.texts, ServerSettings{}, &problem);
        EXPECT_EQ(read.has_value(), c.ok) << c.texts.AwacsPort.toStdString();
        // The problem text is filled exactly when the values are refused.
        EXPECT_EQ(problem.isEmpty(), c.ok);
    }
    // The caller may pass no place for the problem. The texts come in the order validator, AWACS,
    // simulator, Molvy, interval, and five different numbers would show two fields that were
    // swapped.
    const std::optional<ServerSettings> read =
        ReadOptions({"6000", "6001", "6002", "6003", "250"}, ServerSettings{}, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (ServerSettings{false, 6000, 6001, 6002, 6003, 250}));
}

TEST(ServerLog, LinesOfBothLogs)
{
    TempHome home;
    ManualClock clock;
    // The clock stands still, so the stamps can be compared as fixed text. Month and day differ,
    // which shows that the month is written first.
    clock.SetNow(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)));
    ServerLog log(home.Path(), clock);
    // Until the debug log is opened its lines are dropped, not kept for later: this one is missing
    // from the text expected below.
    log.WriteLog("ignored while closed");
    home.WriteFile("ValidatorSrvLog.txt", "old run\r\n");
    ASSERT_TRUE(log.OpenDebugLog());
    log.WriteLog("Command sent to AWACS Client #3: (SYNCRO)");
    log.CloseDebugLog();
    EXPECT_EQ(home.ReadFile("ValidatorSrvLog.txt"),
              "03/07/2026 - 14:05:09 : Command sent to AWACS Client #3: (SYNCRO)\r\n");
    // The error log needs no opening and works while the debug log is closed. It adds "Error at "
    // itself and puts a second line after the first.
    log.ErrorLog("VldSrvForm1::Timer1_Timer - Error: 5 - Bad");
    log.ErrorLog("second");
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"),
              "03/07/2026 - 14:05:09 -/- Error at VldSrvForm1::Timer1_Timer - Error: 5 - Bad\r\n"
              "03/07/2026 - 14:05:09 -/- Error at second\r\n");
}

// Each log file ends with the line that reaches its bound and is kept as the one older file; the debug log
// of an earlier run goes at the start with its older file. A server that runs without its lock does the same:
// each removal and rename is its own save, which the save gate records, so that no later one is refused.
TEST(ServerLog, EachFileEndsAtItsBoundAndOneOlderFileIsKept)
{
    for (const bool lockless : {false, true}) {
        SCOPED_TRACE(lockless ? "without its lock" : "with its lock");
        TempHome home;
        // The server starts (without its lock in the second pass) with the files of an earlier run there.
        const auto start = [&] {
            return std::make_unique<SaveGate>(
                home.Path(), [] { return Status(); }, lockless ? "Dunmarle" : "");
        };
        ManualClock clock;
        clock.SetNow(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)));
        const std::string stamp = "03/07/2026 - 14:05:09 : ";
        // Lines of 40 bytes: the stamp, 14 characters and the line end.
        const auto line = [&](int n) { return stamp + "line " + std::to_string(n) + std::string(8, '.') + "\r\n"; };
        const auto lines = [&](int first, int last) {
            std::string out;
            for (int n = first; n <= last; ++n) {
                out += line(n);
            }
            return out;
        };
        struct Case {
            std::uint64_t Bound;
            int Lines;
            std::string Older;
            std::string Current;
        };
        // A bound inside the third line ends each file after it; a bound at a line's end ends the file there.
        for (const Case& c : {Case{100, 8, lines(4, 6), lines(7, 8)}, Case{80, 5, lines(3, 4), lines(5, 5)}}) {
            // Planted again for each case, so that its removal at the opening is seen both times.
            // The second case also finds the current log of the first, which must not mix with the
            // new lines.
            home.WriteFile("ValidatorSrvLog.old.txt", "of an earlier run\r\n");
            const auto gate = start();
            ServerLog log(home.Path(), clock, c.Bound);
            ASSERT_TRUE(log.OpenDebugLog());
            EXPECT_FALSE(std::filesystem::exists(home.Path() / "ValidatorSrvLog.old.txt"));
            for (int n = 1; n <= c.Lines; ++n) {
                log.WriteLog("line " + std::to_string(n) + std::string(8, '.'));
            }
            // The log is still open, so its lines are pushed out to the file before the test reads
            // it.
            log.FlushDebugLog();
            EXPECT_EQ(home.ReadFile("ValidatorSrvLog.old.txt"), c.Older) << c.Bound;
            EXPECT_EQ(home.ReadFile("ValidatorSrvLog.txt"), c.Current) << c.Bound;
        }

        // The error log: a file that has reached the bound is kept as the older one before the next line.
        const auto gate = start();
        // A line has 21 bytes of date and time, 5 for " -/- ", 9 for "Error at ", 13 letters and 2
        // for the line end, 50 together. The second brings the file to 100, so the third finds it
        // full and starts a new one.
        ServerLog log(home.Path(), clock, 100);
        // Lines of 50 bytes: two reach the bound.
        const std::string error = "03/07/2026 - 14:05:09 -/- Error at " + std::string(13, 'e') + "\r\n";
        for (int n = 0; n < 3; ++n) {
            log.ErrorLog(std::string(13, 'e'));
        }
        EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.old.txt"), error + error);
        EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"), error);
    }
}

TEST(PingText, NodeTextsAndStatusTexts)
{
    EXPECT_EQ(IcmpStatusText(11010), "Request Timed Out");
    EXPECT_EQ(IcmpStatusText(11032), "Negotiating IPSEC");
    // The number lies between two known codes but has no text of its own, so it gets the general
    // answer.
    EXPECT_EQ(IcmpStatusText(11019), "Unknown Response");
    // The third value is the result and the fourth the time in milliseconds. The time is shown
    // only for a result of 0; a status code shows its text, and -1 means that the ping itself
    // could not be made.
    PingHost host{"Kestrav Client#1", "127.0.0.1", 0, 12, {}};
    EXPECT_EQ(PingNodeText(host), "Kestrav Client#1 (127.0.0.1) - 12ms");
    host.Result = 11003;
    EXPECT_EQ(PingNodeText(host), "Kestrav Client#1 (127.0.0.1) - Destination Host Unreachable");
    host.Result = -1;
    EXPECT_EQ(PingNodeText(host),
              "Kestrav Client#1 (127.0.0.1) - Could not perform the ping operation (socket error?)");
}

} // namespace
