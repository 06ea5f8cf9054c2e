// The real server driven by validator players and display clients on plain sockets: the exact bytes of
// every answer and notice under both visibility rules, setups from a hand-made setup folder, failed
// lines answered as sentences, half messages of two connections, the debug log, and the fake validator
// player flying its track.
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::string_literals;
using Msgs = std::vector<std::string>;

const std::string Rs = "\x1e";
const std::string Ip = "127.0.0.1";

std::string F(std::initializer_list<std::string> fields)
{
    std::string out;
    bool first = true;
    for (const std::string& f : fields) {
        out += (first ? "" : Rs) + f;
        first = false;
    }
    return out;
}

// The setup folder as an operator prepares it by hand, and the settings file's list of it.
void WriteSetupStore(const TempHome& home)
{
    home.WriteFile("SetupStore/bms.stp", "Squadron BMS\r\n"
                                         "// what every pilot needs\r\n"
                                         "\r\n"
                                         "   CURSET" +
                                             Rs +
                                             "4   \r\n"
                                             "  CURTHE" +
                                             Rs +
                                             "Korea KTO\r\n"
                                             "    // the padlock\r\n"
                                             "CONFIG" +
                                             Rs + "g_nPadlockMode" + Rs +
                                             "2\r\n"
                                             "\r\n"
                                             "CHKSUM" +
                                             Rs + "Data\\Campaign\\save.cam" + Rs + "0A1B2C3D   \r\n");
    home.WriteFile("SetupStore/old.stp", "Old FreeFalcon\r\nCURSET" + Rs + "2\r\n");
    home.WriteFile("SetupStore/ff.stp", "FreeFalcon\r\nCURSET" + Rs + "2\r\nCHKSIM\r\n");
}

const std::string SetupList = "[SETUPLIST]\r\nNUM=3\r\n"
                              "[SETUPLIST1]\r\nFNAME=bms.stp\r\nENABLED=-1\r\n"
                              "[SETUPLIST2]\r\nFNAME=old.stp\r\nENABLED=0\r\n"
                              "[SETUPLIST3]\r\nFNAME=ff.stp\r\nENABLED=-1\r\n";

// Raises this process's open-file limit as far as it may go; the descriptors it leaves for peers.
std::size_t OpenFileRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? 100000 : static_cast<std::size_t>(limit.rlim_cur) - 64;
}

// How many times part is in text.
std::size_t CountIn(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Waits until condition holds, up to the hang bound.
template <typename Condition> bool Eventually(Condition condition)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs());
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The local port of a connected socket.
int LocalPort(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// The system's queues of a loopback connection: the bytes its sender has handed over that the other end has
// not taken yet (sent or not), and the bytes received that its program has not read.
struct TcpQueues {
    std::uint64_t Send = 0;
    std::uint64_t Receive = 0;
};

// The queues of every loopback connection the system lists, by its local and its remote port.
std::map<std::pair<int, int>, TcpQueues> LoopbackQueues()
{
    std::map<std::pair<int, int>, TcpQueues> all;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot;
        std::string from;
        std::string to;
        std::string state;
        std::string queues;
        in >> slot >> from >> to >> state >> queues;
        const std::size_t colon = queues.find(':');
        if (!from.starts_with("0100007F:") || !to.starts_with("0100007F:") || colon == std::string::npos) {
            continue;
        }
        all[{std::stoi(from.substr(9), nullptr, 16), std::stoi(to.substr(9), nullptr, 16)}] = TcpQueues{
            std::stoull(queues.substr(0, colon), nullptr, 16), std::stoull(queues.substr(colon + 1), nullptr, 16)};
    }
    return all;
}

// The queues of the loopback connection from localPort to remotePort; nothing when it is not listed.
std::optional<TcpQueues> QueuesOf(int localPort, int remotePort)
{
    const auto all = LoopbackQueues();
    const auto it = all.find({localPort, remotePort});
    return it != all.end() ? std::optional<TcpQueues>(it->second) : std::nullopt;
}

// The bytes of the messages that a debug log says were sent to validator player id: each line's command
// word and data, and the NUL.
std::uint64_t LoggedSentBytes(const std::string& log, const std::string& id)
{
    const std::string prefix = " : Command sent to Player #" + id + ": (";
    std::uint64_t bytes = 0;
    for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const std::size_t start = at + prefix.size();
        const std::size_t close = log.find(')', start);
        const std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos || close > end) {
            break; // a line still being written
        }
        bytes += (close - start) + (end - close - 1) + 1;
    }
    return bytes;
}

