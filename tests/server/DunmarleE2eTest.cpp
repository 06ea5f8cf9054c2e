// The real server program, started as a process, and peers on plain sockets.
#include "MolvyRecords.h"
#include "PlainPeer.h"
#include "ServerProcess.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/SignalStorm.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

constexpr char RSc = '\x1e';

class DunmarleE2e : public ::testing::Test {
protected:
    void StartServer(int intervalMs = 60000, bool debug = false, const std::string& extraIni = {},
                     const ServerProcess::Options& options = {})
    {
        ASSERT_TRUE(server.Start(intervalMs, debug, extraIni, options)) << "the server did not start";
    }
    PlainPeer Connect(int port, int receiveBuffer = 0)
    {
        std::optional<PlainPeer> peer = PlainPeer::Connect(port, receiveBuffer);
        EXPECT_TRUE(peer.has_value());
        return peer ? std::move(*peer) : PlainPeer();
    }
    // A display client; registered with side (and synchronised through "P") unless side is empty.
    PlainPeer Display(const std::string& side, std::vector<std::string>* announced = nullptr, int receiveBuffer = 0)
    {
        PlainPeer peer = Connect(server.Port().Awacs, receiveBuffer);
        if (!side.empty()) {
            peer.Send("NAWACS" + side + '\0' + "P\0"s);
            std::vector<std::string> got = peer.Until("P");
            EXPECT_FALSE(got.empty());
            if (!got.empty()) {
                got.pop_back();
            }
            if (announced != nullptr) {
                *announced = got;
            }
        }
        return peer;
    }
    // Everything a display received up to the answer of a "P" sent now (the answer not included).
    static std::vector<std::string> Drain(PlainPeer& display)
    {
        display.Send("P\0"s);
        std::vector<std::string> got = display.Until("P");
        EXPECT_FALSE(got.empty()) << "no answer to P";
        if (!got.empty()) {
            got.pop_back();
        }
        return got;
    }

    TempHome home;
    ServerProcess server{home};
};

struct AiCase {
    const char* name;
    char side;
    std::vector<std::vector<std::string>> records; // lines of each record
    std::string expected;                          // AILOCA data
};

TEST_F(DunmarleE2e, MemoryReaderBatchesReachDisplaysByExactBytesAndSide)
{
    StartServer();
    PlainPeer blue = Display("1");
    PlainPeer red = Display("2");
    PlainPeer both = Display("0");
    PlainPeer silent = Display("");
    PlainPeer reader = Connect(server.Port().Molvy);
    reader.Send("AINEWC1\0"s);

    const std::vector<AiCase> cases = {
        {"range lengths",
         '1',
         {{"a*VIPER", "270/5n", "Spd 345"}, {"a*EAGLE", "BR: 090 78n", "Spd 345"}},
         "VIPER     27000534EAGLE     09007834"},
        {"names and type line",
         '2',
         {{"x*MIG*29", "270/512n", "Spd 345"}, {"*ABCDEFGHIJKL", "Typ F15", "270/512n", "Spd 345"}},
         "MIG29     27051234ABCDEFGHIJ27051234"},
        {"value widths",
         '0',
         {{"*EAGL", "270/512n", "Alt 7"}, {"no star", "270/512n", "Alt 4567"}},
         "EAGL      27051207EAGL      27051245"},
        {"unlisted range length left out",
         '1',
         {{"*A", "270/5123n", "Spd 345"}, {"*B", "270/51n", "Spd 345"}},
         "B         27005134"},
        {"no records", '2', {}, ""},
    };
    for (const AiCase& c : cases) {
        std::string batch = "AIUPDT"s + c.side;
        for (const auto& lines : c.records) {
            batch += MolvyRecord(lines, c.name == "value widths"s && lines[2] == "Alt 7" ? "\r\n" : "\n");
        }
        reader.Send(batch + '\0');
        // The display on both sides hears every batch; once it has, the others have theirs queued too.
        EXPECT_EQ(both.Next(), "AILOCA" + c.expected) << c.name;
        const int side = c.side - '0';
        for (auto [display, displaySide] : {std::pair<PlainPeer*, int>{&blue, 1}, {&red, 2}}) {
            const bool reached = side == 0 || side == displaySide;
            const std::vector<std::string> expected =
                reached ? std::vector<std::string>{"AILOCA" + c.expected} : std::vector<std::string>{};
            EXPECT_EQ(Drain(*display), expected) << c.name << " to side " << displaySide;
        }
    }
    // A batch without a side digit goes nowhere (the next one is the first to arrive); a display that never
    // registered hears nothing.
    reader.Send("AIUPDTx\0AIUPDT0\0"s);
    EXPECT_EQ(both.Next(), "AILOCA");
    EXPECT_EQ(Drain(blue), std::vector<std::string>{"AILOCA"});
    EXPECT_EQ(Drain(red), std::vector<std::string>{"AILOCA"});
    EXPECT_TRUE(Drain(silent).empty());

    // The reader leaves: the displays of its side get an empty AILOCA.
    reader = PlainPeer();
    EXPECT_EQ(blue.Next(), "AILOCA");
    EXPECT_EQ(both.Next(), "AILOCA");
    EXPECT_TRUE(Drain(red).empty());
}

