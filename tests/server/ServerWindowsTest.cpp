// The application object on real loopback sockets, and the server's windows.
#include "server/relay/ui/ServerWindows.h"
#include "FakeRelayHost.h"
#include "PlainPeer.h"
#include "ServerProcess.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "common/AtomicFile.h"
#include "platform/Pinger.h"
#include "server/relay/ServerApp.h"
#include "tests/appkit/AutoUpdateEntryCheck.h"
#include "tests/support/TempHome.h"
#include "tests/support/TimerMark.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

class ServerAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ServerPorts ports = FreeServerPorts();
        awacsPort = ports.Awacs;
        molvyPort = ports.Molvy;
        WriteServerSettings(home, ports, 0);
        app = std::make_unique<ServerApp>(home.Path(), prompter, launcher, clock, validator);
        app->Start();
    }
    // A display client on a Qt socket, registered with side.
    std::unique_ptr<QTcpSocket> Display(const char* side)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(awacsPort));
        EXPECT_TRUE(socket->waitForConnected(HangMs()));
        const std::size_t before = app->Relay().Core().AwacsClients().Count();
        socket->write(QByteArray("NAWACS") + side + QByteArray(1, '\0'));
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->Relay().Core().AwacsClients().Count() > before; }, HangMs()));
        return socket;
    }

    TempHome home;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    ManualClock clock;
    FixedPlayers validator;
    std::unique_ptr<ServerApp> app;
    int awacsPort = 0;
    int molvyPort = 0;
};

TEST_F(ServerAppTest, PeersAreListedWithDottedIPv4Addresses)
{
    auto blue = Display("1");
    auto both = Display("0");
    const OneBasedList<PingGroup> groups = BuildPingList(validator, app->Relay());
    ASSERT_EQ(groups.Count(), 3u);
    EXPECT_EQ(groups[1].Name, "Validator Clients");
    EXPECT_EQ(groups[2].Name, "Kestrav Clients");
    EXPECT_EQ(groups[3].Name, "Molvy Clients");
    ASSERT_EQ(groups[2].Hosts.Count(), 2u);
    EXPECT_EQ(groups[2].Hosts[1].Name, "Kestrav Client#1");
    EXPECT_EQ(groups[2].Hosts[1].Address, "127.0.0.1");
    EXPECT_EQ(groups[2].Hosts[2].Name, "Kestrav Client#2");
    EXPECT_TRUE(launcher.Calls().empty()); // auto-update is off
}

TEST_F(ServerAppTest, OptionsOkSavesDropsEveryClientAndListensOnTheNewPorts)
{
    auto display = Display("2");
    const std::vector<int> ports = FreePorts(3);
    const int newAwacs = ports[1];
    QString problem;
    ASSERT_TRUE(app->ApplyOptions({QString::number(ports[0]), QString::number(newAwacs), QString::number(ports[2]),
                                   QString::number(molvyPort), QStringLiteral("0")},
                                  &problem))
        << problem.toStdString();
    EXPECT_EQ(app->Relay().Core().AwacsClients().Count(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return display->state() == QAbstractSocket::UnconnectedState; }, HangMs()));
    EXPECT_EQ(app->Settings().AwacsPort, newAwacs);
    EXPECT_NE(home.ReadFile("Dunmarle.ini").find("KESTRAV_PORT=" + std::to_string(newAwacs) + "\r\n"),
              std::string::npos);
    awacsPort = newAwacs;
    auto again = Display("1");
    EXPECT_EQ(app->Relay().Core().AwacsCounts(), (SideCounts{1, 0, 0}));

    // A bad value changes nothing.
    EXPECT_FALSE(app->ApplyOptions({"1", "2", "3", "99999", "0"}, &problem));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_EQ(app->Relay().Core().AwacsClients().Count(), 1u);
}

