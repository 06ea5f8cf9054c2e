// The display link and its clients window built without the program's shell, over stand-ins of the
// windows, values and logs it is given, against a loopback server: what the link shows in the main
// window, puts into its tool windows and writes to the logs, the options it follows, and the dialogs it
// opens inside the modal bracket.
#include "appkit/Clock.h"
#include "display/link/LinkServices.h"
#include "display/link/ui/ClientsPanel.h"
#include "display/link/ui/ServerLink.h"
#include "display/link/ui/TapeDeck.h"
#include "display/theaters/TheaterServices.h"
#include "tests/display/FakeShell.h"
#include "tests/link/LoopbackServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const std::string RS = "\x1e";

// A message on the wire is the command, its data and one NUL that ends it: Frame("NAWACS", "2") is
// 6 + 1 + 1 = 8 bytes. The size is passed on explicitly so that the NUL stays part of the bytes.
QByteArray Frame(const std::string& cmd, const std::string& data = "")
{
    const std::string s = cmd + data + std::string(1, '\0');
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Matches part of a line, so whatever else a log line carries does not matter.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class ClientsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loopback.Listen());
        DisplaySettings& values = shell.Settings;
        // The port is known only once the loopback server listens, so Listen comes first.
        values.Settings.ConnPort = loopback.Server.serverPort();
        values.Phonebook.Add(PhonebookEntry{"Home server", "127.0.0.1"});
        values.Phonebook.Add(PhonebookEntry{"Club", "10.0.0.7"});
        // The name is padded with spaces to ten characters.
        shell.Friends.Add("ZED11     ");
        link.Attach(shell.Context());
        // The shell makes its windows, then loads the map form.
        shell.MakeMainWindow();
        shell.MakeToolWindow(ClientsToolWindow);
        shell.MakeToolWindow(PlaybackToolWindow);
        link.LoadConnectionMenus();
    }

    void Connect(std::uint8_t channel)
    {
        // Stands in for the channel question: it answers at once and notes whether the modal flag
        // was up at the moment of asking.
        link.ChooseChannel = [this, channel]() -> std::optional<std::uint8_t> {
            flagDuringQuestion = shell.Modal.ModalDialogOpen();
            return channel;
        };
        link.ConnectToHost("127.0.0.1");
        // The client and the loopback server share this thread, so the bytes move only while the
        // wait runs the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loopback.Received.startsWith("NAWACS"); }, HangMs()));
    }

    // The order of these members matters: the shell is built from the home's path and the link
    // from the shell's prompts and the clock. Destruction runs backwards, so the link goes before
    // everything it refers to.
    TempHome home;
    LoopbackServer loopback;
    FakeShell shell{home.Path()};
    ManualClock clock;
    ServerLink link{shell.Prompts, clock};
    bool flagDuringQuestion = false;
};

// Follows one connection from the channel question to the goodbye. The steps build on each other:
// recording needs the tapes attached, and the final checks expect the menus and light to fall back
// from their connected state.
TEST_F(ClientsWindow, ConnectionShowsInTheMainWindowTheFramesAndTheLogs)
{
    FakeMainWindow& m = shell.Main;
    EXPECT_EQ(m.Menu(MenuArray::ConnList), (QStringList{"Home server", "Club"}));
    ASSERT_NE(link.Panel(), nullptr);
    EXPECT_TRUE(shell.Tool(ToolWindowId::Clients)->Content()->isAncestorOf(link.Panel()));

    Connect(2);
    // Compares the whole buffer, so anything sent besides the channel message fails here.
    EXPECT_EQ(loopback.Received, Frame("NAWACS", "2"));
    EXPECT_TRUE(flagDuringQuestion);
    EXPECT_FALSE(shell.Modal.ModalDialogOpen());
    EXPECT_EQ(m.Caption.toStdString(), MainCaption() + " - RED CHANNEL");
    EXPECT_TRUE(m.Enabled["mnuDisconnect"]);
    EXPECT_TRUE(m.Enabled["mnuStartRec"]);
    EXPECT_FALSE(m.Enabled["mnuStopRecording"]);
    EXPECT_EQ(m.Lights[StatusLight::Conn], 2);
    EXPECT_TRUE(Contains(shell.Log, "Command sent to Server: (NAWACS)2"));
    const int pulses = m.Activity;
    EXPECT_GE(pulses, 1);
    loopback.Peer->write(Frame("SYNCRO"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Contains(shell.Log, "Command arrived from Server: (SYNCRO)"); }, HangMs()));
    // The dump gets no wait of its own: it must be written by the time the log line is seen.
    EXPECT_TRUE(Contains(shell.Dump, "SYNCRO"));

    // The tapes: the player in the PLAYBACK frame, its loading panel on the map surface, the recording
    // shown by the main window's menus and light.
    TheaterServices theaters;
    link.AttachTapes(theaters);
    ASSERT_NE(link.Deck(), nullptr);
    EXPECT_TRUE(shell.Tool(ToolWindowId::Rec)->Content()->isAncestorOf(link.Deck()->Panel()));
    EXPECT_NE(m.Surface->findChild<QFrame*>("Frame1"), nullptr);
    link.RecordingStart();
    EXPECT_EQ(m.Lights[StatusLight::Rec], 4);
    EXPECT_TRUE(m.Enabled["mnuStopRecording"]);
    EXPECT_FALSE(m.Enabled["mnuStartRec"]);
    link.RecordingEnd();
    // Ending the recording while still connected offers a new one; after the disconnect below, the
    // same menu entry must be off.
    EXPECT_EQ(m.Lights[StatusLight::Rec], 3);
    EXPECT_TRUE(m.Enabled["mnuStartRec"]);

    link.Disconnect();
    // Received keeps everything since the connection began, so the goodbye is looked for at its
    // end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopback.Received.endsWith(Frame("AWAEND")); }, HangMs()));
    EXPECT_EQ(m.Caption.toStdString(), MainCaption());
    EXPECT_FALSE(m.Enabled["mnuDisconnect"]);
    EXPECT_FALSE(m.Enabled["mnuStartRec"]);
    EXPECT_EQ(m.Lights[StatusLight::Conn], 1);
    EXPECT_TRUE(shell.Prompts.Calls().empty());
}