TEST_F(DunmarleE2e, SimAircraftFanOutToEverySide)
{
    StartServer();
    PlainPeer blue = Display("1");
    PlainPeer red = Display("2");
    PlainPeer sim = Connect(server.Port().Sim);
    const std::string pos(36, 'p');
    // Split and coalesced: one registration cut in two, then three messages in one write.
    sim.Send("SIMNEWSI"s);
    sim.Send("MA\x1e"
             "4\0ADDAIR2\0SIMLOC2\x1e"s +
             pos + '\0' + "SIMLOC3\x1e"s + pos + '\0');
    for (PlainPeer* display : {&blue, &red}) {
        EXPECT_EQ(display->Next(), "NEWCLT3001"s + RSc + "SIMA3001");
        EXPECT_EQ(display->Next(), "INDATA3001"s + RSc + pos);
    }
    std::vector<std::string> announced;
    PlainPeer late = Display("2", &announced);
    EXPECT_EQ(announced, std::vector<std::string>{"NEWCLT3001"s + RSc + "SIMA3001"});

    sim = PlainPeer(); // the SIM client's connection drops
    for (PlainPeer* display : {&blue, &red, &late}) {
        EXPECT_EQ(display->Next(), "DELCLT3001");
        EXPECT_TRUE(Drain(*display).empty());
    }
}

TEST_F(DunmarleE2e, KeepaliveToRegisteredPeersAtTheInterval)
{
    StartServer(100);
    const auto registered = std::chrono::steady_clock::now();
    PlainPeer display = Display("1");
    PlainPeer unregistered = Display("");
    PlainPeer reader = Connect(server.Port().Molvy);
    reader.Send("AINEWC2\0"s);
    PlainPeer sim = Connect(server.Port().Sim);
    sim.Send("SIMNEWS\x1e"
             "1\0"s);
    // Ticks keep coming, and no faster than the interval: the sixth is sent at least five intervals after
    // the registration (less a little, as a timer may fire early), and arrives later still. A busy machine
    // only spreads them further.
    for (int tick = 0; tick < 6; ++tick) {
        ASSERT_EQ(display.Next(), "SYNCRO") << tick;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - registered, milliseconds(400));
    for (PlainPeer* peer : {&reader, &sim}) {
        EXPECT_EQ(peer->Next(), "SYNCRO");
    }
    EXPECT_TRUE(Drain(unregistered).empty());
}

TEST_F(DunmarleE2e, NoKeepaliveWithIntervalZeroAndPEcho)
{
    StartServer(0);
    PlainPeer display = Display("0");
    EXPECT_EQ(display.During(milliseconds(800)), std::vector<std::string>{});
    display.Send("P\0P\0P\0"s);
    for (int echo = 0; echo < 3; ++echo) {
        EXPECT_EQ(display.Next(), "P") << echo;
    }
    EXPECT_EQ(display.During(milliseconds(300)), std::vector<std::string>{});
}