TEST_F(ServerAppTest, ConnectionsClosingOneAfterTheOtherOnOneSlotEachKeepTheirGraceTime)
{
    RelayServer& relay = app->Relay();
    const SharedFrame frame = std::make_shared<const std::string>(64 * 1024, 'x');
    // Two displays that do not read take the same slot one after the other; each leaves while bytes for it
    // still wait in the server, so each hands them over within its own grace time.
    std::vector<PlainPeer> leaving;
    int slot = 0;
    for (int i = 0; i < 2; ++i) {
        std::optional<PlainPeer> peer = PlainPeer::Connect(awacsPort, 4096);
        ASSERT_TRUE(peer.has_value());
        peer->Send("NAWACS0\0"s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.Core().AwacsClients().Count() == 1; }, HangMs()));
        const int index = relay.Core().AwacsClients()[1].Socket;
        if (i == 0) {
            slot = index;
        }
        ASSERT_EQ(index, slot);
        // What the system holds for it fills up; then a quarter of the cap waits in the server.
        for (int n = 0; n < 400 && relay.Unsent(Channel::Awacs, index) < MaxPeerBuffer / 4; ++n) {
            relay.WriteFrame(Channel::Awacs, index, frame);
            QTest::qWait(5);
        }
        ASSERT_GE(relay.Unsent(Channel::Awacs, index), MaxPeerBuffer / 4);
        ASSERT_LT(relay.Unsent(Channel::Awacs, index), MaxPeerBuffer);
        peer->Send("AWAEND\0"s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.Core().AwacsClients().Count() == 0; }, HangMs()));
        leaving.push_back(std::move(*peer));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(relay.Closing(), 2u);

    // A third display takes the slot and stays; the grace times end the two that left, and only them.
    auto staying = Display("1");
    ASSERT_EQ(relay.Core().AwacsClients()[1].Socket, slot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.Closing() == 0; }, HangMs())) << "a grace time never ended";
    for (PlainPeer& peer : leaving) {
        EXPECT_TRUE(peer.ClosedWithin(std::chrono::milliseconds(HangMs())));
    }
    EXPECT_TRUE(relay.IsConnected(Channel::Awacs, slot));
    staying->write(QByteArray("P\0", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return staying->bytesAvailable() >= 2; }, HangMs()));
    EXPECT_EQ(staying->readAll(), QByteArray("P\0", 2));
}

TEST_F(ServerAppTest, ActivityLightLightsAndGoesOut)
{
    QSignalSpy spy(app.get(), &ServerApp::ActivityChanged);
    auto display = Display("0");
    display->write(QByteArray("P\0", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty() && spy.last().at(0).toBool(); }, HangMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.last().at(0).toBool(); }, HangMs()));
    // The light goes out after the last activity and stays out.
    const int changes = spy.count();
    EXPECT_GE(changes, 2);
    // A quiet period longer than two of the light's blinks, in which it must not light again.
    ASSERT_TRUE(RunUntilTimerFires(1200));
    EXPECT_EQ(spy.count(), changes);
    EXPECT_FALSE(app->ActivityLit());
}

TEST_F(ServerAppTest, UpdaterStartsWhenAutoUpdateIsAbsent)
{
    std::filesystem::remove(home.Path() / "common.ini");
    RecordingLauncher startLauncher;
    ServerApp second(home.Path(), prompter, startLauncher, clock, validator);
    second.Start();
    ASSERT_EQ(startLauncher.Calls().size(), 1u);
    EXPECT_EQ(startLauncher.Calls()[0].WorkingFolder.toStdString(), home.Path().string());
    EXPECT_TRUE(second.AutoUpdate());
}

