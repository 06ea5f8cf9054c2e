#include "server/relay/ServerSettings.h"
#include "server/relay/PingList.h"
#include "server/relay/ServerApp.h"
#include "server/relay/ServerLog.h"
#include "tests/support/TempHome.h"

#include "appkit/Clock.h"
#include "common/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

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
    OneBasedList<SetupInfo> setups;
    EXPECT_EQ(LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups),
              GetParam().expected);
}

ServerSettings With(bool debug, int validator, int awacs, int sim, int molvy, int interval)
{
    return ServerSettings{debug, validator, awacs, sim, molvy, interval};
}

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
    home.WriteFile("outside.ini", "x");
    home.WriteFile("Dunmarle.ini", "[SETUPLIST]\r\nNUM=5\r\n[SETUPLIST1]\r\nFNAME=a.ini\r\nENABLED=1\r\n"
                                   "[SETUPLIST2]\r\nFNAME=b.ini\r\nENABLED=-1\r\n[SETUPLIST3]\r\nFNAME=c.ini\r\n"
                                   "[SETUPLIST4]\r\nFNAME=..\\outside.ini\r\nENABLED=1\r\n"
                                   "[SETUPLIST5]\r\nFNAME=../outside.ini\r\nENABLED=1\r\n");
    OneBasedList<SetupInfo> setups;
    const ServerSettings settings =
        LoadServerSettings(home.Path() / "Dunmarle.ini", home.Path() / "SetupStore", setups);
    ASSERT_EQ(setups.Count(), 2u);
    EXPECT_EQ(setups[1].FileName, "a.ini");
    EXPECT_TRUE(setups[1].Enabled);
    EXPECT_EQ(setups[2].FileName, "c.ini");
    EXPECT_FALSE(setups[2].Enabled);

    ASSERT_TRUE(SaveServerSettings(home.Path() / "Dunmarle.ini", settings, setups));
    EXPECT_EQ(home.ReadFile("Dunmarle.ini"),
              "[OPTIONS]\r\nDEBUG=0\r\nMOLVY_PORT=5554\r\nKESTRAV_PORT=5556\r\nSIMULATOR_PORT=5557\r\n"
              "VALIDATOR_PORT=5555\r\nTIMER_INTERVAL=10000\r\n[SETUPLIST]\r\nNUM=2\r\n[SETUPLIST1]\r\nFNAME=a.ini\r\n"
              "ENABLED=-1\r\n[SETUPLIST2]\r\nFNAME=c.ini\r\nENABLED=0\r\n");
}

TEST(Settings, AFailedSaveKeepsTheOldFile)
{
    TempHome home;
    home.WriteFile("Dunmarle.ini", "[OPTIONS]\r\nDEBUG=1\r\n");
    FailingFileWriter failing;
    FileWriterOverride override(failing);
    EXPECT_FALSE(SaveServerSettings(home.Path() / "Dunmarle.ini", ServerSettings{}, {}));
    EXPECT_EQ(home.ReadFile("Dunmarle.ini"), "[OPTIONS]\r\nDEBUG=1\r\n");
}

TEST(Options, TypedValuesAreChecked)
{
    struct Case {
        OptionTexts texts;
        bool ok;
    };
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
        EXPECT_EQ(problem.isEmpty(), c.ok);
    }
    const std::optional<ServerSettings> read =
        ReadOptions({"6000", "6001", "6002", "6003", "250"}, ServerSettings{}, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (ServerSettings{false, 6000, 6001, 6002, 6003, 250}));
}

TEST(ServerLog, LinesOfBothLogs)
{
    TempHome home;
    ManualClock clock;
    clock.SetNow(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)));
    ServerLog log(home.Path(), clock);
    log.WriteLog("ignored while closed");
    home.WriteFile("ValidatorSrvLog.txt", "old run\r\n");
    ASSERT_TRUE(log.OpenDebugLog());
    log.WriteLog("Command sent to AWACS Client #3: (SYNCRO)");
    log.CloseDebugLog();
    EXPECT_EQ(home.ReadFile("ValidatorSrvLog.txt"),
              "03/07/2026 - 14:05:09 : Command sent to AWACS Client #3: (SYNCRO)\r\n");
    log.ErrorLog("VldSrvForm1::Timer1_Timer - Error: 5 - Bad");
    log.ErrorLog("second");
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"),
              "03/07/2026 - 14:05:09 -/- Error at VldSrvForm1::Timer1_Timer - Error: 5 - Bad\r\n"
              "03/07/2026 - 14:05:09 -/- Error at second\r\n");
}

// Each log file ends with the line that reaches its bound and is kept as the one older file; the debug log
// of an earlier run goes at the start with its older file.
TEST(ServerLog, EachFileEndsAtItsBoundAndOneOlderFileIsKept)
{
    TempHome home;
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
        home.WriteFile("ValidatorSrvLog.old.txt", "of an earlier run\r\n");
        ServerLog log(home.Path(), clock, c.Bound);
        ASSERT_TRUE(log.OpenDebugLog());
        EXPECT_FALSE(std::filesystem::exists(home.Path() / "ValidatorSrvLog.old.txt"));
        for (int n = 1; n <= c.Lines; ++n) {
            log.WriteLog("line " + std::to_string(n) + std::string(8, '.'));
        }
        log.FlushDebugLog();
        EXPECT_EQ(home.ReadFile("ValidatorSrvLog.old.txt"), c.Older) << c.Bound;
        EXPECT_EQ(home.ReadFile("ValidatorSrvLog.txt"), c.Current) << c.Bound;
    }

    // The error log: a file that has reached the bound is kept as the older one before the next line.
    ServerLog log(home.Path(), clock, 100);
    // Lines of 50 bytes: two reach the bound.
    const std::string error = "03/07/2026 - 14:05:09 -/- Error at " + std::string(13, 'e') + "\r\n";
    for (int n = 0; n < 3; ++n) {
        log.ErrorLog(std::string(13, 'e'));
    }
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.old.txt"), error + error);
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"), error);
}

TEST(PingText, NodeTextsAndStatusTexts)
{
    EXPECT_EQ(IcmpStatusText(11010), "Request Timed Out");
    EXPECT_EQ(IcmpStatusText(11032), "Negotiating IPSEC");
    EXPECT_EQ(IcmpStatusText(11019), "Unknown Response");
    PingHost host{"Kestrav Client#1", "127.0.0.1", 0, 12, {}};
    EXPECT_EQ(PingNodeText(host), "Kestrav Client#1 (127.0.0.1) - 12ms");
    host.Result = 11003;
    EXPECT_EQ(PingNodeText(host), "Kestrav Client#1 (127.0.0.1) - Destination Host Unreachable");
    host.Result = -1;
    EXPECT_EQ(PingNodeText(host),
              "Kestrav Client#1 (127.0.0.1) - Could not perform the ping operation (socket error?)");
}

} // namespace
