// Tuning the voice client from the frequencies window, in the display program composed as main() composes
// it, under a real X server, against the fake voice client running as a separate process: double-clicks on
// the trees, the context menu's "Tune UHF" / "Tune VHF", the status panel following the client, the
// client's odd layouts and a client that stops answering.
#include "display/radio/FrequencyTrees.h"
#include "display/radio/ui/FreqFrm.h"
#include "display/shell/ui/KestravApp.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/shell/ui/MainWindow.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/ProgramFakes.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Painted.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <signal.h>

#include <map>

namespace {

// The fake client's controls, as it registers them: 5 radio 1's box, 7 its "Change FRQ", 9 radio 2's box,
// 10 its "Change FRQ".
const std::vector<std::string> TuneRadio1To243000{"settext 5 243000", "click 7 Change FRQ"};

struct VoiceTuning {
    TempHome home;
    ProgramFakes fakes;
    std::filesystem::path log = home.Path() / "voice.log";
    QProcess client;
    std::unique_ptr<KestravProgram> program;

    // Starts the voice client with extra arguments (none: the full panel, connected), then the program.
    explicit VoiceTuning(const QStringList& clientArguments = {})
    {
        DisplaySettings settings = SampleProgramSettings();
        settings.Settings.FreqFormState = {600, 200, false, false, 255};
        WriteProgramFolder(home, settings, "0");
        home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
        // The client finds the runtime folder that the home set in the environment, as the program does.
        client.start(FAKE_VOICECLIENT, QStringList{"--log", QString::fromStdString(log.string())} + clientArguments);
        EXPECT_TRUE(client.waitForStarted(HangMs()));
        EXPECT_TRUE(client.waitForReadyRead(HangMs())) << client.readAllStandardError().toStdString();
        EXPECT_EQ(client.readLine().trimmed(), "ready");
        program = std::make_unique<KestravProgram>(fakes.Environment(home.Path()));
        EXPECT_EQ(program->Start(), 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Frame(), HangMs()));
        QApplication::processEvents();
    }
    ~VoiceTuning()
    {
        if (!program->App().Finished()) {
            program->App().Exit();
        }
        client.kill();
        client.waitForFinished(HangMs());
    }

    ToolWindow* Frame() { return program->App().Tool(ToolWindowId::Freq); }
    FreqFrm& Window() { return *Frame()->findChild<FreqFrm*>(); }
    QMenu* Popup() { return program->App().Main()->findChild<QMenu*>("mnupopup4"); }
    QAction* Entry(const char* name)
    {
        for (QAction* action : Popup()->actions()) {
            if (action->objectName() == name) {
                return action;
            }
        }
        return nullptr;
    }

    // The number (1..4) of the picture a status image shows; 0 for none of them.
    static int Picture(const QLabel* image)
    {
        for (int n = 1; n <= 4; ++n) {
            if (image->pixmap().toImage() == IvcStatusPicture(n).toImage()) {
                return n;
            }
        }
        return 0;
    }
    int Running() { return Picture(Window().Image_IVCRunning); }
    int Connected() { return Picture(Window().Image_IVCConnected); }

    QPoint NodeAt(int tree, const std::string& key)
    {
        FreqFrm& w = Window();
        QTabBar* tabs = w.TabStrip1;
        if (tabs->currentIndex() != tree - 1) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tree - 1).center());
        }
        QTreeWidget* view = w.TreeView1[static_cast<std::size_t>(tree)];
        QTreeWidgetItem* item = w.Node(tree, key);
        EXPECT_NE(item, nullptr) << key;
        if (item == nullptr) {
            return {};
        }
        for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) {
            view->expandItem(p);
        }
        view->scrollToItem(item);
        QApplication::processEvents();
        return view->visualItemRect(item).center();
    }
    QWidget* Viewport(int tree) { return Window().TreeView1[static_cast<std::size_t>(tree)]->viewport(); }
    // A double-click as the window system delivers it: press, release, then the second press that the
    // application turns into a double-click, and its release.
    void DoubleClickAt(int tree, const QPoint& at)
    {
        QWindow* window = Viewport(tree)->window()->windowHandle();
        QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(Viewport(tree)->mapToGlobal(at)));
        QApplication::processEvents();
    }
    void DoubleClick(int tree, const std::string& key) { DoubleClickAt(tree, NodeAt(tree, key)); }
    void RightClick(int tree, const QPoint& at) { QTest::mouseClick(Viewport(tree), Qt::RightButton, {}, at); }

    // Waits until the client has logged count lines; the log then.
    std::vector<std::string> LogOf(std::size_t count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return FileLines(log).size() >= count; }, HangMs())) << count;
        return FileLines(log);
    }
    // Changes what the client's status box reads.
    void ClientStatus(const char* text)
    {
        client.write(QByteArray("status ") + text + "\n");
        ASSERT_TRUE(client.waitForReadyRead(HangMs()));
        ASSERT_EQ(client.readLine().trimmed(), "ok");
    }
};

} // namespace

