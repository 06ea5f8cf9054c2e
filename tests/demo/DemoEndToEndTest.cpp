// The demo as a user meets it: the display program composed as main composes it, under its own X server,
// on a copy of the repository's demo folder (its Wine prefix without drive links, named by WINEPREFIX),
// with the fake voice client running as a process of its own. One session goes through every tool that
// needs the simulator, the voice client and the tape, each with a visible result, and no box but the
// questions the tools ask. Screenshots of each step are saved ("demo-*.png") for a look.
#include "display/link/ui/ServerLink.h"
#include "display/link/ui/TapeDeck.h"
#include "display/radio/FrequencyTrees.h"
#include "display/radio/ui/FreqFrm.h"
#include "display/radio/ui/ListCallsignsFrm.h"
#include "display/shell/ui/KestravApp.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/shell/ui/MainWindow.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/ObjectiveImportFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "display/theaters/ui/TheaterTools.h"
#include "tests/display/ProgramFakes.h"
#include "tests/support/Painted.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path SimBase = fs::path("wine") / "drive_c" / "Falcon BMS 4.32";
const fs::path CampaignFolder = SimBase / "Data" / "Campaign" / "Islands";
const fs::path PilotFolder = SimBase / "User" / "Config";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void SaveScreen(const char* name)
{
    PaintedScreen().save(name);
}

// Pixels that differ between two pictures of the same size.
int Changed(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

template <typename T> T* Shown(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return static_cast<T*>(w);
        }
    }
    return nullptr;
}

// The answer to a modal window: runs once the window shows, from inside its event loop.
void WhenShown(const std::function<bool()>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (act()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

struct DemoSession : ::testing::Test {
    TempHome home;
    ProgramFakes fakes;
    fs::path voiceLog = home.Path() / "voiceclient.log";
    QProcess voiceClient;
    std::unique_ptr<KestravProgram> program;

    void SetUp() override
    {
        // The demo folder as the repository holds it: the prefix has no "dosdevices".
        const fs::path demo = fs::path(HALVERN_SOURCE_DIR) / "data" / "demo";
        fs::copy(demo, home.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ASSERT_FALSE(fs::exists(home.WinePrefix() / "dosdevices"));
        voiceClient.start(FAKE_VOICECLIENT, {"--log", QString::fromStdString(voiceLog.string())});
        ASSERT_TRUE(voiceClient.waitForStarted(HangMs()));
        ASSERT_TRUE(voiceClient.waitForReadyRead(HangMs()));
        ASSERT_EQ(voiceClient.readLine().trimmed(), "ready");
        program = std::make_unique<KestravProgram>(fakes.Environment(home.Path()));
        ASSERT_EQ(program->Start(), 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(program->App().Main(), HangMs()));
    }
    void TearDown() override
    {
        if (program && !program->App().Finished()) {
            program->App().Exit();
        }
        voiceClient.kill();
        voiceClient.waitForFinished(HangMs());
    }

    KestravApp& App() { return program->App(); }
    QImage Map()
    {
        program->Map().DrawMap(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !program->Map().RedrawPending(); }, HangMs()));
        return program->Map().Widget()->grab().toImage();
    }
    FreqFrm& Frequencies() { return *App().Tool(ToolWindowId::Freq)->findChild<FreqFrm*>(); }
    void ShowTool(ToolWindowId id, const char* command)
    {
        if (!App().Tool(id)->isVisible()) {
            QAction* entry = App().Main()->findChild<QAction*>(command);
            ASSERT_NE(entry, nullptr) << command;
            entry->trigger();
        }
        ToolWindow* tool = App().Tool(id);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool, HangMs()));
        // The demo's tool windows open whole, not rolled up to their title strip.
        ASSERT_TRUE(tool->IsMaximized());
        tool->raise();
        ASSERT_TRUE(Framed(*tool));
    }
    // The wizard's first page: the simulator's one theater, then "Next >" with the proposed campaign.
    void ThroughFirstPage()
    {
        auto* page = Shown<ListTheatersfrm>("ListTheatersfrm");
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->Combo1->count(), 1);
        page->Combo1->setCurrentIndex(0);
        emit page->Combo1->activated(0);
        fakes.prompter.QueueFile(
            FileChoice{QString::fromStdString((home.Path() / CampaignFolder / "te_new.tac").string()), 1});
        QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    }
    // The messages (not the questions answered by the test) shown so far.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (const PromptRecord& call : fakes.prompter.Calls()) {
            if (call.Kind == PromptKind::Message && call.Title != "Confirm" && call.Title != "Attention") {
                boxes.push_back((call.Title + ": " + call.Text).toStdString());
            }
        }
        return boxes;
    }
    std::vector<std::string> VoiceLog(std::size_t lines)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return FileLines(voiceLog).size() >= lines; }, HangMs())) << lines;
        return FileLines(voiceLog);
    }
};