TEST_F(DunmarleE2e, FlooderAndNonReaderAreDroppedWhileOthersKeepReceiving)
{
    StartServer();
    PlainPeer good = Display("0");
    PlainPeer nonReader = Display("0", nullptr, 4096);

    // 1 MiB and one byte without a NUL.
    PlainPeer flooder = Display("");
    flooder.Send("NAWACS"s + std::string(1024 * 1024 + 1, '1'));
    EXPECT_TRUE(flooder.ClosedWithin(milliseconds(HangMs())));

    // Large batches until the display that never reads has more than the cap waiting.
    std::string batch = "AIUPDT1";
    const std::string record = MolvyRecord({"a*VIPER", "270/512n", "Spd 345"});
    for (int i = 0; i < 5000; ++i) {
        batch += record;
    }
    batch += '\0';
    PlainPeer reader = Connect(server.Port().Molvy);
    // The keepalive comes once a minute, and on a busy machine these rounds can outlast it: it is passed over.
    const auto next = [&good]() {
        std::optional<std::string> got = good.Next(milliseconds(HangMs()));
        while (got == "SYNCRO") {
            got = good.Next(milliseconds(HangMs()));
        }
        return got;
    };
    // About 11 MB for each display: more than the system's socket buffers and the cap together.
    for (int round = 0; round < 120; ++round) {
        ASSERT_TRUE(reader.Send(batch));
        const std::optional<std::string> got = next();
        ASSERT_TRUE(got.has_value()) << "round " << round;
        ASSERT_EQ(got->size(), 6u + 5000u * 18u);
    }
    // The drop shows as the end of the non-reader's stream once its backlog is read.
    EXPECT_TRUE(nonReader.ClosedWithin(milliseconds(HangMs())));
    reader.Send("AIUPDT1" + record + '\0');
    EXPECT_EQ(next(), "AILOCAVIPER     27051234");
    std::vector<std::string> rest = Drain(good);
    std::erase(rest, "SYNCRO");
    EXPECT_EQ(rest, std::vector<std::string>{});
}

TEST_F(DunmarleE2e, The3001stConnectionIsRefusedWhileThe3000Stay)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 3200) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 3200);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < 3100) {
        GTEST_SKIP() << "the host's hard open-file limit is " << limit.rlim_max
                     << ", too low for 3000 connections and their peers in one process";
    }
    StartServer();
    std::vector<PlainPeer> peers;
    peers.reserve(3000);
    for (int i = 0; i < 3000; ++i) {
        peers.push_back(Connect(server.Port().Sim));
        ASSERT_GE(peers.back().Fd(), 0) << i;
    }
    PlainPeer extra = Connect(server.Port().Sim);
    EXPECT_TRUE(extra.ClosedWithin(milliseconds(HangMs())));
    // The first and the last of the 3000 still work: register and get the keepalive... through a display.
    PlainPeer display = Display("0");
    for (std::size_t i : {std::size_t{0}, std::size_t{2999}}) {
        peers[i].Send("SIMNEWS\x1e"
                      "1\0ADDAIR1\0"s);
        const std::optional<std::string> got = display.Next();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->substr(0, 6), "NEWCLT");
        EXPECT_FALSE(peers[i].ClosedWithin(milliseconds(1)));
    }
}

TEST_F(DunmarleE2e, AnOpenFileLimitTooLowIsLoggedWhileEveryListenerServes)
{
    // A common hard limit, far below four full listeners, which the program may not raise; real boxes, as
    // a desktop server shows them: the warning's box must not keep the listeners shut.
    ServerProcess::Options options;
    options.OpenFiles = 1024;
    // Shown on the offscreen platform as a desktop shows it, and left up for the whole test.
    options.Prompter = "press:600000";
    StartServer(60000, false, {}, options);
    EXPECT_NE(server.Errors().find("The open-file limit of this system allows only 1024 open files"), std::string::npos)
        << server.Errors();
    // Every listener answers in its own language.
    PlainPeer display = Display("0");
    PlainPeer player = Connect(server.Port().Validator);
    player.Send("GETLST0\0"s);
    EXPECT_EQ(player.Until("AWANUM1"), (std::vector<std::string>{"PLRDIM0", "PLDONE", "AWANUM1"}));
    PlainPeer sim = Connect(server.Port().Sim);
    sim.Send("SIMNEWS\x1e"
             "1\0ADDAIR1\0"s);
    EXPECT_EQ(display.Next(), "NEWCLT3001"s + RSc + "S3001");
    PlainPeer reader = Connect(server.Port().Molvy);
    reader.Send("AIUPDT0\0"s);
    EXPECT_EQ(display.Next(), "AILOCA");
}

