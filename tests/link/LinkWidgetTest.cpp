// The link inside the display's application object against a loopback server in the test: the connection
// lifecycle, the dialogs and the clients window.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/base/SettingsFiles.h"
#include "display/link/ui/ClientsPanel.h"
#include "display/link/ui/ConnectionDialogs.h"
#include "display/link/ui/ServerLink.h"
#include "display/shell/ShellRules.h"
#include "display/shell/ui/KestravApp.h"
#include "tests/display/ProgramFolder.h"
#include "tests/link/LoopbackServer.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// The separator between the fields of a message's data.
const std::string RS = "\x1e";

// Builds one message as it travels: command word, data, then the NUL that ends it. The NUL is
// added as a counted string, because appending the literal "\0" would add nothing.
QByteArray Frame(const std::string& cmd, const std::string& data = "")
{
    const std::string s = cmd + data + std::string(1, '\0');
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Runs the application with a link whose far end is a server in the same process. Prompts,
// launches, opened addresses and time go through test objects, so a test can queue answers, count
// boxes and move the clock. Both ends need the same event loop, so a test has to wait with
// qWaitFor before it looks at the effect of a write.
class LinkWidget : public ::testing::Test {
protected:
    // The order matters: the folder is written before the application is built on it, the link
    // exists before the services point to it, and it is attached to the application's context
    // before the start.
    void SetUp() override
    {
        ASSERT_TRUE(loopback.Listen());
        DisplaySettings settings = SampleProgramSettings();
        // KestravLog.txt is read back by the log test, so logging is switched on here.
        settings.DebugLogEnabled = true;
        WriteProgramFolder(home, settings, "0");
        link = std::make_unique<ServerLink>(prompter, clock);
        KestravServices services;
        services.Link = link.get();
        app = std::make_unique<KestravApp>(KestravEnvironment{home.Path(), prompter, launcher, urls, clock, false},
                                           services);
        link->Attach(app->Context());
        ASSERT_EQ(app->Start(), 0);
        // Replaces the sample port with the one the loopback server listens on. This changes the
        // value in memory, not the file.
        app->Values().Settings.ConnPort = server.serverPort();
    }

    void TearDown() override
    {
        // A test may already have ended the application itself, as the log test does.
        if (!app->Finished()) {
            app->Exit();
        }
    }

    // Connects and returns once the server has the greeting. It waits on the shared peer and
    // received, so a test that connects again must reset both first. A failed ASSERT here leaves
    // this helper but not the calling test.
    void Connect(std::uint8_t channel)
    {
        // Answers in place of the channel dialog. The channel is captured by value because the
        // callback stays in the link after this function has returned.
        link->ChooseChannel = [channel]() -> std::optional<std::uint8_t> { return channel; };
        link->ConnectToHost("127.0.0.1");
        // ConnectToHost returns before the connection is made; the two ends learn of it
        // separately, so both are waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().Connected && peer != nullptr; }, HangMs()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.startsWith("NAWACS"); }, HangMs()));
    }

    TempHome home;
    LoopbackServer loopback;
    QTcpServer& server = loopback.Server;
    // A reference to the server's own pointer, so it follows a new connection and a test can set
    // it back to null.
    QTcpSocket*& peer = loopback.Peer;
    QByteArray& received = loopback.Received;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    std::unique_ptr<ServerLink> link;
    // Declared last and so destroyed first, while the link, the clock and the prompter it was
    // built with still exist.
    std::unique_ptr<KestravApp> app;
};

// Connects three times in one run of the application, so each round also shows that the disconnect
// before it put the caption and the menus back.
TEST_F(LinkWidget, ChannelTitleMenusAndGoodbye)
{
    const struct {
        std::uint8_t Channel;
        const char* Digit;
        const char* Title;
    } cases[] = {{0, "0", " - BOTH CHANNELS"}, {1, "1", " - BLUE CHANNEL"}, {2, "2", " - RED CHANNEL"}};
    for (const auto& c : cases) {
        // Without these two resets the waits in Connect would be met at once by what the round
        // before left behind.
        received.clear();
        peer = nullptr;
        Connect(c.Channel);
        // The greeting carries the channel as one digit, and nothing else has been sent yet.
        EXPECT_EQ(received, Frame("NAWACS", c.Digit));
        MainWindow& m = *app->Main();
        EXPECT_EQ(m.windowTitle().toStdString(), MainCaption() + c.Title);
        EXPECT_TRUE(m.Command("mnuDisconnect")->isEnabled());
        EXPECT_TRUE(m.Command("mnuStartRec")->isEnabled());
        EXPECT_EQ(m.StatusLightPicture(StatusLight::Conn), 2);
        // isVisibleTo asks whether the picture would show if the panel did, so the panel itself
        // need not be open.
        EXPECT_TRUE(link->Panel()->ImageCon->isVisibleTo(link->Panel()));

        app->RunCommand("mnuDisconnect");
        // The goodbye must reach the server, so closing the socket may not throw away what is
        // still waiting to be sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith(Frame("AWAEND")); }, HangMs()));
        EXPECT_FALSE(link->Data().Connected);
        EXPECT_EQ(m.windowTitle().toStdString(), MainCaption());
        EXPECT_FALSE(m.Command("mnuDisconnect")->isEnabled());
        EXPECT_EQ(m.StatusLightPicture(StatusLight::Conn), 1);
    }
}

TEST_F(LinkWidget, ClientsWindowFollowsTheMessages)
{
    Connect(1);
    // Three messages go out in one write, so the link has to cut them apart. The wait below ends
    // when both lists are filled.
    peer->write(Frame("NEWCLT", "5" + RS + " Viper " + RS + "10.0.0.2" + RS + "O") +
                Frame("NEWCLT", "6" + RS + "Cobra" + RS + "10.0.0.3" + RS + "X") +
                Frame("AILOCA", "ZED11     090010" + std::string("25") + "ABC11     180010" + "05"));
    ClientsPanel& p = *link->Panel();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return p.TreeView1->topLevelItemCount() == 2 && p.List1->count() == 2; }, HangMs()));
    QTreeWidgetItem* viper = p.Node(5);
    ASSERT_NE(viper, nullptr);
    EXPECT_EQ(viper->text(0), "Viper");
    // A node carries its key, N plus the client's id, in the first user role and its picture
    // number in the next; status O has picture 1.
    EXPECT_EQ(viper->data(0, Qt::UserRole).toString(), "N5");
    EXPECT_EQ(viper->data(0, Qt::UserRole + 1).toInt(), 1);
    EXPECT_EQ(p.List1->item(0)->text(), "ABC11     ");

    // Select Cobra, then remove Viper in front of it: the selection stays on Cobra.
    p.NodeClicked(p.Node(6));
    EXPECT_EQ(link->Data().SelectedPlot, 2);
    EXPECT_TRUE(p.chkHide->isVisibleTo(&p));
    EXPECT_EQ(p.Label10->text(), "USER: Cobra");
    peer->write(Frame("DELCLT", "5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.TreeView1->topLevelItemCount() == 1; }, HangMs()));
    // Cobra was at position 2 and is now at 1: the selection is a position and has to move with
    // its client.
    EXPECT_EQ(link->Data().SelectedPlot, 1);
    // The box means hide, so checking it makes Visible false.
    p.chkHide->setChecked(true);
    EXPECT_FALSE(link->Data().Clients[1].Visible);
    // setText supplies the beginning and a key event types the X; the display name takes the whole
    // text, not just the new letter.
    p.Text1->setText("Snake");
    QTest::keyClicks(p.Text1, "X");
    EXPECT_EQ(link->Data().Clients[1].DisplayName, "SnakeX");

    // Ticking an AI name makes it friendly from the next update; Reset does nothing while AutoFriends is on.
    app->Values().Settings.AutoFriends = false;
    // Emptied so that the tick below leaves exactly one entry.
    link->Data().FriendlyList.Clear();
    // Row 1 is ZED11, since the list is sorted by name although ZED11 came first in the message.
    p.List1->item(1)->setCheckState(Qt::Checked);
    ASSERT_EQ(link->Data().FriendlyList.Count(), 1u);
    EXPECT_EQ(link->Data().FriendlyList[1], "ZED11     ");
    // A new message replaces the AI list, so ABC11 goes. ZED11 is now parsed with its name on the
    // friendly list and comes out with Hostile 0.
    peer->write(Frame("AILOCA", "ZED11     090010" + std::string("25")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.List1->count() == 1; }, HangMs()));
    EXPECT_EQ(link->Data().AIPlots[1].Hostile, 0);
    // The list was rebuilt, and the tick has to be set again from the friendly list.
    EXPECT_EQ(p.List1->item(0)->checkState(), Qt::Checked);
    p.ResetFriends();
    EXPECT_TRUE(link->Data().FriendlyList.Empty());
    EXPECT_EQ(p.List1->item(0)->checkState(), Qt::Unchecked);

    // The server's close: no box, everything emptied.
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->Data().Connected; }, HangMs()));
    EXPECT_EQ(p.TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(p.List1->count(), 0);
    EXPECT_TRUE(link->Data().Clients.Empty());
    EXPECT_FALSE(p.chkHide->isVisibleTo(&p));
    // Covers the whole test: neither the messages nor the server's close may open a box.
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(LinkWidget, RefusedConnectionShowsTheSocketsError)
{
    // Read before the close, because a closed server reports port 0. Nothing listens on the port
    // afterwards, so the connection is refused.
    const quint16 port = server.serverPort();
    server.close();
    app->Values().Settings.ConnPort = port;
    link->ConnectToHost("127.0.0.1");
    // The refusal arrives through the event loop, some time after ConnectToHost has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.Calls().empty(); }, HangMs()));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].Title, "Connection");
    EXPECT_FALSE(prompter.Calls()[0].Text.isEmpty());
    EXPECT_FALSE(link->Data().Connected);
    EXPECT_FALSE(link->SocketOpen());
}

TEST_F(LinkWidget, PortDialogRefusesBadPortsAndEndsTheConnection)
{
    // For the refused rows Port is not used: the setting must still be the 1234 put in before the
    // call, and one box must have been shown.
    const struct {
        const char* Text;
        bool Accepted;
        std::int32_t Port;
    } cases[] = {{"5557", true, 5557}, {"0", false, 0}, {"70000", false, 0}, {"abc", false, 0}, {"-5", false, 0}};
    for (const auto& c : cases) {
        app->Values().Settings.ConnPort = 1234;
        prompter.ClearCalls();
        EXPECT_EQ(link->ApplyConnectionPort(c.Text), c.Accepted) << c.Text;
        EXPECT_EQ(app->Values().Settings.ConnPort, c.Accepted ? c.Port : 1234) << c.Text;
        EXPECT_EQ(prompter.Calls().size(), c.Accepted ? 0u : 1u) << c.Text;
    }
    // The file holds the one accepted port, 5557; neither the refusals nor the 1234 set in memory
    // reached it.
    SettingsLoad saved = LoadSettings(home.Path());
    EXPECT_EQ(saved.Values.Settings.ConnPort, 5557);

    // The cases above left 1234 in memory, where the loopback server would not be found.
    app->Values().Settings.ConnPort = server.serverPort();
    Connect(1);
    // A new port ends the open connection in the orderly way: the server gets the goodbye and the
    // caption loses its channel.
    EXPECT_TRUE(link->ApplyConnectionPort("5560"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith(Frame("AWAEND")); }, HangMs()));
    EXPECT_FALSE(link->Data().Connected);
    EXPECT_EQ(app->Main()->windowTitle().toStdString(), MainCaption());
}