TEST_F(ServerAppTest, StartUpProblemsAreToldInBoxesOnlyOnceTheOtherListenersRun)
{
    // A port that another program holds, and a setup file that cannot be read.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    const std::string taken = std::to_string(holder.serverPort());
    home.WriteFile("SetupStore/empty.stp", "");
    const std::vector<int> ports = FreePorts(3);
    home.WriteFile("Dunmarle.ini",
                   "[OPTIONS]\r\nVALIDATOR_PORT=" + taken + "\r\nKestrav_PORT=" + std::to_string(ports[0]) +
                       "\r\nSIMULATOR_PORT=" + std::to_string(ports[1]) + "\r\nMolvy_PORT=" + std::to_string(ports[2]) +
                       "\r\n[SETUPLIST]\r\nNUM=1\r\n[SETUPLIST1]\r\nFNAME=empty.stp\r\nENABLED=1\r\n");
    ScriptedPrompter boxes;
    ServerApp second(home.Path(), boxes, launcher, clock, validator);
    second.Start();
    // The start-up is over, every other listener is up, and no box has opened yet.
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(second.Relay().Listening(Channel::Validator));
    for (Channel channel : {Channel::Awacs, Channel::Sim, Channel::Molvy}) {
        EXPECT_TRUE(second.Relay().Listening(channel)) << static_cast<int>(channel);
    }
    // The boxes open from the event loop. Where the host's hard open-file limit is below what the server
    // asks for (and this process may not raise it), the box that says so comes first.
    std::uint64_t reached = 0;
    const std::size_t limitBoxes = RaiseOpenFileLimit(ServerOpenFilesWanted, &reached) ? 0 : 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Calls().size() == limitBoxes + 2; }, HangMs()))
        << boxes.Calls().size() << " boxes; the open-file limit reached is " << reached;
    if (limitBoxes == 1) {
        EXPECT_TRUE(boxes.Calls()[0].Text.contains(QStringLiteral("open-file limit")))
            << boxes.Calls()[0].Text.toStdString();
    }
    const PromptRecord& setup = boxes.Calls()[limitBoxes];
    EXPECT_EQ(setup.Title, QStringLiteral("Error"));
    EXPECT_TRUE(setup.Text.contains(QStringLiteral("empty.stp"))) << setup.Text.toStdString();
    const PromptRecord& port = boxes.Calls()[limitBoxes + 1];
    EXPECT_EQ(port.Title, QStringLiteral("Dunmarle"));
    EXPECT_TRUE(port.Text.contains(QString::fromStdString("Port " + taken + " (validator players)")))
        << port.Text.toStdString();
}

TEST_F(ServerAppTest, OpenFileLimitIsRaisedToWhatFourFullListenersNeed)
{
    constexpr std::uint64_t wanted = ServerOpenFilesWanted;
    std::uint64_t reached = 0;
    const bool raised = RaiseOpenFileLimit(wanted, &reached);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (!raised && limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
        GTEST_SKIP() << "the host's hard open-file limit is " << limit.rlim_max << ", below the " << wanted
                     << " the server asks for, and this process may not raise it";
    }
    EXPECT_TRUE(raised) << "limit reached: " << reached;
    EXPECT_GE(reached, wanted);
    EXPECT_FALSE(RaiseOpenFileLimit(std::uint64_t{1} << 40, &reached));
    EXPECT_LT(reached, std::uint64_t{1} << 40);
}

TEST_F(ServerAppTest, AutoUpdateToggleWritesCommonIniAndStartsTheUpdater)
{
    EXPECT_FALSE(app->AutoUpdate());
    EXPECT_TRUE(app->ToggleAutoUpdate().Ok());
    EXPECT_TRUE(app->AutoUpdate());
    EXPECT_NE(home.ReadFile("common.ini").find("AUTOUPDATE=1"), std::string::npos);
    ASSERT_EQ(launcher.Calls().size(), 1u);
    EXPECT_EQ(launcher.Calls()[0].Arguments, QStringList{QStringLiteral("-s")});
    EXPECT_TRUE(app->ToggleAutoUpdate().Ok());
    EXPECT_NE(home.ReadFile("common.ini").find("AUTOUPDATE=0"), std::string::npos);
    EXPECT_EQ(launcher.Calls().size(), 1u);
}

TEST_F(ServerAppTest, TrappedErrorEndsTheServerOnlyInDebugMode)
{
    app->TrappedError("VldSrvForm1::Timer1_Timer", 9, "Subscript out of range");
    EXPECT_EQ(home.ReadFile("ValidatorSrvErrorLog.txt"), "");

    home.WriteFile("Dunmarle.ini", "[OPTIONS]\r\nDEBUG=1\r\nKestrav_PORT=" + std::to_string(FreePort()) + "\r\n");
    app->ResetOptions();
    ASSERT_TRUE(app->Settings().ServerDebug);
    EXPECT_EXIT(app->TrappedError("VldSrvForm1::Timer1_Timer", 9, "Subscript out of range"),
                ::testing::ExitedWithCode(1), "");
    const std::string line = home.ReadFile("ValidatorSrvErrorLog.txt");
    EXPECT_NE(line.find(" -/- Error at VldSrvForm1::Timer1_Timer - Error: 9 - Subscript out of range\r\n"),
              std::string::npos)
        << line;
}