TEST_F(DunmarleE2e, TerminationTellsEveryPeerAndSavesTheSettings)
{
    home.WriteFile("SetupStore/a.ini", "x");
    home.WriteFile("SetupStore/c.ini", "x");
    StartServer(60000, true,
                "[SETUPLIST]\r\nNUM=3\r\n[SETUPLIST1]\r\nFNAME=a.ini\r\nENABLED=1\r\n[SETUPLIST2]\r\nFNAME=b.ini\r\n"
                "ENABLED=-1\r\n[SETUPLIST3]\r\nFNAME=c.ini\r\nENABLED=0\r\n");
    PlainPeer registered = Display("1");
    PlainPeer unregistered = Display("");
    PlainPeer sim = Connect(server.Port().Sim);
    sim.Send("SIMNEWS\x1e"
             "1\0"s);
    PlainPeer reader = Connect(server.Port().Molvy);
    PlainPeer player = Connect(server.Port().Validator);
    EXPECT_TRUE(Drain(registered).empty()); // every connection above has been accepted

    EXPECT_EQ(server.Terminate(), 0);
    for (auto [peer, notice] : {std::pair<PlainPeer*, const char*>{&registered, "DISCON"},
                                {&unregistered, "DISCON"},
                                {&sim, "DISCON"},
                                {&reader, "CLOSE1"},
                                {&player, "DISCON"}}) {
        EXPECT_EQ(peer->Next(), std::optional<std::string>(notice));
        EXPECT_TRUE(peer->ClosedWithin(milliseconds(HangMs())));
    }
    const std::string ports = "MOLVY_PORT=" + std::to_string(server.Port().Molvy) +
                              "\r\nKESTRAV_PORT=" + std::to_string(server.Port().Awacs) +
                              "\r\nSIMULATOR_PORT=" + std::to_string(server.Port().Sim) +
                              "\r\nVALIDATOR_PORT=" + std::to_string(server.Port().Validator);
    EXPECT_EQ(home.ReadFile("Dunmarle.ini"), "[OPTIONS]\r\nDEBUG=-1\r\n" + ports +
                                                 "\r\nTIMER_INTERVAL=60000\r\n[SETUPLIST]\r\nNUM=2\r\n"
                                                 "[SETUPLIST1]\r\nFNAME=a.ini\r\nENABLED=-1\r\n"
                                                 "[SETUPLIST2]\r\nFNAME=c.ini\r\nENABLED=0\r\n");
    // Debug mode logged the traffic with its time stamps.
    const std::string log = home.ReadFile("ValidatorSrvLog.txt");
    const std::regex line(
        R"(\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d : Command arrived from AWACS Client #\d+: \(NAWACS\)1\r\n)");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(: Command sent to AIProcess #\d+: \(CLOSE1\)\r\n)"))) << log;
}

// SIGTERM, SIGINT and SIGHUP over the whole of the end, as a logout sends several, Ctrl+C pressed again or a closed
// terminal: the end runs as the first signal asked (every peer told, the settings saved), and none of the later ones
// kills the server, up to its last instruction. A few tries, each meeting the end at other moments.
TEST_F(DunmarleE2e, FurtherSignalsDuringTheEndNeverKillIt)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        TempHome folder;
        ServerProcess process(folder);
        ASSERT_TRUE(process.Start(60000, false, "[BYHAND]\r\nKEY=1\r\n")) << "the server did not start";
        std::optional<PlainPeer> display = PlainPeer::Connect(process.Port().Awacs);
        ASSERT_TRUE(display.has_value());
        display->Send("NAWACS1\0P\0"s);
        ASSERT_FALSE(display->Until("P").empty());

        const int sent = SignalUntilEnded(process.Pid());
        EXPECT_GT(sent, 2) << "the end did not meet every kind of signal";
        EXPECT_EQ(process.Wait(milliseconds(HangMs())), 0);
        EXPECT_EQ(display->Next(), std::optional<std::string>("DISCON"));
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Dunmarle.lock"));
        EXPECT_EQ(folder.ReadFile("Dunmarle.ini").find("BYHAND"), std::string::npos) << "saved";
    }
}