class ValidatorE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteSetupStore(home);
        ASSERT_TRUE(server.Start(0, true, SetupList)) << "the server did not start";
        // The first answer of the channel. The probe stays connected (never registered, it hears nothing),
        // so that its leave cannot race the test's own peers.
        probe = PlainPeer::Connect(server.Port().Validator);
        ASSERT_TRUE(probe.has_value());
        probe->Send("GETVLA\0"s);
        ASSERT_EQ(probe->Until("SLDONE").back(), "SLDONE");
    }

    PlainPeer Connect(int port)
    {
        std::optional<PlainPeer> peer = PlainPeer::Connect(port);
        EXPECT_TRUE(peer.has_value());
        return peer ? std::move(*peer) : PlainPeer();
    }
    PlainPeer Display(char side)
    {
        PlainPeer peer = Connect(server.Port().Awacs);
        peer.Send("NAWACS"s + side + '\0' + "P\0"s);
        EXPECT_EQ(peer.Until("P").back(), "P");
        return peer;
    }
    // The next n messages.
    static Msgs Next(PlainPeer& peer, std::size_t n)
    {
        Msgs out;
        while (out.size() < n) {
            std::optional<std::string> m = peer.Next();
            if (!m) {
                break;
            }
            out.push_back(*m);
        }
        return out;
    }
    // A display's messages up to the echo of a "P" sent now: everything the server sent it before.
    static Msgs Pending(PlainPeer& display)
    {
        display.Send("P\0"s);
        Msgs got = display.Until("P");
        if (!got.empty()) {
            got.pop_back();
        }
        return got;
    }

    TempHome home;
    ServerProcess server{home};
    std::optional<PlainPeer> probe;
};