// A known name with its own address connects without a question. With another address the user is
// asked: Cancel stops, No connects but keeps the stored address, Yes connects and stores the new
// one. A name not yet in the book is added without a question.
TEST_F(LinkWidget, CustomConnectionKeepsThePhonebook)
{
    // The sample phonebook: "Home server" 127.0.0.1, "Club" 10.0.0.7.
    const struct {
        const char* Name;
        const char* Ip;
        std::optional<MsgResult> Answer; // nullopt: no question expected
        bool Connects;
        std::size_t Entries;
        const char* FirstIp;
    } cases[] = {
        {"Home server", "127.0.0.1", std::nullopt, true, 2, "127.0.0.1"},
        {"Home server", "127.0.0.5", MsgResult::Cancel, false, 2, "127.0.0.1"},
        {"Home server", "127.0.0.5", MsgResult::No, true, 2, "127.0.0.1"},
        {"Home server", "127.0.0.5", MsgResult::Yes, true, 2, "127.0.0.5"},
        {"New one", "127.0.0.6", std::nullopt, true, 3, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // Each case starts from the two sample entries, so a changed address or an added entry
        // does not carry over.
        app->Values().Phonebook = SampleProgramSettings().Phonebook;
        prompter.ClearCalls();
        if (c.Answer) {
            // An answer is queued just where a question is expected; the count of calls below
            // shows whether it was asked.
            prompter.QueueMessage(*c.Answer);
        }
        link->ChooseChannel = []() -> std::optional<std::uint8_t> { return std::nullopt; };
        // The blanks around the name must be trimmed, or "Home server" would not be found and
        // would be added as a new entry.
        EXPECT_EQ(link->ApplyCustomConnection(QString(" ") + c.Name + " ", c.Ip), c.Connects) << c.Name << c.Ip;
        EXPECT_EQ(prompter.Calls().size(), c.Answer ? 1u : 0u) << c.Ip;
        if (c.Answer) {
            EXPECT_EQ(prompter.Calls()[0].Title, "Validator");
        }
        const auto& book = app->Values().Phonebook;
        EXPECT_EQ(book.Count(), c.Entries) << c.Ip;
        EXPECT_EQ(book[1].IP, c.FirstIp) << c.Ip;
        // Checked with no wait in between: an open socket here means that the attempt has begun,
        // not that a server has answered.
        EXPECT_EQ(link->SocketOpen(), c.Connects) << c.Ip;
        // Closes the socket, so that the next case does not find it still open from this one.
        link->Disconnect();
    }
    // What the last case left behind, with its third entry, must have reached both the menu and
    // the file.
    EXPECT_EQ(app->Main()->MenuArrayItems(MenuArray::ConnList).size(), 3);
    EXPECT_EQ(app->Main()->MenuArrayItems(MenuArray::ConnList).last()->text(), "New one");
    EXPECT_EQ(LoadSettings(home.Path()).Values.Phonebook.Count(), 3u);
}

// A "Kestrav.ini" that did not read cleanly and could not be copied aside (every name for a copy is
// taken) is kept as it is: the port dialog and the phonebook change the values in memory, not the file.
TEST(LinkWidgetKeptSettings, ThePortAndThePhonebookDoNotSaveOverAFileKeptAsItIs)
{
    // Builds its own folder instead of using the fixture, because the damage has to be in place
    // before the application starts.
    TempHome home;
    WriteProgramFolder(home, SampleProgramSettings(), "0");
    const std::filesystem::path file = home.Path() / "Kestrav.ini";
    const std::string damaged = home.ReadFile("Kestrav.ini") + "this line is neither a section nor a key\n";
    home.WriteFile("Kestrav.ini", damaged);
    // Takes the names from .damaged, which has no number, through .damaged2 up to .damaged999.
    for (int n = 1; n < 1000; ++n) {
        home.WriteFile(n == 1 ? "Kestrav.ini.damaged" : "Kestrav.ini.damaged" + std::to_string(n), "taken");
    }
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    ServerLink link(prompter, clock);
    KestravServices services;
    services.Link = &link;
    KestravApp app(KestravEnvironment{home.Path(), prompter, launcher, urls, clock, false}, services);
    link.Attach(app.Context());
    ASSERT_EQ(app.Start(), 0);
    // One path in the list confirms that the file was recognised as kept; without this the checks
    // below could pass for another reason.
    ASSERT_EQ(app.NotSavedOver(), std::vector<std::filesystem::path>{file});

    EXPECT_TRUE(link.ApplyConnectionPort("5557"));
    EXPECT_EQ(app.Values().Settings.ConnPort, 5557);
    link.ChooseChannel = []() -> std::optional<std::uint8_t> { return std::nullopt; };
    EXPECT_TRUE(link.ApplyCustomConnection("New one", "127.0.0.6"));
    EXPECT_EQ(app.Values().Phonebook.Count(), 3u);
    link.Disconnect();
    // Compared byte for byte, with the damaged line included. EXPECT_TRUE keeps a failure from
    // printing two whole files.
    EXPECT_TRUE(home.ReadFile("Kestrav.ini") == damaged) << "saved over by the dialogs";
    // The end of the program is another moment when settings could be saved, so the file is
    // compared once more after it.
    app.Exit();
    EXPECT_TRUE(home.ReadFile("Kestrav.ini") == damaged) << "saved over at the end";
}

TEST_F(LinkWidget, TheCycleIsMeasuredOnAMachineUpForWeeks)
{
    // 30 days: the classic 32-bit tick count reads negative from 24.8 days on.
    clock.SetUptime(std::int64_t{30} * 86400000);
    // 30 days are 2592000000 ms, above the signed 32-bit limit of 2147483647.
    Connect(2);
    peer->write(Frame("SYNCRO"));
    // The first sync must be handled before the clock moves; otherwise both would be measured at
    // the same time and the cycle would be 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().EndTicks != 0; }, HangMs()));
    clock.Advance(10000);
    peer->write(Frame("SYNCRO"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->Data().CycleMs == 10000; }, HangMs())) << link->Data().CycleMs;
}

