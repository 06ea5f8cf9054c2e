// The validator channel in the server as its main composes it (application object, main window, channel
// services), driven by validator players on real loopback sockets: a burst of registrations arriving
// together, and validator input that waits for a later pass of the event loop.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "platform/Pinger.h"
#include "server/relay/ui/ServerWindows.h"
#include "server/validation/ValidatorChannel.h"
#include "server/validation/ui/DunmarleProgram.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

class ComposedServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ServerPorts ports = FreeServerPorts();
        validatorPort = ports.Validator;
        awacsPort = ports.Awacs;
        WriteServerSettings(home, ports, 0);
        program = std::make_unique<DunmarleProgram>(
            DunmarleEnvironment{home.Path(), prompter, launcher, clock, opener, pinger});
        app = &program->App();
        window = &program->Window();
        validator = &program->Validator();
        program->Start();
        QCoreApplication::processEvents();
    }

    // Runs the event loop until the tree of players follows the list (the list is complete when called).
    void Settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->PlayerTreePending(); }, HangMs()));
    }

    TempHome home;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    ManualClock clock;
    RecordingUrlOpener opener;
    FakePinger pinger;
    std::unique_ptr<DunmarleProgram> program;
    ServerApp* app = nullptr;
    VldSrvForm1* window = nullptr;
    ValidatorChannel* validator = nullptr;
    int validatorPort = 0;
    int awacsPort = 0;
};

// Reads what a peer receives while the event loop serves the server in this process, until done says
// enough (or the time is up); never blocks the loop.
std::vector<std::string> Collect(PlainPeer& peer, const std::function<bool(const std::vector<std::string>&)>& done,
                                 int timeoutMs = HangMs())
{
    std::vector<std::string> got;
    // What came is returned whether or not it is enough; the caller's checks tell.
    (void)QTest::qWaitFor(
        [&] {
            while (std::optional<std::string> m = peer.Next(std::chrono::milliseconds(0))) {
                got.push_back(*m);
            }
            return done(got);
        },
        timeoutMs);
    return got;
}

bool Has(const std::vector<std::string>& messages, const std::string& prefix)
{
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
}

TEST_F(ComposedServer, AThousandRegistrationsArrivingTogetherUpdateThePlayerTreeAHandfulOfTimes)
{
    constexpr int players = 1000;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 2 * players + 200) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * players + 200);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 2 * players + 200) {
        GTEST_SKIP() << "the host's hard open-file limit is " << limit.rlim_max << ", too low for " << players
                     << " players and their server side in one process";
    }
    // Every player connects and sends its registration before the server runs its loop again: the server
    // finds them all at once.
    std::vector<PlainPeer> peers;
    peers.reserve(players);
    for (int i = 0; i < players; ++i) {
        std::optional<PlainPeer> peer = PlainPeer::Connect(validatorPort);
        ASSERT_TRUE(peer.has_value()) << i;
        char callsign[32];
        std::snprintf(callsign, sizeof callsign, "VALIDR%dP%04d", i % 3, i + 1);
        peer->Send(std::string(callsign) + '\0');
        peers.push_back(std::move(*peer));
    }
    const int before = window->PlayerTreeUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return validator->Players().Count() == players; }, HangMs()));
    Settle();
    const int updates = window->PlayerTreeUpdates() - before;
    EXPECT_GE(updates, 1);
    EXPECT_LE(updates, 20) << "the tree should follow a pass's registrations once, not each of them";

    // The tree's rows are the players in their order, each with its key, text and side colour.
    const OneBasedList<PlayerInfo>& list = validator->Players();
    ASSERT_EQ(window->TreeView1->topLevelItemCount(), players);
    std::set<std::string> names;
    const QColor colours[] = {QColor(0, 0, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
    for (int row = 0; row < players; ++row) {
        const PlayerInfo& p = list[static_cast<std::size_t>(row) + 1];
        const QTreeWidgetItem* node = window->TreeView1->topLevelItem(row);
        ASSERT_EQ(node->text(0).toStdString(), p.Name + " ()") << row;
        EXPECT_EQ(node->data(0, Qt::UserRole).toString(), QStringLiteral("N%1").arg(p.Socket)) << row;
        const int side = std::stoi(p.Name.substr(1)) - 1;
        EXPECT_EQ(p.Side, side % 3) << p.Name;
        EXPECT_EQ(node->foreground(0).color(), colours[p.Side]) << p.Name;
        names.insert(p.Name);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(players));

    // Every registration was answered with the player's own id.
    for (int i : {0, players / 2, players - 1}) {
        const std::vector<std::string> got =
            Collect(peers[static_cast<std::size_t>(i)], [](const auto& m) { return Has(m, "VALCID"); });
        const auto valcid =
            std::find_if(got.begin(), got.end(), [](const std::string& m) { return m.rfind("VALCID", 0) == 0; });
        ASSERT_NE(valcid, got.end()) << i;
        char callsign[16];
        std::snprintf(callsign, sizeof callsign, "P%04d", i + 1);
        EXPECT_EQ(list[validator->FindPlayerBySocket(std::stoi(valcid->substr(6)))].Name, callsign);
    }

    // A status change touches its own row alone.
    std::size_t k = 0;
    for (std::size_t i = 1; i <= list.Count(); ++i) {
        k = list[i].Name == "P0500" ? i : k;
    }
    ASSERT_NE(k, 0u);
    std::vector<QTreeWidgetItem*> rows;
    for (int row = 0; row < players; ++row) {
        rows.push_back(window->TreeView1->topLevelItem(row));
    }
    const QString otherText = rows[0]->text(0);
    const int updatesBefore = window->PlayerTreeUpdates();
    peers[499].Send("VERNOK\0"s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->PlayerTreeUpdates() > updatesBefore; }, HangMs()));
    EXPECT_EQ(validator->Players()[k].Status, "X");
    for (int row = 0; row < players; ++row) {
        ASSERT_EQ(window->TreeView1->topLevelItem(row), rows[static_cast<std::size_t>(row)]) << row;
    }
    EXPECT_EQ(rows[0]->text(0), otherText);
}