// A closed terminal ends the server as Ctrl+C does: the server started in the foreground of an interactive shell on
// a pseudo-terminal, a display registered, then the terminal closed (SIGHUP comes from the kernel and from the
// shell). The display is told, the settings are saved, no lock is left, and the exit code is the orderly one.
TEST_F(DunmarleE2e, AClosedTerminalEndsItInOrder)
{
    const ServerPorts ports = FreeServerPorts();
    WriteServerSettings(home, ports, 60000, false, "[BYHAND]\r\nKEY=1\r\n");
    const std::filesystem::path status = home.Path() / "dunmarle-exit-code";
    PseudoTerminal terminal(
        home.Path(), CurrentEnvironmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                             {"HALVERN_PROMPTER", "log:" + (home.Path() / "prompts.log").string()}}));
    ASSERT_TRUE(terminal.Started()) << terminal.Error();
    ASSERT_TRUE(terminal.Type(PseudoTerminal::RecordingExit(BuiltProgram("dunmarle"), status)));

    std::optional<PlainPeer> display;
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(HangMs());
    while (!(display = PlainPeer::Connect(ports.Awacs)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(display.has_value()) << "the server never listened\n" << terminal.Shown();
    display->Send("NAWACS1\0P\0"s);
    ASSERT_FALSE(display->Until("P").empty());

    terminal.Close();
    EXPECT_TRUE(terminal.WaitForShellEnd().has_value()) << "the shell outlived its terminal";
    EXPECT_EQ(display->Next(), std::optional<std::string>("DISCON"));
    EXPECT_EQ(PseudoTerminal::WaitForRecordedExit(status), std::optional<int>(0))
        << "not the orderly end (129 is a death by SIGHUP)";
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Dunmarle.lock"));
    const std::string settings = home.ReadFile("Dunmarle.ini");
    EXPECT_EQ(settings.find("BYHAND"), std::string::npos) << "not saved: " << settings;
    EXPECT_NE(settings.find("KESTRAV_PORT=" + std::to_string(ports.Awacs) + "\r\n"), std::string::npos) << settings;
}

// The end's save meets what a full disk does to it (a folder stands where the settings file is written, which
// makes the replacement fail as no room would): the file's place is left as it was, the failed save is told,
// naming the file, on the standard error and in the debug log (the end's box is answered at once, another
// program having asked for the end), and the server ends with a code that says so.
TEST_F(DunmarleE2e, ASaveThatFailsAtTheEndIsToldAndEndsWithANonZeroCode)
{
    StartServer(60000, true);
    const std::filesystem::path ini = home.Path() / "Dunmarle.ini";
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    EXPECT_EQ(server.Terminate(), 2);
    const std::string named = std::string("\"") + ini.string() + "\"";
    EXPECT_NE(server.Errors().find("The settings could not be saved.\nCould not write " + named), std::string::npos)
        << server.Errors();
    const std::string log = home.ReadFile("ValidatorSrvLog.txt");
    EXPECT_NE(log.find(" : Could not write " + named), std::string::npos) << log;
    EXPECT_NE(server.PromptLog().find("skipped\tDunmarle\tThe settings could not be saved.\\nCould not write " + named),
              std::string::npos)
        << server.PromptLog();
    EXPECT_TRUE(std::filesystem::is_empty(ini));
}

TEST_F(DunmarleE2e, SecondInstanceSaysSoAndEnds)
{
    StartServer();
    ServerProcess second(home);
    ASSERT_TRUE(second.Spawn());
    EXPECT_EQ(second.Wait(milliseconds(HangMs())), 0);
    EXPECT_NE(server.PromptLog().find("message\tValidator Server\tThe application is allready running."),
              std::string::npos)
        << server.PromptLog();
    // The first instance runs on.
    PlainPeer display = Display("0");
    EXPECT_TRUE(Drain(display).empty());
}

TEST_F(DunmarleE2e, APortInUseIsReportedAndTheOtherListenersRun)
{
    // Hold a port, then give it to the validator listener.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &size);
    const int taken = ntohs(address.sin_port);
    const std::vector<int> ports = FreePorts(3);
    const int awacs = ports[0];
    home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=0\r\n");
    home.WriteFile("Dunmarle.ini", "[OPTIONS]\r\nVALIDATOR_PORT=" + std::to_string(taken) + "\r\nKestrav_PORT=" +
                                       std::to_string(awacs) + "\r\nSIMULATOR_PORT=" + std::to_string(ports[1]) +
                                       "\r\nMolvy_PORT=" + std::to_string(ports[2]) + "\r\n");
    ASSERT_TRUE(server.Spawn());
    std::optional<PlainPeer> display;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs());
    while (!display && std::chrono::steady_clock::now() < bound) {
        display = PlainPeer::Connect(awacs);
        if (!display) {
            ::usleep(20000);
        }
    }
    ::close(blocker);
    ASSERT_TRUE(display.has_value());
    display->Send("P\0"s);
    EXPECT_EQ(display->Next(), "P");
    EXPECT_NE(server.PromptLog().find("Port " + std::to_string(taken) + " (validator players)"), std::string::npos)
        << server.PromptLog();
}

} // namespace