class ServerWindowsTest : public ServerAppTest {
protected:
    void SetUp() override
    {
        ServerAppTest::SetUp();
        window = std::make_unique<VldSrvForm1>(*app, prompter, opener, pinger);
        window->show();
    }
    RecordingUrlOpener opener;
    FakePinger pinger;
    std::unique_ptr<VldSrvForm1> window;
};

TEST_F(ServerWindowsTest, CaptionCountsAndTheCloseBoxNeverEndsTheServer)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dunmarle v0.1.0"));
    auto blue = Display("1");
    auto red = Display("2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->txtAWRed->text() == QStringLiteral("1"); }, HangMs()));
    EXPECT_EQ(window->txtAWBlue->text(), QStringLiteral("1"));
    EXPECT_EQ(window->txtAWBoth->text(), QStringLiteral("0"));

    // Forty registrations and a leave within one pass: the counts are shown once, when the pass is over.
    QSignalSpy counted(app.get(), &ServerApp::CountsChanged);
    RelayCore& core = app->Relay().Core();
    std::vector<int> indexes;
    for (int i = 0; i < 40; ++i) {
        indexes.push_back(core.Accept(Channel::Awacs));
        core.DataArrived(Channel::Awacs, indexes.back(), "NAWACS"s + static_cast<char>('0' + i % 3) + '\0');
    }
    core.DataArrived(Channel::Awacs, indexes.front(), "AWAEND\0"s);
    EXPECT_EQ(window->txtAWBoth->text(), QStringLiteral("0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !counted.isEmpty(); }, HangMs()));
    QCoreApplication::processEvents();
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(window->txtAWBoth->text(), QStringLiteral("13"));
    EXPECT_EQ(window->txtAWBlue->text(), QStringLiteral("14"));
    EXPECT_EQ(window->txtAWRed->text(), QStringLiteral("14"));
    // The close box never ends the server: with a tray icon the window hides, without one (as on this
    // test platform) it is minimised and stays on the task bar, never out of the user's reach.
    const bool tray = window->tray != nullptr;
    EXPECT_EQ(tray, QSystemTrayIcon::isSystemTrayAvailable());
    window->close();
    EXPECT_EQ(window->isVisible(), !tray);
    EXPECT_EQ(window->isMinimized(), !tray);
    EXPECT_FALSE(window->Exiting());
    EXPECT_TRUE(app->Relay().Listening(Channel::Awacs));
    window->ShowFromTray();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ServerWindowsTest, TreeOfPlayersByStatusAndSide)
{
    const struct {
        const char* name;
        const char* status;
        std::uint8_t side;
        QColor colour;
    } players[] = {
        {"Blue", "O", 1, QColor(0, 0, 255)}, {"Red", "X", 2, QColor(255, 0, 0)}, {"Both", "-", 0, Qt::black}};
    for (const auto& p : players) {
        PlayerInfo info;
        info.Name = p.name;
        info.SetupName = "BMS";
        info.Status = p.status;
        info.Side = p.side;
        info.Socket = static_cast<std::int16_t>(validator.players.Count() + 4);
        validator.players.Add(info);
    }
    std::vector<int> shown;
    window->onShowErrors = [&](int socket) { shown.push_back(socket); };
    window->mnuShowErrors->trigger(); // nothing selected yet
    app->NotifyPlayersChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->TreeView1->topLevelItemCount() == 3; }, HangMs()));
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* node = window->TreeView1->topLevelItem(i);
        EXPECT_EQ(node->text(0), QString::fromLatin1(players[i].name) + QStringLiteral(" (BMS)"));
        EXPECT_EQ(node->foreground(0).color(), players[i].colour);
        EXPECT_FALSE(node->icon(0).isNull());
    }
    window->TreeView1->setCurrentItem(window->TreeView1->topLevelItem(1));
    window->mnuShowErrors->trigger();
    EXPECT_EQ(shown, std::vector<int>{5});

    // The tree follows each change with the changed rows only: the nodes of unchanged players stay.
    struct Step {
        const char* what;
        std::function<void(OneBasedList<PlayerInfo>&)> change;
        std::vector<std::string> rows; // node texts in order
        std::vector<int> keptFrom;     // for each row, the row of the node before the change (-1: new)
    };
    const auto add = [](OneBasedList<PlayerInfo>& list, const char* name, int socket) {
        PlayerInfo info;
        info.Name = name;
        info.Socket = static_cast<std::int16_t>(socket);
        list.Add(info);
    };
    const Step steps[] = {
        {"a status changes",
         // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
         // falsely (-Wrestrict) about a one-character literal copied into a string.
         [](auto& list) { list[2].Status = 'O'; },
         {"Blue (BMS)", "Red (BMS)", "Both (BMS)"},
         {0, 1, 2}},
        {"a player registers",
         [&](auto& list) { add(list, "New", 9); },
         {"Blue (BMS)", "Red (BMS)", "Both (BMS)", "New ()"},
         {0, 1, 2, -1}},
        {"the first leaves", [](auto& list) { list.RemoveAt(1); }, {"Red (BMS)", "Both (BMS)", "New ()"}, {1, 2, 3}},
        // A node belongs to its key: the node of socket 5 serves the player that took the socket again.
        {"a socket is taken again at the end",
         [&](auto& list) {
             list.RemoveAt(1);
             add(list, "Again", 5);
         },
         {"Both (BMS)", "New ()", "Again ()"},
         {1, 2, 0}},
        {"everybody leaves", [](auto& list) { list.Clear(); }, {}, {}},
    };
    for (const Step& step : steps) {
        std::vector<QTreeWidgetItem*> before;
        for (int i = 0; i < window->TreeView1->topLevelItemCount(); ++i) {
            before.push_back(window->TreeView1->topLevelItem(i));
        }
        step.change(validator.players);
        const int updates = window->PlayerTreeUpdates();
        window->UpdateDisplay();
        window->UpdateDisplay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->PlayerTreeUpdates() > updates; }, HangMs())) << step.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(window->PlayerTreeUpdates(), updates + 1) << step.what;
        ASSERT_EQ(window->TreeView1->topLevelItemCount(), static_cast<int>(step.rows.size())) << step.what;
        for (int i = 0; i < static_cast<int>(step.rows.size()); ++i) {
            QTreeWidgetItem* node = window->TreeView1->topLevelItem(i);
            EXPECT_EQ(node->text(0).toStdString(), step.rows[static_cast<std::size_t>(i)]) << step.what;
            EXPECT_EQ(node->data(0, Qt::UserRole).toString(),
                      QStringLiteral("N%1").arg(validator.players[static_cast<std::size_t>(i) + 1].Socket))
                << step.what;
            const int from = step.keptFrom[static_cast<std::size_t>(i)];
            if (from >= 0) {
                EXPECT_EQ(node, before[static_cast<std::size_t>(from)]) << step.what << ", row " << i;
            }
        }
    }
    EXPECT_EQ(StatusToImageNum("O"), 1);
    EXPECT_EQ(StatusToImageNum("X"), 2);
    EXPECT_EQ(StatusToImageNum("-"), 3);
    EXPECT_EQ(StatusToImageNum("?"), 0);
}