TEST_F(ComposedServer, ValidatorInputBeyondThePassBudgetWaitsItsTurnAndStillComesBeforeItsClose)
{
    // A budget of a few frames per pass: nearly every registration waits for a pass of its own.
    app->Relay().SetValidatorPassFrames(3);
    std::optional<PlainPeer> display = PlainPeer::Connect(awacsPort);
    ASSERT_TRUE(display.has_value());
    display->Send("NAWACS0\0P\0"s);
    ASSERT_EQ(Collect(*display, [](const auto& m) { return Has(m, "P"); }), std::vector<std::string>{"P"});

    constexpr int players = 12;
    std::vector<PlainPeer> peers;
    for (int i = 0; i < players; ++i) {
        std::optional<PlainPeer> peer = PlainPeer::Connect(validatorPort);
        ASSERT_TRUE(peer.has_value());
        std::string bytes = "VALIDR0P" + std::to_string(i + 1) + '\0';
        // The last one leaves at once, closing its connection behind its messages.
        if (i == players - 1) {
            bytes += "VALEND\0"s;
        }
        peer->Send(bytes);
        peers.push_back(std::move(*peer));
    }
    peers.back() = PlainPeer();

    // The display hears of every registration, and of the last player's departure after its arrival.
    const std::vector<std::string> notices = Collect(*display, [](const std::vector<std::string>& m) {
        return std::count_if(m.begin(), m.end(), [](const std::string& x) { return x.rfind("NEWCLT", 0) == 0; }) ==
                   players &&
               Has(m, "DELCLT");
    });
    const auto newclt =
        std::count_if(notices.begin(), notices.end(), [](const std::string& m) { return m.rfind("NEWCLT", 0) == 0; });
    EXPECT_EQ(newclt, players);
    const std::string lastName = "P" + std::to_string(players);
    const auto arrived = std::find_if(notices.begin(), notices.end(), [&](const std::string& m) {
        return m.rfind("NEWCLT", 0) == 0 && m.find("\x1e" + lastName + "\x1e") != std::string::npos;
    });
    ASSERT_NE(arrived, notices.end());
    const std::string id = arrived->substr(6, arrived->find('\x1e') - 6);
    const auto left = std::find(notices.begin(), notices.end(), "DELCLT" + id);
    ASSERT_NE(left, notices.end());
    EXPECT_LT(arrived, left);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "DELCLT" + id), 1);
    EXPECT_EQ(validator->FindPlayerBySocket(std::stoi(id)), 0u);
    Settle();
    EXPECT_EQ(validator->Players().Count(), static_cast<std::size_t>(players - 1));
    EXPECT_EQ(window->TreeView1->topLevelItemCount(), players - 1);
}

} // namespace