TEST(VoiceTuning, DoubleClicksTuneTheRadioThatFitsTheFrequency)
{
    VoiceTuning t;
    FreqFrm& w = t.Window();
    // Read when the window was made.
    EXPECT_EQ(t.Running(), 3);
    EXPECT_EQ(t.Connected(), 1);
    EXPECT_EQ(w.txtIVC_UHF->text(), "251.000");
    EXPECT_EQ(w.txtIVC_VHF->text(), "124.500");

    // A UHF channel goes to radio 1 alone, once; the status panel then shows what the client took.
    t.DoubleClick(ChannelTree, "FU5");
    EXPECT_EQ(t.LogOf(2), TuneRadio1To243000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.txtIVC_UHF->text() == "243000"; }, HangMs()))
        << w.txtIVC_UHF->text().toStdString();
    EXPECT_EQ(w.txtIVC_VHF->text(), "124.500");

    // Nodes without a frequency, an unset channel and values that fit no radio tune nothing.
    *ChannelOfKey(t.program->Radio().Data, "FU2") = "000000";
    t.program->Radio().RefreshList(ChannelTree, ChannelTree, "FU2", false);
    for (const auto& [tree, key] : std::vector<std::pair<int, std::string>>{{ChannelTree, "U"},
                                                                            {ChannelTree, "FU2"},
                                                                            {AirfieldTree, "R2"},
                                                                            {AirfieldTree, "A1"},
                                                                            {AirfieldTree, "TC1"},
                                                                            {AirfieldTree, "I11"},
                                                                            {FolderTree, "C1"},
                                                                            {FolderTree, "D3_C1"}}) {
        SCOPED_TRACE(key);
        t.DoubleClick(tree, key);
    }
    // A VHF channel goes to radio 2; "0" fits both radios and goes to each.
    t.DoubleClick(ChannelTree, "FV1");
    t.DoubleClick(ChannelTree, "FV20");
    // An airfield's tower radio and a folder entry tune as well.
    t.DoubleClick(AirfieldTree, "UF1");
    t.DoubleClick(FolderTree, "D2_C1");
    const std::vector<std::string> expected{"settext 5 243000",    "click 7 Change FRQ",  "settext 9 118025",
                                            "click 10 Change FRQ", "settext 5 0",         "click 7 Change FRQ",
                                            "settext 9 0",         "click 10 Change FRQ", "settext 5 308800",
                                            "click 7 Change FRQ",  "settext 9 121900",    "click 10 Change FRQ"};
    // The client handles its messages in order: whatever the other double-clicks had sent would stand
    // between these.
    EXPECT_EQ(t.LogOf(expected.size()), expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.txtIVC_VHF->text() == "121900"; }, HangMs()))
        << w.txtIVC_VHF->text().toStdString();
    EXPECT_EQ(w.txtIVC_UHF->text(), "308800");
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save("voice-tuning.png");
}