TEST_F(ServerWindowsTest, OnlineDocumentsOpensOnlyWebAddressesAndSaysWhenItCannot)
{
    home.WriteFile("update.txt", "DOCS=file:///etc/passwd\r\n");
    app->Start();
    const std::size_t before = prompter.Calls().size();
    window->mnuOnlineManual->trigger();
    EXPECT_TRUE(opener.Opened().empty());
    ASSERT_EQ(prompter.Calls().size(), before + 1);
    EXPECT_TRUE(prompter.Calls().back().Text.contains(QStringLiteral("\"file:///etc/passwd\" is not a web address")))
        << prompter.Calls().back().Text.toStdString();

    home.WriteFile("update.txt", "DOCS=https://example.org/docs\r\n");
    app->Start();
    const std::size_t opened = prompter.Calls().size();
    window->mnuOnlineManual->trigger();
    ASSERT_EQ(opener.Opened().size(), 1u);
    EXPECT_EQ(opener.Opened()[0].toString(), QStringLiteral("https://example.org/docs"));
    EXPECT_EQ(prompter.Calls().size(), opened);

    // No browser could be started: the user is told, with the address to open by hand.
    opener.SetResult(false);
    window->mnuOnlineManual->trigger();
    ASSERT_EQ(prompter.Calls().size(), opened + 1);
    EXPECT_TRUE(prompter.Calls().back().Text.contains(QStringLiteral("https://example.org/docs")))
        << prompter.Calls().back().Text.toStdString();
}