TEST_F(LinkWidget, LogLinesRawDumpAndGoodbyeAtTheEnd)
{
    // Fixes the time of day, so that the log lines can be compared with 09:05:07 at their start.
    clock.SetNow(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)));
    Connect(2);
    // The second message has a command the link does not know; it must leave no trace in the log.
    peer->write(Frame("SYNCRO") + Frame("NOSUCH", "x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().EndTicks != 0; }, HangMs()));
    app->SetDebugDump(true);
    peer->write(Frame("SYNCRO"));
    // The clock can move after the write, because the link reads the message only when the wait
    // below runs the event loop.
    clock.Advance(10000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().CycleMs == 10000; }, HangMs()));
    // Both files hold every line while the program runs: a program that dies loses nothing written.
    const std::string logWhileRunning = home.ReadFile("KestravLog.txt");
    EXPECT_NE(logWhileRunning.find("09:05:07 : Command sent to Server: (NAWACS)2\r\n"), std::string::npos)
        << logWhileRunning;
    EXPECT_NE(logWhileRunning.find("Command arrived from Server: (SYNCRO)\r\n"), std::string::npos) << logWhileRunning;
    const std::string dumpWhileRunning = home.ReadFile("debug_out.dat");
    EXPECT_NE(dumpWhileRunning.find("--------->>>>>> Debug Started at "), std::string::npos) << dumpWhileRunning;
    // The NUL is added as a char: the dump holds the bytes as they came, with the end of the
    // message included.
    EXPECT_NE(dumpWhileRunning.find(std::string("|SYNCRO") + '\0'), std::string::npos) << dumpWhileRunning;
    app->SetDebugDump(false);

    app->Exit(); // the map form's unload says goodbye to the server
    // The application has ended, but the goodbye still needs the event loop to reach the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith(Frame("AWAEND")); }, HangMs()));
    const std::string log = home.ReadFile("KestravLog.txt");
    EXPECT_NE(log.find("09:05:07 : Command sent to Server: (NAWACS)2\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("09:05:07 : Command arrived from Server: (SYNCRO)\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOSUCH"), std::string::npos);
    const std::string dump = home.ReadFile("debug_out.dat");
    EXPECT_NE(dump.find(std::string("|SYNCRO") + '\0'), std::string::npos) << dump;
}

// Works on the link's data directly, with no connection, so each change to the list and to the
// tree is made by hand.
TEST_F(LinkWidget, TreeFollowsAReplacedListAndOptionsReachTheLists)
{
    ClientsPanel& p = *link->Panel();
    LinkData& d = link->Data();
    for (const char* id : {"1", "2", "3"}) {
        AddAWASCClient(d, std::string(id) + RS + "N" + id, true);
        // AddAWASCClient changes just the data; the tree gets its node from this separate call.
        p.AddNode(d.Clients[d.Clients.Count()]);
    }
    d.Clients[1].Name = "Renamed";
    // Client 2 goes and client 9 comes, so the count is 3 before and after. The refresh has to
    // compare ids to notice the change.
    d.Clients.RemoveAt(2);
    AddAWASCClient(d, "9" + RS + "Nine", true);
    p.RefreshClientsTree();
    ASSERT_EQ(p.TreeView1->topLevelItemCount(), 3);
    EXPECT_EQ(p.Node(2), nullptr);
    ASSERT_NE(p.Node(9), nullptr);
    EXPECT_EQ(p.Node(1)->text(0), "N1"); // a node that stays keeps its text

    link->SetAllLabelsVisible(false);
    for (const ClientPlot& c : d.Clients) {
        EXPECT_FALSE(c.LabelVisible);
    }
    link->SetAutoFriends(false);
    // The button can be used only while the automatic list is off.
    EXPECT_TRUE(p.Command2->isEnabled());
    d.FriendlyList.Clear();
    // Switching it on fills the emptied list again from the application's friendly names.
    link->SetAutoFriends(true);
    EXPECT_FALSE(p.Command2->isEnabled());
    EXPECT_EQ(d.FriendlyList, app->FriendlyNames());
    // Without this count, two empty lists would pass the comparison above.
    EXPECT_EQ(d.FriendlyList.Count(), 2u);
}

TEST(LinkDialogs, ChannelAndPortDialogs)
{
    frmSelectChannel channel;
    EXPECT_EQ(channel.windowTitle(), "Select Channel");
    // The order of the buttons is not the channel number: the first gives 1 (blue), the second 2
    // (red) and the third 0 (both).
    const struct {
        int Option;
        std::uint8_t Channel;
    } options[] = {{0, 1}, {1, 2}, {2, 0}};
    EXPECT_EQ(channel.Channel(), 1); // "Blue" when it opens
    for (const auto& o : options) {
        channel.OptSide[static_cast<std::size_t>(o.Option)]->click();
        EXPECT_EQ(channel.Channel(), o.Channel)
            << channel.OptSide[static_cast<std::size_t>(o.Option)]->text().toStdString();
    }

    // Collects each text that the dialog hands over, while accept decides the answer. The callback
    // captures both by reference, so changing accept later changes what the open dialog is told.
    QStringList offered;
    bool accept = false;
    frmConnPort port(5556, [&](const QString& text) {
        offered << text;
        return accept;
    });
    EXPECT_EQ(port.windowTitle(), "Connection Port");
    EXPECT_EQ(port.txtConnPort->text(), "5556");
    // The dialog must be shown first, or the check that it has closed would hold from the
    // beginning.
    port.show();
    port.txtConnPort->setText("99999");
    port.cmdOK->click();
    EXPECT_TRUE(port.isVisible()); // refused: the dialog stays open
    accept = true;
    port.txtConnPort->setText("5557");
    port.cmdOK->click();
    EXPECT_FALSE(port.isVisible());
    // One call for each click, in order, with the text as it stood at that moment.
    EXPECT_EQ(offered, QStringList({"99999", "5557"}));

    // Just the caption and the starting texts are checked; OK is not pressed, so the callback's
    // answer does not matter.
    VldFrom2 custom([](const QString&, const QString&) { return true; });
    EXPECT_EQ(custom.windowTitle(), "Custom Connection");
    EXPECT_EQ(custom.Text1->text(), "New Connection");
    EXPECT_EQ(custom.Text2->text(), "0.0.0.0");
}

} // namespace