TEST(VoiceTuning, TheContextMenuPutsAnyFrequencyOnEitherRadio)
{
    VoiceTuning t;
    QMenu* popup = t.Popup();
    ASSERT_NE(popup, nullptr);

    // A right-click on Osan's UHF tower radio while connected: the menu with both entries on.
    t.RightClick(AirfieldTree, t.NodeAt(AirfieldTree, "UF1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, HangMs()));
    EXPECT_TRUE(t.Entry("mnuTuneUHF")->isEnabled());
    EXPECT_TRUE(t.Entry("mnuTuneVHF")->isEnabled());
    EXPECT_EQ(t.program->Radio().SelectedFrequency(), "308800");
    PaintedScreen().save("voice-tuning-menu.png");
    // "Tune VHF" on a UHF value puts it on radio 2 all the same.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(t.Entry("mnuTuneVHF")).center());
    EXPECT_EQ(t.LogOf(2), (std::vector<std::string>{"settext 9 308800", "click 10 Change FRQ"}));
    EXPECT_FALSE(popup->isVisible());

    // Empty space under the pointer: no menu, and the frequency kept for the menu stays.
    QTreeWidget* airfields = t.Window().TreeView1[AirfieldTree];
    airfields->collapseAll();
    t.RightClick(AirfieldTree, QPoint(airfields->viewport()->width() - 5, airfields->viewport()->height() - 5));
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    // A node without a frequency shows no menu either.
    t.RightClick(AirfieldTree, t.NodeAt(AirfieldTree, "A1"));
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(t.program->Radio().SelectedFrequency(), "308800");

    // A channel through "Tune UHF".
    t.RightClick(ChannelTree, t.NodeAt(ChannelTree, "FU5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, HangMs()));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(t.Entry("mnuTuneUHF")).center());
    EXPECT_EQ(t.LogOf(4), (std::vector<std::string>{"settext 9 308800", "click 10 Change FRQ", "settext 5 243000",
                                                    "click 7 Change FRQ"}));
}

TEST(VoiceTuning, TheStatusPanelFollowsTheClient)
{
    VoiceTuning t;
    FreqFrm& w = t.Window();
    QMenu* popup = t.Popup();
    EXPECT_EQ(t.Connected(), 1);

    // The client loses its connection: the panel shows it at the next refresh, and nothing is tuned.
    t.ClientStatus("NO CONNECTION");
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(t.Connected(), 2);
    EXPECT_EQ(t.Running(), 3);
    t.DoubleClick(ChannelTree, "FU5");
    // A right-click on empty space shows no menu but turns its entries off.
    EXPECT_TRUE(t.Entry("mnuTuneUHF")->isEnabled());
    QTreeWidget* channels = w.TreeView1[ChannelTree];
    channels->collapseAll();
    t.RightClick(ChannelTree, QPoint(channels->viewport()->width() - 5, channels->viewport()->height() - 5));
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(t.Entry("mnuTuneUHF")->isEnabled());
    EXPECT_FALSE(t.Entry("mnuTuneVHF")->isEnabled());
    // The menu still comes over a frequency, with both entries off.
    t.RightClick(ChannelTree, t.NodeAt(ChannelTree, "FU5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, HangMs()));
    EXPECT_FALSE(t.Entry("mnuTuneUHF")->isEnabled());
    EXPECT_FALSE(t.Entry("mnuTuneVHF")->isEnabled());
    popup->close();

    // Connected again, in lower case: a double-click refreshes the panel first and tunes.
    t.ClientStatus("connected");
    t.DoubleClick(ChannelTree, "FU5");
    EXPECT_EQ(t.Connected(), 1);
    // Nothing came from the double-click while disconnected.
    EXPECT_EQ(t.LogOf(2), TuneRadio1To243000);

    // The client ends: not running, not connected, the boxes empty; a double-click changes nothing.
    const WindowHandle window = FileWindowDirectory(t.home.RuntimeDir()).FindWindow("IVC Client");
    ASSERT_TRUE(FileWindowDirectory(t.home.RuntimeDir()).Close(window));
    ASSERT_TRUE(t.client.waitForFinished(HangMs()));
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(t.Running(), 4);
    EXPECT_EQ(t.Connected(), 2);
    EXPECT_EQ(w.txtIVC_UHF->text(), "");
    EXPECT_EQ(w.txtIVC_VHF->text(), "");
    t.DoubleClick(ChannelTree, "FV20");
    EXPECT_EQ(FileLines(t.log), (std::vector<std::string>{"settext 5 243000", "click 7 Change FRQ", "close"}));
}

TEST(VoiceTuning, AClientWithoutPanelOrWithFiveBoxesFailsCleanly)
{
    {
        SCOPED_TRACE("no panel");
        VoiceTuning t({"--layout", "nopanel"});
        EXPECT_EQ(t.Running(), 3);
        EXPECT_EQ(t.Connected(), 2);
        EXPECT_EQ(t.Window().txtIVC_UHF->text(), "");
        EXPECT_EQ(t.Window().txtIVC_VHF->text(), "");
        // Not connected without a panel: nothing is tuned; the menu's entries show it.
        t.DoubleClick(ChannelTree, "FV20");
        t.RightClick(ChannelTree, t.NodeAt(ChannelTree, "FU5"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.Popup()->isVisible(); }, HangMs()));
        EXPECT_FALSE(t.Entry("mnuTuneUHF")->isEnabled());
        t.Popup()->close();
        // The entries' own command finds no box and sends nothing; the window itself still takes keys.
        t.program->Radio().IvcSetFrequency(1, "243000");
        FileWindowDirectory directory(t.home.RuntimeDir());
        ASSERT_TRUE(directory.SendKey(directory.FindWindow("IVC Client"), 112, true));
        EXPECT_EQ(t.LogOf(1), std::vector<std::string>{"keydown 0 112"});
    }
    {
        SCOPED_TRACE("five Edit children");
        VoiceTuning t({"--layout", "fiveedits"});
        EXPECT_EQ(t.Connected(), 1);
        EXPECT_EQ(t.Window().txtIVC_UHF->text(), "251.000");
        EXPECT_EQ(t.Window().txtIVC_VHF->text(), "");
        // "0" fits both radios; radio 2 has no box, so its button (control 9 here) is not pressed either.
        t.DoubleClick(ChannelTree, "FV20");
        t.DoubleClick(ChannelTree, "FU5");
        EXPECT_EQ(t.LogOf(4), (std::vector<std::string>{"settext 5 0", "click 7 Change FRQ", "settext 5 243000",
                                                        "click 7 Change FRQ"}));
    }
}

TEST(VoiceTuning, AClientThatStopsAnsweringNeverHoldsTheDisplay)
{
    VoiceTuning t;
    FreqFrm& w = t.Window();
    ASSERT_EQ(::kill(static_cast<pid_t>(t.client.processId()), SIGSTOP), 0);
    // Far more tunings than the client's message queue holds: every one returns at once (a send the
    // client cannot take fails), and the window goes on answering.
    const QPoint at = t.NodeAt(ChannelTree, "FU5");
    for (int n = 0; n < 400; ++n) {
        t.DoubleClickAt(ChannelTree, at);
    }
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(t.Connected(), 1);
    ASSERT_EQ(::kill(static_cast<pid_t>(t.client.processId()), SIGCONT), 0);

    // A last tuning marks the end. The resumed client may still be working through its full queue, so
    // a send of that tuning can fail as the ones before did: it is tuned again until it has arrived.
    const auto tuned = [&] {
        const auto lines = FileLines(t.log);
        return !lines.empty() && lines.back() == "click 10 Change FRQ";
    };
    QDeadlineTimer deadline(HangMs());
    do {
        t.DoubleClick(ChannelTree, "FV1");
    } while (!QTest::qWaitFor(tuned, 1000) && !deadline.hasExpired());
    ASSERT_TRUE(tuned());

    // What reached the client: whole tunings, each click after the text it applies (a click may have been
    // the send that failed).
    const auto lines = FileLines(t.log);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_LT(lines.size(), 802u) << "some sends must have failed while the client was stopped";
    const std::map<std::string, std::string> textOfClick = {{"click 7 Change FRQ", "settext 5 243000"},
                                                            {"click 10 Change FRQ", "settext 9 118025"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto click = textOfClick.find(lines[i]);
        if (click != textOfClick.end()) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(lines[i - 1], click->second) << i;
        } else {
            EXPECT_TRUE(lines[i] == "settext 5 243000" || lines[i] == "settext 9 118025") << i << ": " << lines[i];
        }
    }
    EXPECT_EQ(lines[lines.size() - 2], "settext 9 118025");
}