TEST_F(DemoSession, EverySimulatorToolTheVoiceClientAndTheTape)
{
    // The areas of the program folder are there from the start, in their two folders.
    const AreaModel& areas = program->Areas();
    ASSERT_EQ(areas.AreaFolders.Count(), 2u);
    ASSERT_EQ(areas.AreaGroups.Count(), 2u);
    std::set<std::int16_t> kinds;
    for (const AreaGroup& group : areas.AreaGroups) {
        for (const AreaRecord& area : group.Areas) {
            kinds.insert(area.Kind);
        }
    }
    EXPECT_EQ(kinds,
              (std::set<std::int16_t>{AreaKindRegion, AreaKindCircle, AreaKindIcon, AreaKindText, AreaKindFlightPlan}));
    ShowTool(ToolWindowId::Areas, "mnuFAreas");
    SaveScreen("demo-areas.png");

    // Import Objectives: all thirty, each as the icon of its type, into their own folder and onto the map.
    const QImage noObjectives = Map();
    App().RunCommand("mnuImportObjectives");
    ThroughFirstPage();
    ImportObjFrm* chooser = program->ObjectiveImport().Chooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser, HangMs()));
    ASSERT_EQ(chooser->ListView1->topLevelItemCount(), 30);
    for (int i = 0; i < chooser->ListView1->topLevelItemCount(); ++i) {
        chooser->ListView1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    SaveScreen("demo-objective-chooser.png");
    WhenShown([this] {
        ImportObjOptionsFrm* options = program->ObjectiveImport().Options();
        if (options == nullptr || !options->isVisible()) {
            return false;
        }
        options->OptImportType[static_cast<std::size_t>(ObjectiveDrawing::AutoIcon)]->click();
        SaveScreen("demo-objective-options.png");
        QTest::mouseClick(options->cmdImport, Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(chooser->cmdImport, Qt::LeftButton);
    ASSERT_EQ(areas.AreaFolders.Count(), 3u);
    EXPECT_EQ(areas.AreaFolders[3].Name, "Imported Objectives");
    std::size_t imported = 0;
    for (const AreaGroup& group : areas.AreaGroups) {
        imported += group.FolderIndex == 3 ? group.Areas.Count() : 0;
    }
    EXPECT_EQ(imported, 30u);
    EXPECT_GT(Changed(noObjectives, Map()), 300);
    SaveScreen("demo-objectives.png");

    // The frequencies window's "Load from Theater": the four airbases with their stations.
    ShowTool(ToolWindowId::Freq, "mnuFrequencies");
    FreqFrm& freq = Frequencies();
    RadioData& radio = program->Radio().Data;
    EXPECT_EQ(radio.FreqFolders.Count(), 3u);
    QTest::mouseClick(freq.cmdLoadAirports, Qt::LeftButton);
    ThroughFirstPage();
    ASSERT_EQ(radio.Airfields.Count(), 4u);
    const AirfieldRecord& harrow = radio.Airfields[1];
    EXPECT_EQ(harrow.Name, "Harrow");
    EXPECT_EQ(harrow.Tacan, "022");
    EXPECT_EQ(harrow.Uhf, "292300");
    EXPECT_EQ(harrow.Ils[0], "10990");
    EXPECT_EQ(harrow.IlsDes[0], "27");
    EXPECT_EQ(harrow.TeamIndex, 1);
    EXPECT_EQ(radio.TeamNames[2], "Red");
    EXPECT_NE(freq.Node(AirfieldTree, "A1"), nullptr);
    const QImage noAirfields = Map();
    for (AirfieldRecord& field : radio.Airfields) {
        field.Vis = true;
        field.TacanVis = true;
        field.IlsVis = {true, true, true, true};
    }
    EXPECT_GT(Changed(noAirfields, Map()), 300);
    SaveScreen("demo-airfields.png");

    // "Load BMS defaults": the program folder's default channels.
    fakes.prompter.QueueMessage(MsgResult::Yes);
    QTest::mouseClick(freq.cmdLoadBMS, Qt::LeftButton);
    EXPECT_EQ(radio.CustomUhf[1], "225000");
    EXPECT_EQ(radio.CustomVhf[20], "137000");
    SaveScreen("demo-bms-defaults.png");

    // "Load from Falcon": the pilot Viper's presets and the configuration's team frequencies.
    WhenShown([] {
        auto* dialog = Shown<ListCallsignsFrm>("ListCallsignsFrm");
        if (dialog == nullptr) {
            return false;
        }
        EXPECT_EQ(dialog->Combo1->count(), 2);
        dialog->Combo1->setCurrentIndex(dialog->Combo1->findText("Viper"));
        SaveScreen("demo-load-from-falcon.png");
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(freq.cmdLoadChannels, Qt::LeftButton);
    EXPECT_EQ(radio.CustomUhf[1], "250000");
    EXPECT_EQ(radio.CustomVhf[2], "120500");
    EXPECT_EQ(radio.CustomF1Freq, "251000");

    // "Save to Falcon": Viper's presets go into Eagle's pilot file, the team frequencies into the
    // configuration, which is kept first.
    const fs::path eagle = home.Path() / PilotFolder / "Eagle.ini";
    const fs::path config = home.Path() / PilotFolder / "falcon bms.cfg";
    radio.CustomF2Freq = "253000";
    fakes.prompter.QueueMessage(MsgResult::Yes);
    WhenShown([] {
        auto* dialog = Shown<ListCallsignsFrm>("ListCallsignsFrm");
        if (dialog == nullptr) {
            return false;
        }
        dialog->Combo1->setCurrentIndex(dialog->Combo1->findText("Eagle"));
        SaveScreen("demo-save-to-falcon.png");
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(freq.cmdSaveChannels, Qt::LeftButton);
    const std::string eagleText = ReadAll(eagle);
    EXPECT_NE(eagleText.find("UHF_1=250000\r\n"), std::string::npos) << eagleText;
    EXPECT_NE(ReadAll(config).find("set g_nF2TeamUiFreq 253000"), std::string::npos) << ReadAll(config);
    EXPECT_TRUE(fs::exists(home.Path() / PilotFolder / "falcon bms.cfg_backup"));

    // The voice client runs and is connected; a double-click on UHF channel 1 tunes its radio 1.
    EXPECT_EQ(freq.txtIVC_UHF->text(), "251.000");
    QTabBar* tabs = freq.TabStrip1;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(ChannelTree - 1).center());
    QTreeWidget* channels = freq.TreeView1[ChannelTree];
    QTreeWidgetItem* channel = freq.Node(ChannelTree, "FU1");
    ASSERT_NE(channel, nullptr);
    channels->expandItem(channel->parent());
    channels->scrollToItem(channel);
    QApplication::processEvents();
    QWindow* window = channels->window()->windowHandle();
    const QPoint at = channels->viewport()->mapToGlobal(channels->visualItemRect(channel).center());
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(at));
    EXPECT_EQ(VoiceLog(2), (std::vector<std::string>{"settext 5 250000", "click 7 Change FRQ"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return freq.txtIVC_UHF->text() == "250000"; }, HangMs()))
        << freq.txtIVC_UHF->text().toStdString();
    SaveScreen("demo-voice-client.png");

    // The tape: loaded from the playback window, its players and AI aircraft in the lists, then played.
    ShowTool(ToolWindowId::Rec, "mnuFRec");
    TapeDeck& deck = *program->Link().Deck();
    fakes.prompter.QueueFile(FileChoice{QString::fromStdString((home.Path() / "TAPES" / "Demo feed.tap").string()), 1});
    QTest::mouseClick(deck.Panel()->Command1, Qt::LeftButton);
    ASSERT_EQ(deck.Player().TapeFrameCount(), 60);
    const LinkData& live = program->Link().Data();
    ASSERT_EQ(live.Clients.Count(), 2u);
    EXPECT_EQ(live.Clients[1].Name, "Viper 1");
    EXPECT_EQ(live.AIPlots.Count(), 6u);
    const QImage firstFrame = Map();
    QTest::mouseClick(deck.Panel()->Command2, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deck.Player().CurrentFrame() >= 3; }, HangMs()))
        << deck.Player().CurrentFrame();
    EXPECT_GT(Changed(firstFrame, Map()), 20);
    SaveScreen("demo-tape.png");
    QTest::mouseClick(deck.Panel()->Command5, Qt::LeftButton);

    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

} // namespace