TEST_F(ClientsWindow, FollowsTheOptionsAndPopsUpTheMainWindowsMenu)
{
    LinkData& d = link.Data();
    ClientsPanel& p = *link.Panel();
    // The ids differ from the positions on purpose: the list counts from 1, so client 5 is
    // d.Clients[1] and client 6 is d.Clients[2]. Each client goes into the data first, because the
    // panel's node is made from that entry.
    for (const char* id : {"5", "6"}) {
        AddAWASCClient(d, std::string(id) + RS + "N" + id, true);
        p.AddNode(d.Clients[d.Clients.Count()]);
    }

    // The options window changed a value and told the others.
    shell.Settings.Settings.RealLabelsVisible = false;
    // The notification names only which value changed, so the new value has to be in the settings
    // before it is sent.
    shell.NotifyValueChanged(ValueChange::RealLabelsVisible);
    EXPECT_FALSE(d.Clients[1].LabelVisible);
    EXPECT_FALSE(d.Clients[2].LabelVisible);
    shell.Settings.Settings.AutoFriends = true;
    shell.NotifyValueChanged(ValueChange::AutoFriends);
    // With the option on, the friendly list equals the shell's friends and the button is disabled;
    // turning it off enables the button again.
    EXPECT_EQ(d.FriendlyList, shell.Friends);
    EXPECT_FALSE(p.Command2->isEnabled());
    shell.Settings.Settings.AutoFriends = false;
    shell.NotifyValueChanged(ValueChange::AutoFriends);
    EXPECT_TRUE(p.Command2->isEnabled());

    // A right click on a client pops up "Show Plot"/"Hide Plot"; the shell routes its command back.
    shell.Tool(ToolWindowId::Clients)->show();
    // The tree must be shown and laid out before the node has a rectangle to click in.
    QApplication::processEvents();
    QTreeWidgetItem* node = p.Node(6);
    ASSERT_NE(node, nullptr);
    emit p.TreeView1->customContextMenuRequested(p.TreeView1->visualItemRect(node).center());
    EXPECT_EQ(shell.Main.PopUps, std::vector<ContextMenu>{ContextMenu::PopUp3});
    // The command names no client: it acts on the one right-clicked, id 6, so only the second
    // entry is hidden.
    link.HidePlot();
    EXPECT_TRUE(d.Clients[1].Visible);
    EXPECT_FALSE(d.Clients[2].Visible);
}

TEST_F(ClientsWindow, DialogsOpenInsideTheModalBracket)
{
    struct Case {
        const char* Title;
        std::function<void()> Open;
        QWidget* Parent;
    };
    const Case cases[] = {
        {"Custom Connection", [this] { link.ShowConnectDialog(); }, &shell.Main.Window},
        {"Connection Port", [this] { link.ShowConnectionPortDialog(); }, &shell.Main.Window},
        {"Phonebook", [this] { link.EditPhonebook(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        shell.HideRestores.clear();
        QString title;
        // Starts as a real window, so the null parent expected for the phonebook can come only
        // from the dialog itself.
        QWidget* parent = &shell.Main.Window;
        bool flag = false;
        // Queued before the dialog opens, because opening blocks: the timer fires inside the
        // dialog's own event loop, reads its state and closes it, which lets Open return. If no
        // dialog is up, the title stays empty and the check below fails.
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                title = dialog->windowTitle();
                parent = dialog->parentWidget();
                flag = shell.Modal.ModalDialogOpen();
                dialog->close();
            }
        });
        c.Open();
        EXPECT_EQ(title, c.Title);
        EXPECT_EQ(parent, c.Parent);
        EXPECT_TRUE(flag);
        EXPECT_FALSE(shell.Modal.ModalDialogOpen());
        // The list is cleared for each case and compared whole, so a bracket entered twice or
        // never left fails too.
        EXPECT_EQ(shell.HideRestores, (std::vector<bool>{false, true}));
    }
}

} // namespace