TEST_F(ValidatorE2e, PlayersDisplaysSetupsAndFailedLines)
{
    PlainPeer d0 = Display('0');
    PlainPeer d1 = Display('1');
    PlainPeer d2 = Display('2');

    // Red registers: it hears of itself, then gets its id; displays of its side and of both are told.
    PlainPeer red = Connect(server.Port().Validator);
    red.Send("VALIDR2Red1\0"s);
    const Msgs redJoin = Next(red, 2);
    ASSERT_EQ(redJoin.size(), 2U);
    const std::string r = redJoin[1].substr(6);
    EXPECT_EQ(redJoin, (Msgs{"PLSNEW" + F({r, "Red1", "", "-", Ip}), "VALCID" + r}));
    const std::string redShown = "NEWCLT" + F({r, "Red1", Ip, "-"});
    EXPECT_EQ(Pending(d0), Msgs{redShown});
    EXPECT_EQ(Pending(d1), Msgs{});
    EXPECT_EQ(Pending(d2), Msgs{redShown});

    // Blue and a both-sides player send their registrations in interleaved halves.
    PlainPeer blue = Connect(server.Port().Validator);
    PlainPeer zero = Connect(server.Port().Validator);
    blue.Send("VALIDR1Bl");
    zero.Send("VALIDR0Ze");
    blue.Send("ue1\0"s);
    const Msgs blueJoin = Next(blue, 2);
    ASSERT_EQ(blueJoin.size(), 2U);
    const std::string b = blueJoin[1].substr(6);
    EXPECT_EQ(blueJoin, (Msgs{"PLSNEW" + F({b, "Blue1", "", "-", Ip}), "VALCID" + b}));
    zero.Send("ro1\0"s);
    const Msgs zeroJoin = Next(zero, 2);
    ASSERT_EQ(zeroJoin.size(), 2U);
    const std::string z = zeroJoin[1].substr(6);
    EXPECT_EQ(zeroJoin, (Msgs{"PLSNEW" + F({z, "Zero1", "", "-", Ip}), "VALCID" + z}));
    EXPECT_EQ(Pending(d0), (Msgs{"NEWCLT" + F({b, "Blue1", Ip, "-"}), "NEWCLT" + F({z, "Zero1", Ip, "-"})}));
    EXPECT_EQ(Pending(d1), (Msgs{"NEWCLT" + F({b, "Blue1", Ip, "-"}), "NEWCLT" + F({z, "Zero1", Ip, "-"})}));
    EXPECT_EQ(Pending(d2), Msgs{"NEWCLT" + F({z, "Zero1", Ip, "-"})});

    // The player list by the list rule, with the count of display clients of the side and of both.
    red.Send("GETLST2\0"s);
    EXPECT_EQ(red.Until("AWANUM2"),
              (Msgs{"PLSNEW" + F({z, "Zero1", "", "-", Ip}), "PLRDIM2", "PLSADD" + F({r, "Red1", "", "-", Ip}),
                    "PLSADD" + F({z, "Zero1", "", "-", Ip}), "PLDONE", "AWANUM2"}));

    // The setup list and one setup, from the hand-made file.
    blue.Send("GETVLA\0GETVLO1\0"s);
    EXPECT_EQ(blue.Until("VLDONE"),
              (Msgs{"PLSNEW" + F({z, "Zero1", "", "-", Ip}), "SLRDIM3", "SLSADD" + F({"1", "Squadron BMS", "4"}),
                    "SLSADD" + F({"3", "FreeFalcon", "2"}), "SLDONE", "PLSUPD" + F({b, "Blue1", "Squadron BMS", "-"}),
                    "VLRDIM4", "VLSADD" + F({"1", "CURSET", "4"}), "VLSADD" + F({"2", "CURTHE", "Korea KTO"}),
                    "VLSADD" + F({"3", "CONFIG", "g_nPadlockMode", "2"}),
                    "VLSADD" + F({"4", "CHKSUM", "Data\\Campaign\\save.cam", "0A1B2C3D"}), "VLDONE"}));

    // Failed lines and the verdict; the status goes out by the broadcast rule.
    blue.Send("ERRRDM2\0ERRADD1\x1e"
              "2\0ERRADD2\x1e"
              "4\0ERRDON\0VERNOK\0"s);
    const std::string failed = "PLSUPD" + F({b, "Blue1", "Squadron BMS", "X"});
    EXPECT_EQ(blue.Until(failed).back(), failed);
    red.Send("ERRGET" + b + '\0');
    EXPECT_EQ(
        red.Until("ERRDON" + b),
        (Msgs{"ERRRDM" + F({b, "2"}), "ERRADD" + F({b, "1", "Your currently selected theater is different"}),
              "ERRADD" + F({b, "2", "The Data\\Campaign\\save.cam file is differrent or absent"}), "ERRDON" + b}));
    EXPECT_EQ(Next(zero, 2), (Msgs{"PLSUPD" + F({b, "Blue1", "Squadron BMS", "-"}), failed}));
    const Msgs blueStatus{"PLSUPD" + F({b, "Blue1", Ip, "-"}), "PLSUPD" + F({b, "Blue1", Ip, "X"})};
    EXPECT_EQ(Pending(d0), blueStatus);
    EXPECT_EQ(Pending(d1), blueStatus);
    EXPECT_EQ(Pending(d2), Msgs{});

    // Positions reach the displays of the reporter's side and of both sides.
    const std::string position = "     12000.0      3500.5     20000.0";
    // Each reporter waits for an answer to a later message, so both reports are served before the echo.
    blue.Send("F4LOCA1" + position + '\0' + "GETLST1\0"s);
    EXPECT_EQ(blue.Until("AWANUM2").back(), "AWANUM2");
    red.Send("F4LOCA2" + position + '\0' + "GETLST2\0"s);
    EXPECT_EQ(red.Until("AWANUM2").back(), "AWANUM2");
    EXPECT_EQ(Pending(d0), (Msgs{"INDATA" + b + Rs + position, "INDATA" + r + Rs + position}));
    EXPECT_EQ(Pending(d1), Msgs{"INDATA" + b + Rs + position});
    EXPECT_EQ(Pending(d2), Msgs{"INDATA" + r + Rs + position});

    // The box about a verification already running does not hold up the dispatch; it opens from the event
    // loop once the batch is handled.
    blue.Send("TOOLAT\0GETLST1\0"s);
    EXPECT_EQ(blue.Until("AWANUM2").back(), "AWANUM2");
    const std::string tooLate = "message\tDunmarle\tCouldn't start validation on Blue1 because allready validating...";
    const auto boxBound = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs());
    while (server.PromptLog().find(tooLate) == std::string::npos && std::chrono::steady_clock::now() < boxBound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(server.PromptLog().find(tooLate), std::string::npos) << server.PromptLog();

    // Leaving: every display and every remaining player is told, whatever its side.
    blue.Send("VALEND\0"s);
    EXPECT_TRUE(blue.ClosedWithin(std::chrono::milliseconds(HangMs())));
    EXPECT_EQ(red.Next(), "PLSDEL" + b);
    EXPECT_EQ(zero.Next(), "PLSDEL" + b);
    for (PlainPeer* d : {&d0, &d1, &d2}) {
        EXPECT_EQ(Pending(*d), Msgs{"DELCLT" + b});
    }

    // The debug log has a line per handled message, none for the player list.
    EXPECT_EQ(server.Terminate(), 0);
    const std::string log = home.ReadFile("ValidatorSrvLog.txt");
    for (const std::string& line :
         {"Command arrived from Player #" + b + ": (VALIDR)1Blue1",
          "Command arrived from Player #" + b + ": (ERRADD)2" + Rs + "4",
          "Command arrived from Player #" + r + ": (ERRGET)" + b, "Command arrived from Player #" + b + ": (VALEND)"}) {
        EXPECT_NE(log.find(" : " + line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(log.find("(GETLST)"), std::string::npos);
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"), "");
}

TEST_F(ValidatorE2e, TheDebugLogKeepsEveryLineOfABurstInOrderAndSurvivesACrash)
{
    // Players that register together, as many as the host's open-file limit leaves room for.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    const std::size_t room = limit.rlim_cur == RLIM_INFINITY ? 400 : static_cast<std::size_t>(limit.rlim_cur) - 64;
    if (room < 100) {
        GTEST_SKIP() << "the host's open-file limit (" << limit.rlim_cur << ") leaves no room for a burst";
    }
    const std::size_t players = std::min<std::size_t>(400, room);
    std::vector<PlainPeer> peers;
    peers.reserve(players);
    for (std::size_t i = 0; i < players; ++i) {
        peers.push_back(Connect(server.Port().Validator));
    }
    for (std::size_t i = 0; i < players; ++i) {
        peers[i].Send("VALIDR1P" + std::to_string(i + 1) + '\0');
    }
    // Each player hears of every player registered after it (about players * players / 2 lines of the log),
    // then asks for the setup list: once it has that, everything the server sent it has arrived.
    std::vector<Msgs> received(players);
    std::vector<std::string> ids(players);
    for (std::size_t i = 0; i < players; ++i) {
        while (received[i].empty() || !received[i].back().starts_with("VALCID")) {
            const std::optional<std::string> m = peers[i].Next();
            ASSERT_TRUE(m.has_value()) << "player " << i << " got no id";
            received[i].push_back(*m);
        }
        ids[i] = received[i].back().substr(6);
    }
    for (std::size_t i = 0; i < players; ++i) {
        peers[i].Send("GETVLA\0"s);
    }
    for (std::size_t i = 0; i < players; ++i) {
        const Msgs rest = peers[i].Until("SLDONE");
        ASSERT_FALSE(rest.empty());
        ASSERT_EQ(rest.back(), "SLDONE") << "player " << i;
        received[i].insert(received[i].end(), rest.begin(), rest.end());
    }
    // A round trip on another connection: the server has ended the passes that sent all that. Then it
    // crashes; the lines of those passes are in the file all the same. The connection stays unregistered:
    // a display's registration would tell every player the new number of displays, in a pass that the
    // crash may or may not leave in the file.
    PlainPeer barrier = Connect(server.Port().Awacs);
    barrier.Send("P\0"s);
    ASSERT_EQ(barrier.Next(), "P");
    EXPECT_EQ(server.Kill(), 128 + SIGKILL);

    const std::string log = home.ReadFile("ValidatorSrvLog.txt");
    std::map<std::string, Msgs> logged;
    std::map<std::string, std::size_t> arrived;
    // "mm/dd/yyyy - hh:nn:ss : text": a whole line, never a torn one.
    const auto whole = [](const std::string& line) {
        static const std::string shape = "00/00/0000 - 00:00:00 : ";
        if (line.size() < shape.size()) {
            return false;
        }
        for (std::size_t k = 0; k < shape.size(); ++k) {
            if (shape[k] == '0' ? !std::isdigit(static_cast<unsigned char>(line[k])) : line[k] != shape[k]) {
                return false;
            }
        }
        return true;
    };
    const std::string sent = "Command sent to Player #";
    const std::string came = "Command arrived from Player #";
    std::size_t lines = 0;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its end at byte " << at;
        const std::string line = log.substr(at, end - at);
        at = end + 2;
        ++lines;
        ASSERT_TRUE(whole(line)) << line;
        const std::string text = line.substr(line.find(" : ") + 3);
        for (const std::string* prefix : {&sent, &came}) {
            if (!text.starts_with(*prefix)) {
                continue;
            }
            const std::size_t colon = text.find(": (", prefix->size());
            const std::size_t close = text.find(')', colon);
            ASSERT_TRUE(colon != std::string::npos && close != std::string::npos) << text;
            const std::string socket = text.substr(prefix->size(), colon - prefix->size());
            if (prefix == &sent) {
                logged[socket].push_back(text.substr(colon + 3, close - colon - 3) + text.substr(close + 1));
            } else {
                ++arrived[socket];
            }
        }
    }
    EXPECT_GE(lines, players * players / 2);
    // Every message each player received has its line, in the order it was sent; and each player's two
    // requests have theirs.
    for (std::size_t i = 0; i < players; ++i) {
        EXPECT_EQ(logged[ids[i]], received[i]) << "player " << i << " (#" << ids[i] << ")";
        EXPECT_EQ(arrived[ids[i]], 2U) << "player " << i << " (#" << ids[i] << ")";
    }
}

TEST_F(ValidatorE2e, MalformedInputNeverEndsTheServerInDebugMode)
{
    PlainPeer d0 = Display('0');
    PlainPeer p = Connect(server.Port().Validator);
    p.Send("VALIDR\0"s);
    const Msgs joined = Next(p, 2);
    ASSERT_EQ(joined.size(), 2U);
    const std::string id = joined[1].substr(6);
    EXPECT_EQ(joined, (Msgs{"PLSNEW" + F({id, "", "", "-", Ip}), "VALCID" + id}));
    p.Send("VALIDRx\x1e"
           "9\x1e"
           "O\0GETVLO77\0GETVLO-3\0ERRRDM-4\0ERRADD\0ERRADD9\x1e"
           "1\0ERRGET\0ERRGETabc\0GETLSTzz\0TOOLAT\0"s);
    EXPECT_EQ(p.Until("AWANUM1").back(), "AWANUM1");
    ASSERT_TRUE(server.Running());
    // The second registration renamed the player (one record); the separators became blanks.
    const Msgs shown = Pending(d0);
    ASSERT_GE(shown.size(), 2U);
    EXPECT_EQ(shown[0], "NEWCLT" + F({id, "", Ip, "-"}));
    EXPECT_EQ(shown[1], "PLSUPD" + F({id, " 9 O", Ip, "-"}));
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"), "");
    EXPECT_EQ(server.Terminate(), 0);
}

// The fake validator player of the demo: it registers, verifies against a setup, fails the line it is
// told to, flies its track and leaves.
TEST_F(ValidatorE2e, FakeValidatorPlayerFliesAndVerifies)
{
    PlainPeer d1 = Display('1');
    const char* binDir = std::getenv("HALVERN_BIN_DIR");
    const std::string program = std::string(binDir != nullptr ? binDir : ".") + "/fake_validator";
    std::vector<std::string> args{program,
                                  "--port",
                                  std::to_string(server.Port().Validator),
                                  "--side",
                                  "1",
                                  "--callsign",
                                  "Falcon",
                                  "--setup",
                                  "3",
                                  "--fail",
                                  "2",
                                  "--count",
                                  "3",
                                  "--interval",
                                  "100",
                                  "--north",
                                  "1000",
                                  "--heading",
                                  "0",
                                  "--speed",
                                  "600",
                                  "--log",
                                  (home.Path() / "fake.log").string()};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    Msgs notices;
    int positions = 0;
    while (notices.empty() || !notices.back().starts_with("DELCLT")) {
        const std::optional<std::string> m = d1.Next(std::chrono::milliseconds(HangMs()));
        if (!m) {
            break;
        }
        if (m->starts_with("INDATA")) {
            // The id, the separator and the 36-character position.
            EXPECT_EQ(m->size() - m->find(Rs), 1U + 36U) << *m;
            ++positions;
        } else {
            notices.push_back(*m);
        }
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(notices.empty());
    const std::string id = notices[0].substr(6, notices[0].find(Rs) - 6);
    EXPECT_EQ(notices, (Msgs{"NEWCLT" + F({id, "Falcon", Ip, "-"}), "PLSUPD" + F({id, "Falcon", Ip, "-"}),
                             "PLSUPD" + F({id, "Falcon", Ip, "X"}), "DELCLT" + id}));
    EXPECT_EQ(positions, 3);
    const std::string log = home.ReadFile("fake.log");
    EXPECT_NE(log.find("VALCID" + id + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("VLSADD2<1E>CHKSIM\n"), std::string::npos) << log;
}

// Two hundred connections answer TOOLAT at once, half of them with a player: a box opens and counts the other
// answers of players that come while it is open; the answers of connections without a player show nothing.
TEST_F(ValidatorE2e, TooLateAnswersAtOnceOpenOneBoxThatCountsTheRest)
{
    const std::size_t room = OpenFileRoom();
    if (room < 40) {
        GTEST_SKIP() << "the host's open-file limit leaves no room for the connections";
    }
    const std::size_t half = std::min<std::size_t>(100, room / 2);
    std::vector<PlainPeer> peers;
    for (std::size_t i = 0; i < half; ++i) {
        char callsign[32];
        std::snprintf(callsign, sizeof callsign, "P%03zu", i + 1);
        peers.push_back(Connect(server.Port().Validator));
        peers.back().Send("VALIDR1" + std::string(callsign) + '\0');
        std::optional<std::string> m;
        while ((m = peers.back().Next()) && !m->starts_with("VALCID")) {
        }
        ASSERT_TRUE(m.has_value()) << callsign;
    }
    for (std::size_t i = 0; i < half; ++i) {
        peers.push_back(Connect(server.Port().Validator));
        peers.back().Send("GETLST1\0"s);
        std::optional<std::string> m;
        while ((m = peers.back().Next()) && !m->starts_with("AWANUM")) {
        }
        ASSERT_TRUE(m.has_value());
    }
    // Every answer is waiting in the system when the server goes on: it reads them all in one go.
    server.Pause();
    for (PlainPeer& peer : peers) {
        peer.Send("TOOLAT\0"s);
    }
    ASSERT_TRUE(Eventually([&] {
        const auto queues = LoopbackQueues();
        return std::all_of(peers.begin(), peers.end(), [&](const PlainPeer& peer) {
            const auto it = queues.find({server.Port().Validator, LocalPort(peer.Fd())});
            return it != queues.end() && it->second.Receive == 7;
        });
    }));
    server.Resume();
    // The log prompter answers a box as it opens, so the box may close between two reads of the burst and
    // the next answer opens another one (the real box stays open and counts all: see the notice tests).
    // Every answer of a player is either the first line of a box or counted in one.
    const auto log = [&] { return home.ReadFile("ValidatorSrvLog.txt"); };
    const std::regex box("message\tDunmarle\tCouldn't start validation on P\\d{3} because allready validating\\.\\.\\."
                         "(\\\\n\\\\n\\.\\.\\. and (\\d+) more)?");
    std::vector<std::string> boxes;
    std::size_t shown = 0;
    const auto tally = [&] {
        boxes.clear();
        shown = 0;
        std::istringstream prompts(server.PromptLog());
        for (std::string line; std::getline(prompts, line);) {
            boxes.push_back(line);
            std::smatch m;
            if (std::regex_match(line, m, box)) {
                shown += 1 + (m[2].matched ? std::stoul(m[2].str()) : 0);
            }
        }
        return shown;
    };
    ASSERT_TRUE(Eventually([&] {
        return tally() >= half && CountIn(log(), "sent TOOLAT without a registration: ignored") >= half;
    })) << shown
        << " shown; boxes:\n"
        << server.PromptLog().substr(0, 2000);
    probe->Send("GETVLA\0"s);
    ASSERT_EQ(probe->Until("SLDONE").back(), "SLDONE");

    EXPECT_EQ(tally(), half) << server.PromptLog().substr(0, 2000);
    for (const std::string& line : boxes) {
        EXPECT_TRUE(std::regex_match(line, box)) << line;
    }
    // The burst is read in a few passes, not one per answer.
    EXPECT_LT(boxes.size(), half / 4) << server.PromptLog().substr(0, 2000);
    EXPECT_EQ(CountIn(log(), "(counted in the box already open)"), half - boxes.size());
}

// A field longer than its use allows refuses its message: nothing of it reaches a display, a player or a
// box, and the log says what it was without what it held. A callsign of the longest length is taken as sent.
TEST_F(ValidatorE2e, LongFieldsAreRefusedAndReachNoDisplayNorBox)
{
    PlainPeer d0 = Display('0');
    PlainPeer hostile = Connect(server.Port().Validator);
    const std::string huge(900 * 1024, 'A');
    hostile.Send("VALIDR1" + huge + '\0' + "F4LOCA1" + huge + '\0' + "TOOLAT\0GETLST1\0"s);
    // Not registered: no id, no notice, listed nowhere.
    EXPECT_EQ(hostile.Until("AWANUM1"), (Msgs{"PLRDIM0", "PLDONE", "AWANUM1"}));
    EXPECT_EQ(Pending(d0), Msgs{});

    // The longest callsign is taken byte for byte; one character more is refused.
    const std::string longest(32, 'K');
    PlainPeer taken = Connect(server.Port().Validator);
    taken.Send("VALIDR1" + longest + '\0');
    const Msgs joined = Next(taken, 2);
    ASSERT_EQ(joined.size(), 2U);
    const std::string id = joined[1].substr(6);
    EXPECT_EQ(joined, (Msgs{"PLSNEW" + F({id, longest, "", "-", Ip}), "VALCID" + id}));
    EXPECT_EQ(Pending(d0), Msgs{"NEWCLT" + F({id, longest, Ip, "-"})});
    PlainPeer over = Connect(server.Port().Validator);
    over.Send("VALIDR1" + longest + "K\0GETLST1\0"s);
    EXPECT_EQ(over.Until("AWANUM1"), (Msgs{"PLRDIM1", "PLSADD" + F({id, longest, "", "-", Ip}), "PLDONE", "AWANUM1"}));
    EXPECT_EQ(Pending(d0), Msgs{});

    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_EQ(server.PromptLog(), "");
    const std::string log = home.ReadFile("ValidatorSrvLog.txt");
    for (const std::string& line : {"(VALIDR) " + std::to_string(huge.size() + 1) + " characters of data, at most 33",
                                    "(F4LOCA) " + std::to_string(huge.size() + 1) + " characters of data, at most 64",
                                    "(VALIDR) 34 characters of data, at most 33"s}) {
        EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_NE(log.find("sent TOOLAT without a registration: ignored"), std::string::npos);
    EXPECT_EQ(log.find(std::string(1000, 'A')), std::string::npos);
}

// The most a peer may leave unsent before the server drops it.
constexpr std::uint64_t SendCapBytes = 1024 * 1024;

// A player that never reads and keeps asking for the player list: while the server holds answers it could not
// hand over, the debug log calls sent exactly what the system took, not what was queued.
TEST_F(ValidatorE2e, TheDebugLogCallsSentWhatTheSystemTookFromAPeerThatNeverReads)
{
    std::optional<PlainPeer> flooder = PlainPeer::Connect(server.Port().Validator, 4096);
    ASSERT_TRUE(flooder.has_value());
    flooder->Send("VALIDR1Flood\0"s);
    const Msgs joined = Next(*flooder, 2);
    ASSERT_EQ(joined.size(), 2U);
    const std::string id = joined[1].substr(6);
    std::uint64_t taken = 0;
    for (const std::string& m : joined) {
        taken += m.size() + 1;
    }
    const int port = LocalPort(flooder->Fd());
    // What the system holds of the answers: handed over by the server and not yet read by the peer.
    const auto inSystem = [&]() -> std::optional<std::uint64_t> {
        const std::optional<TcpQueues> out = QueuesOf(server.Port().Validator, port);
        const std::optional<TcpQueues> in = QueuesOf(port, server.Port().Validator);
        if (!out || !in) {
            return std::nullopt;
        }
        return taken + out->Send + in->Receive;
    };
    const auto logged = [&] { return LoggedSentBytes(home.ReadFile("ValidatorSrvLog.txt"), id); };
    // The answer to one request, byte for byte.
    const std::uint64_t answer = ("PLRDIM1"s + '\0').size() + ("PLSADD" + F({id, "Flood", "", "-", Ip})).size() + 1 +
                                 ("PLDONE"s + '\0').size() + ("AWANUM0"s + '\0').size();
    std::uint64_t asked = 0;
    std::string chunk;
    for (int i = 0; i < 2000; ++i) {
        chunk += "GETLST1\0"s;
    }
    // Chunk by chunk until the system takes no more and the server holds some of the answers (far less than
    // the send cap, which would drop the peer).
    for (;;) {
        ASSERT_TRUE(flooder->Send(chunk));
        asked += 2000;
        // Every request read, its answers offered to the system, and the log written.
        ASSERT_TRUE(Eventually([&] {
            const std::optional<TcpQueues> requests = QueuesOf(server.Port().Validator, port);
            return requests && requests->Receive == 0;
        }));
        probe->Send("GETVLA\0"s);
        ASSERT_EQ(probe->Until("SLDONE").back(), "SLDONE");
        const std::optional<std::uint64_t> held = inSystem();
        ASSERT_TRUE(held.has_value());
        const std::uint64_t queued = taken + asked * answer;
        if (*held < queued) {
            ASSERT_LT(queued - *held, SendCapBytes);
            break;
        }
        ASSERT_LT(asked, 200000U) << "the system never stopped taking the answers";
    }
    // The frames the system took whole are logged; of the one it took in part (if any), nothing yet.
    const std::uint64_t longestFrame = ("PLSADD" + F({id, "Flood", "", "-", Ip})).size() + 1;
    EXPECT_TRUE(Eventually([&] {
        const std::optional<std::uint64_t> held = inSystem();
        const std::uint64_t sent = logged();
        return held && sent <= *held && *held - sent < longestFrame;
    })) << "logged as sent "
        << logged() << " bytes, the system took " << inSystem().value_or(0) << ", asked " << taken + asked * answer;
}

// With a small bound, the debug log is started again each time it reaches it, the file before kept as the
// one older file: the two files hold the last lines in order, each within the bound and one line.
TEST(ValidatorLogBound, TheDebugLogKeepsOneOlderFileWithinItsBound)
{
    TempHome home;
    ServerProcess server(home);
    constexpr std::uint64_t bound = 64 * 1024;
    ServerStartOptions options;
    options.LogLimitBytes = bound;
    ASSERT_TRUE(server.Start(0, true, {}, options));
    std::optional<PlainPeer> player = PlainPeer::Connect(server.Port().Validator);
    ASSERT_TRUE(player.has_value());
    player->Send("VALIDR1Noisy\0"s);
    ASSERT_TRUE(player->Next().has_value());
    ASSERT_TRUE(player->Next().value_or("").starts_with("VALCID"));
    constexpr int reports = 3000;
    std::string all;
    for (int i = 1; i <= reports; ++i) {
        all += "VLERRO report " + std::to_string(i) + ' ' + std::string(60, '.') + '\0';
    }
    player->Send(all + "GETLST1\0"s);
    ASSERT_EQ(player->Until("AWANUM0").back(), "AWANUM0");
    ASSERT_EQ(server.Terminate(), 0);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ValidatorSrvLog")) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, (std::vector<std::string>{"ValidatorSrvLog.old.txt", "ValidatorSrvLog.txt"}));
    // The numbers of the reports in each file, checking that it is made of whole lines.
    const auto reportsIn = [&](const std::string& name) {
        const std::string text = home.ReadFile(name);
        EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << name;
        std::size_t longest = 0;
        std::vector<int> numbers;
        const std::string mark = "(VLERRO) report ";
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                break;
            }
            const std::string line = text.substr(at, end - at);
            longest = std::max(longest, line.size() + 2);
            if (const std::size_t m = line.find(mark); m != std::string::npos) {
                numbers.push_back(std::atoi(line.c_str() + m + mark.size()));
            }
            at = end + 2;
        }
        EXPECT_LE(text.size(), bound + longest) << name;
        return numbers;
    };
    std::vector<int> kept = reportsIn("ValidatorSrvLog.old.txt");
    const std::vector<int> current = reportsIn("ValidatorSrvLog.txt");
    kept.insert(kept.end(), current.begin(), current.end());
    ASSERT_FALSE(kept.empty());
    for (std::size_t i = 1; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], kept[i - 1] + 1) << "at " << i;
    }
    EXPECT_EQ(kept.back(), reports);
}

} // namespace