TEST_F(ServerWindowsTest, OptionsDialogRefusesBadValuesAndAppliesGoodOnes)
{
    FrmOptions dialog(*app, prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dunmarle Options"));
    EXPECT_EQ(dialog.txtPortKestrav->text(), QString::number(awacsPort));
    dialog.show();
    dialog.txtPortKestrav->setText(QStringLiteral("70000"));
    QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_TRUE(prompter.Calls()[0].Text.contains(QStringLiteral("Kestrav")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(app->Settings().AwacsPort, awacsPort);

    const int port = FreePort();
    dialog.txtPortKestrav->setText(QString::number(port));
    dialog.txtUpdateInterval->setText(QStringLiteral("1500"));
    QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(app->Settings().AwacsPort, port);
    EXPECT_EQ(app->Settings().TimerInterval, 1500);
    EXPECT_TRUE(app->Relay().Listening(Channel::Awacs));
}

// Options OK while the settings file cannot take the new values: kept as it was found (damaged, and no copy of
// it can be made, every name for one being taken), or its save fails. The user is told that the change is not
// saved; the new values apply all the same, as confirmed (the server listens on the new port, a display
// connects there), and the file stays as it is.
TEST_F(ServerWindowsTest, OptionsOkAppliesTheNewValuesWhenTheSettingsFileCannotTakeThem)
{
    const int filePort = awacsPort;
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "the file is kept as it was found" : "the save fails");
        FailingFileWriter failing;
        std::optional<FileWriterOverride> failingSaves;
        if (kept) {
            // A list that counts a setup it does not hold: damaged, and still read for its ports.
            home.WriteFile("Dunmarle.ini", home.ReadFile("Dunmarle.ini") + "[SETUPLIST]\r\nNUM=1\r\n");
            home.WriteFile("Dunmarle.ini.damaged", "taken");
            for (int n = 2; n < 1000; ++n) {
                home.WriteFile("Dunmarle.ini.damaged" + std::to_string(n), "taken");
            }
        } else {
            failingSaves.emplace(failing);
        }
        const std::string file = home.ReadFile("Dunmarle.ini");
        app->Start();
        QCoreApplication::processEvents();
        EXPECT_EQ(app->Settings().AwacsPort, filePort);
        prompter.ClearCalls();

        window->mnuOptions->trigger();
        FrmOptions* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* options = qobject_cast<FrmOptions*>(w); options != nullptr && options->isVisible()) {
                dialog = options;
            }
        }
        ASSERT_NE(dialog, nullptr);
        const int port = FreePort();
        dialog->txtPortKestrav->setText(QString::number(port));
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);

        ASSERT_EQ(prompter.Calls().size(), 1u);
        const QString told = prompter.Calls()[0].Text;
        EXPECT_TRUE(
            told.contains(kept ? QStringLiteral("is not written over") : QStringLiteral("Injected write failure")))
            << told.toStdString();
        EXPECT_TRUE(
            told.endsWith(QStringLiteral("the change is not saved.\nThe new values apply until the server ends.")))
            << told.toStdString();
        EXPECT_EQ(app->Settings().AwacsPort, port);
        awacsPort = port;
        auto display = Display("1");
        EXPECT_EQ(app->Relay().Core().AwacsCounts(), (SideCounts{1, 0, 0}));
        EXPECT_EQ(home.ReadFile("Dunmarle.ini"), file);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, HangMs()));
    }
}

// "Auto Check for Update" while "common.ini" cannot take the new value (see AutoUpdateEntryCheck.h): the tick and
// the setting stay what the file holds, no updater starts, a box says why, and the entry works again once the file
// can be written.
TEST_F(ServerWindowsTest, AutoUpdateToggleKeepsWhatCommonIniHoldsWhenItCannotBeWritten)
{
    CheckAutoUpdateEntryKeepsWhatCommonIniHolds(
        *window->mnuAutoUpdate, [this] { return app->AutoUpdate(); }, home, launcher, prompter);
}

// File > Exit (as SIGTERM and the close message do) while the options dialog is up with a value typed but
// not confirmed: the dialog closes as by its Cancel, the main loop ends with code 0, and the settings file
// keeps what was stored.
TEST_F(ServerWindowsTest, ExitEndsTheServerWithTheOptionsDialogOpen)
{
    QPointer<FrmOptions> options;
    QTimer::singleShot(0, window.get(), [&] { window->mnuOptions->trigger(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<FrmOptions*>(w); dialog != nullptr && dialog->isVisible()) {
                poll.stop();
                options = dialog;
                dialog->txtPortKestrav->setText(QString::number(FreePort()));
                window->mnuExit->trigger();
                return;
            }
        }
    });
    poll.start(20);
    bool hung = false;
    QTimer::singleShot(HangMs(), window.get(), [&hung] {
        hung = true;
        EndApplication(1);
    });
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_FALSE(hung);
    EXPECT_TRUE(window->Exiting());
    EXPECT_TRUE(options.isNull() || !options->isVisible());
    EXPECT_EQ(app->Settings().AwacsPort, awacsPort);
    // Written again at the end, with the stored port.
    EXPECT_NE(home.ReadFile("Dunmarle.ini").find("KESTRAV_PORT=" + std::to_string(awacsPort) + "\r\n"),
              std::string::npos)
        << home.ReadFile("Dunmarle.ini");
}

TEST_F(ServerWindowsTest, PingToolShowsEachHostsOwnAnswer)
{
    auto a = Display("1");
    auto b = Display("0");
    PingResult ok;
    ok.Status = IpSuccess;
    ok.RoundTripMs = 7;
    pinger.SetAnswer("127.0.0.1", ok);
    FrmPing ping(*app, pinger);
    EXPECT_EQ(ping.windowTitle(), QStringLiteral("Ping Tool"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ping.Pending() == 0; }, HangMs()));
    ASSERT_EQ(ping.TreeView1->topLevelItemCount(), 3);
    EXPECT_EQ(ping.TreeView1->topLevelItem(0)->childCount(), 0);
    const QTreeWidgetItem* displays = ping.TreeView1->topLevelItem(1);
    EXPECT_EQ(displays->text(0), QStringLiteral("Kestrav Clients"));
    ASSERT_EQ(displays->childCount(), 2);
    EXPECT_EQ(displays->child(0)->text(0), QStringLiteral("Kestrav Client#1 (127.0.0.1) - 7ms"));
    EXPECT_EQ(displays->child(1)->text(0), QStringLiteral("Kestrav Client#2 (127.0.0.1) - 7ms"));

    // A refresh pings the same hosts again, even after one has left.
    a.reset();
    pinger.SetAnswer("127.0.0.1", PingResult{IpDestHostUnreachable, 0, {}});
    QTest::mouseClick(ping.cmdRefresh, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ping.Pending() == 0; }, HangMs()));
    displays = ping.TreeView1->topLevelItem(1);
    ASSERT_EQ(displays->childCount(), 2);
    EXPECT_EQ(displays->child(0)->text(0),
              QStringLiteral("Kestrav Client#1 (127.0.0.1) - Destination Host Unreachable"));
    EXPECT_EQ(pinger.Requests().size(), 4u);
}

} // namespace
