// The theaters subsystem inside the display program, wired as the program wires it: the menus and the
// bullseye window after start-up, the map centred on the theater's picture, the pointer's read-out and
// clicks, the theater menu's switch, the import wizard over the simulator's Wine prefix, the tool
// windows' hide and restore around a change of the active program, and the frequencies that follow the
// theater with the airfields they put on the map.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "common/AtomicFile.h"
#include "display/link/ui/TapeDeck.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "display/theaters/ui/TheaterTools.h"
#include "tests/display/InProcessKestrav.h"
#include "tests/display/ProgramFakes.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/TapeWriter.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/RadioFixtures.h"
#include "tools/simwriters/WinePrefix.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr double T = 15; // twips per pixel

// Korea (current, bullseye Alpha at 32, 30 km) and a larger Balkans with its own bullseye.
DisplaySettings WiringSettings()
{
    DisplaySettings d = SampleProgramSettings();
    TheaterRecord& balkans = d.Settings.Maps[2];
    balkans.Size = 128;
    balkans.Bullseyes.Clear();
    balkans.Bullseyes.Add({"Bravo", 100, 20});
    return d;
}

// The program as display/main.cpp puts it together.
struct WiredProgram {
    TempHome home;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    ShellMap map;
    std::unique_ptr<KestravApp> app;

    explicit WiredProgram(const DisplaySettings& settings = WiringSettings())
    {
        WriteProgramFolder(home, settings, "0");
    }
    ~WiredProgram()
    {
        if (app != nullptr && !app->Finished()) {
            app->Exit();
        }
    }

    KestravApp& Start()
    {
        KestravServices services;
        services.Map = &map;
        services.View = &map;
        services.ReloadMiniMap = [this] {
            if (MiniMapFrm* miniMap = map.MiniMap()) {
                miniMap->ReloadMiniMap();
            }
        };
        app = std::make_unique<KestravApp>(KestravEnvironment{home.Path(), prompter, launcher, urls, clock, false},
                                           services);
        map.Bind(app->Context());
        map.SetTheaters(app->Theaters());
        EXPECT_EQ(app->Start(), 0);
        QApplication::processEvents();
        return *app;
    }

    TheaterTools& Theaters() { return *app->Theaters(); }
};

QStringList Texts(const QList<QAction*>& items)
{
    QStringList texts;
    for (const QAction* a : items) {
        texts.append(a->text() + (a->isChecked() ? " *" : ""));
    }
    return texts;
}

} // namespace

TEST(TheaterWiring, StartUpFillsMenusBullseyeWindowAndMap)
{
    WiredProgram p;
    KestravApp& app = p.Start();
    EXPECT_TRUE(p.prompter.Calls().empty());
    EXPECT_EQ(Texts(app.Main()->MenuArrayItems(MenuArray::Theatername)), (QStringList{"Korea KTO *", "The Balkans"}));
    EXPECT_EQ(Texts(app.Main()->MenuArrayItems(MenuArray::BullseyesName)), QStringList{"Alpha *"});
    ASSERT_NE(p.Theaters().Bulls(), nullptr);
    EXPECT_EQ(p.Theaters().Bulls()->Label5->text(), "Alpha");
    EXPECT_EQ(&p.Theaters().Bulls()->Window(), app.Tool(ToolWindowId::Bull));

    // The view is on the theater's centre at zoom 1, so the 64 km picture fills the middle 64 pixels.
    EXPECT_DOUBLE_EQ(p.map.View().ViewCenterX, 32 * T);
    EXPECT_DOUBLE_EQ(p.map.View().ViewCenterY, 32 * T);
    ASSERT_NE(p.map.Widget(), nullptr);
    const QImage shown = p.map.Widget()->grab().toImage();
    const QPoint mid(shown.width() / 2, shown.height() / 2);
    EXPECT_EQ(shown.pixelColor(mid + QPoint(20, 20)), QColor(40, 90, 160));
    EXPECT_EQ(shown.pixelColor(mid - QPoint(40, 0)), QColor(0xE0, 0xE0, 0xE0));

    // The pointer 10 km east of the bullseye (which lies 2 km south of the centre).
    const double w = p.map.Surface().Width(); // twips
    const double h = p.map.Surface().Height();
    ASSERT_NE(p.map.Input(), nullptr);
    p.map.Input()->MouseMove(0, w / 2 + 10 * T, h / 2 + 2 * T);
    EXPECT_EQ(p.Theaters().Bulls()->Label4->text(), QString("090") + QChar(0x00B0));
    // The bullseye window shows the range in the user's own number format.
    EXPECT_EQ(p.Theaters().Bulls()->Label3->text(), QString("5") + QLocale().decimalPoint() + "40 NM");

    // A left click goes to the bullseye details dialog while it takes map input, and only then.
    p.map.Input()->MouseDown(MouseLeft);
    EXPECT_TRUE(p.Theaters().BullseyeDetails().Text2->text().isEmpty());
    app.RunCommand("mnuSetNewBulls");
    ASSERT_TRUE(p.Theaters().BullsInputMode());
    p.map.Input()->MouseMove(0, w / 2 - 4 * T, h / 2 + 6 * T);
    p.map.Input()->MouseDown(MouseLeft);
    EXPECT_EQ(p.Theaters().BullseyeDetails().Text2->text(), "28.00");
    EXPECT_EQ(p.Theaters().BullseyeDetails().Text3->text(), "26.00");
    p.Theaters().BullseyeDetailsCancel();
}

TEST(TheaterWiring, TheaterMenuSavesFirstAndSwitchesOnlyWhenSaved)
{
    struct Case {
        const char* what;
        bool failWrites;
        int map;
        const char* bullseye;
        int miniMapWidth; // pixels: the theater's size / the scale 4, in twips, plus 180 twips
    };
    const Case cases[] = {
        {"saved", false, 2, "Bravo", (128 / 4 * 15 + 180) / 15},
        {"not saved", true, 1, "Alpha", (64 / 4 * 15 + 180) / 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WiredProgram p;
        KestravApp& app = p.Start();
        {
            FailingFileWriter failing;
            std::unique_ptr<FileWriterOverride> useIt;
            if (c.failWrites) {
                useIt = std::make_unique<FileWriterOverride>(failing);
            }
            app.Main()->MenuArrayItems(MenuArray::Theatername)[1]->trigger();
        }
        EXPECT_EQ(app.Values().Settings.CurrentMap, c.map);
        EXPECT_EQ(p.Theaters().Bulls()->Label5->text(), c.bullseye);
        EXPECT_EQ(app.Main()->MenuArrayItems(MenuArray::Theatername)[c.map - 1]->isChecked(), true);
        EXPECT_EQ(app.Main()->MenuArrayItems(MenuArray::BullseyesName)[0]->text(), c.bullseye);
        EXPECT_DOUBLE_EQ(p.map.View().Size, c.map == 2 ? 128 : 64);
        // The minimap's picture follows the theater; its window is never narrower than its title needs.
        ToolWindow& miniMap = *app.Tool(ToolWindowId::MiniMap);
        EXPECT_EQ(miniMap.findChild<QWidget*>("Picture1")->width(), (c.map == 2 ? 128 : 64) / 4);
        EXPECT_EQ(miniMap.width(), std::max(c.miniMapWidth, miniMap.MinimumTitleWidth()));
        EXPECT_EQ(p.prompter.Calls().size(), c.failWrites ? 1u : 0u);
    }
}

TEST(TheaterWiring, TheTheaterStaysWhileATapeIsOpenOrAnAreaIsEditedAndTheUserIsToldWhy)
{
    TempHome home;
    WriteProgramFolder(home, WiringSettings(), "0");
    // A tape whose bullseye (10, 12 km) is neither theater's; its AI plot is placed from it.
    TapeWriterFrame frame{TapeDate(2026, 12, 13, 10, 0, 0), {{"MIG29", 90, 10}}, {}};
    const std::filesystem::path tape =
        home.WriteFile("TAPES/korea.tap", TapeWriter::Tape({frame, frame}, 0, frame.Time, 10, 12));
    InProcessKestrav k(home.Path());
    ASSERT_EQ(k.Program.Start(), 0);
    KestravApp& app = k.Program.App();
    TheaterTools& theaters = *app.Theaters();
    TapeDeck& deck = *k.Program.Link().Deck();
    const MapViewport& view = k.Program.Map().View();
    k.Prompter.QueueFile(FileChoice{QString::fromStdString(tape.string()), 1});
    deck.Panel()->Command1->click();
    ASSERT_EQ(deck.Player().CurrentFrame(), 1);
    const QPointF tapeBullseye(view.BullsX, view.BullsY);
    const LinkData& link = k.Program.Link().Data();
    ASSERT_EQ(link.AIPlots.Count(), 1u);
    const QPointF plot(link.AIPlots[1].MapX, link.AIPlots[1].MapY);
    QList<QAction*> menu = app.Main()->MenuArrayItems(MenuArray::Theatername);

    // The theater menu, the theater list's double-click and the theater details' OK (which reloads the
    // theater) are refused while the tape is open: the bullseye and the plots stay the tape's.
    const std::function<void()> switches[] = {
        [&] { menu[1]->trigger(); },
        [&] {
            theaters.Theaters().SelectedIndex = 2;
            theaters.TheaterListActivate();
        },
        [&] {
            theaters.Theaters().SelectedIndex = 1;
            theaters.TheaterListAdd(false);
            theaters.TheaterDetailsOk();
            theaters.TheaterDetailsCancel();
        },
    };
    for (std::size_t n = 0; n < std::size(switches); ++n) {
        SCOPED_TRACE("way " + std::to_string(n + 1));
        k.Prompter.ClearCalls();
        switches[n]();
        EXPECT_EQ(app.Values().Settings.CurrentMap, 1);
        EXPECT_EQ(QPointF(view.BullsX, view.BullsY), tapeBullseye);
        EXPECT_EQ(QPointF(link.AIPlots[1].MapX, link.AIPlots[1].MapY), plot);
        EXPECT_EQ(Texts(app.Main()->MenuArrayItems(MenuArray::Theatername)),
                  (QStringList{"Korea KTO *", "The Balkans"}));
        ASSERT_EQ(k.Prompter.Calls().size(), 1u);
        EXPECT_EQ(k.Prompter.Calls()[0].Title, "Theaters");
        EXPECT_NE(k.Prompter.Calls()[0].Text.indexOf("while a tape is open"), -1);
        menu = app.Main()->MenuArrayItems(MenuArray::Theatername);
    }
    // The next frame is still placed from the tape's bullseye.
    deck.Player().ShowRecPoint(2);
    EXPECT_EQ(QPointF(link.AIPlots[1].MapX, link.AIPlots[1].MapY), plot);

    // Closed, the tape gives the theater back: the switch goes through without a word.
    k.Prompter.ClearCalls();
    deck.Panel()->Command6->click();
    menu[1]->trigger();
    EXPECT_EQ(app.Values().Settings.CurrentMap, 2);
    EXPECT_TRUE(k.Prompter.Calls().empty());

    // With the group's areas open the theater menu is disabled; the theater list refuses and says why.
    AreaModel& areas = k.Program.Areas();
    k.Program.AreaWindows().OpenGroupWindow(areas.FindOrAddAreaGroup("Group", areas.FindOrAddAreaFolder("Test")));
    EXPECT_FALSE(app.Main()->Command("mnuTheaters")->isEnabled());
    theaters.Theaters().SelectedIndex = 1;
    theaters.TheaterListActivate();
    EXPECT_EQ(app.Values().Settings.CurrentMap, 2);
    ASSERT_EQ(k.Prompter.Calls().size(), 1u);
    EXPECT_NE(k.Prompter.Calls()[0].Text.indexOf("while an area is edited"), -1);
    k.Program.AreaWindows().ExitGroupWindow();
    app.Exit();
}

TEST(TheaterWiring, FrequenciesFollowTheTheaterAndTheMapDrawsTheAirfields)
{
    TempHome home;
    DisplaySettings settings = WiringSettings();
    settings.Settings.AirfTacanRangeCol = 0x00FF00; // pure green: red is the low byte
    WriteProgramFolder(home, settings, "0");
    // Korea: one airfield 8 km north of the centre with its TACAN range shown; the Balkans: two others
    // without.
    FrequenciesFixture korea = SampleWithOneTacan("32.00000", "40.00000", "10.00000");
    home.WriteFile("Theaters/Korea_Frequencies.dat", korea.Text());
    FrequenciesFixture balkans = SampleFrequencies();
    balkans.Airfields[0].Name = "Mostar";
    balkans.Airfields[0].TacanVis = "0";
    home.WriteFile("Theaters/Balkans_Frequencies.dat", balkans.Text());

    ProgramFakes fakes;
    ScriptedPrompter& prompter = fakes.prompter;
    KestravProgram program(fakes.Environment(home.Path()));
    ASSERT_EQ(program.Start(), 0);
    QApplication::processEvents();
    KestravApp& app = program.App();
    RadioData& radio = program.Radio().Data;
    EXPECT_EQ(program.Map().Data.Airfields, &radio.Airfields);
    ASSERT_EQ(radio.Airfields.Count(), 1u);
    auto green = [&program] {
        const QImage shown = program.Map().Widget()->grab().toImage();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                n += shown.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
            }
        }
        return n;
    };
    // A circle of 18.5 pixels around the TACAN.
    EXPECT_GT(green(), 60);

    // Switching theater saves Korea's data as they are in memory and loads the Balkans'.
    radio.Airfields[1].Vis = false;
    app.Main()->MenuArrayItems(MenuArray::Theatername)[1]->trigger();
    ASSERT_EQ(app.Values().Settings.CurrentMap, 2);
    korea.Airfields[0].Vis = "0";
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Frequencies.dat"), korea.Text());
    ASSERT_EQ(radio.Airfields.Count(), 2u);
    EXPECT_EQ(radio.Airfields[1].Name, "Mostar");
    EXPECT_EQ(green(), 0);

    // Closing saves the current theater's file.
    radio.CustomUhf[1] = "399975";
    app.Exit();
    ASSERT_TRUE(app.Finished());
    balkans.Uhf[0] = "399975";
    EXPECT_EQ(home.ReadFile("Theaters/Balkans_Frequencies.dat"), balkans.Text());
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST(TheaterWiring, ImportWizardReadsTheWinePrefix)
{
    WiredProgram p;
    FakeWinePrefix prefix(p.home.WinePrefix()); // WINEPREFIX names it
    FakeSimInstall sim(prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms);
    sim.WriteTheaterList({"Korea/korea.tdf", "Aegean/aegean.tdf"});
    sim.WriteTheaterDefinition("Korea/korea.tdf", {"NAME Korea"});
    sim.WriteTheaterDefinition("Aegean/aegean.tdf", {"NAME Aegean"});
    WineRegistryText system;
    sim.Register(system);
    prefix.WriteSystemReg(system);
    KestravApp& app = p.Start();
    for (const char* command : {"mnuImportNewTheater", "mnuImportObjectives"}) {
        SCOPED_TRACE(command);
        app.RunCommand(command);
        ListTheatersfrm* page = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "ListTheatersfrm" && w->isVisible()) {
                page = static_cast<ListTheatersfrm*>(w);
            }
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ImportMode, std::string(command) == "mnuImportNewTheater" ? 0 : 1);
        ASSERT_EQ(page->Combo1->count(), 2);
        EXPECT_EQ(page->Combo1->itemText(1), "Aegean");
        EXPECT_EQ(app.Installs().BmsInstall.Kind, SimKindBms);
    }
    EXPECT_EQ(p.home.ReadFile("wine/system.reg"), system.Text()); // only read
}

TEST(TheaterWiring, HiddenToolWindowsStayHiddenAcrossHideAndRestore)
{
    // Freq is saved hidden and shown for a moment during start-up; Clients is cleared by its toggle while
    // the tool windows are away.
    struct Case {
        const char* what;
        bool deactivateDuringStart;
        bool clearClientsWhileAway;
    };
    const Case cases[] = {
        {"program left during start-up", true, false},
        {"toggle cleared while away", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WiredProgram p;
        if (c.deactivateDuringStart) {
            // Runs in the start-up's one round of pending events, while the frequencies window is shown, after
            // the program has become active.
            QTimer::singleShot(0, [&p] {
                QApplication::processEvents();
                p.app->ActivationChanged(false);
            });
        }
        KestravApp& app = p.Start();
        app.ActivationChanged(false);
        EXPECT_FALSE(app.Tool(ToolWindowId::Bull)->isVisible());
        if (c.clearClientsWhileAway) {
            app.Main()->SetToggle(ToolWindowId::Clients, false);
        }
        app.ActivationChanged(true);
        for (ToolWindowId id : {ToolWindowId::Bull, ToolWindowId::Freq, ToolWindowId::Clients, ToolWindowId::Cursor,
                                ToolWindowId::View, ToolWindowId::Areas, ToolWindowId::Rec, ToolWindowId::MiniMap}) {
            SCOPED_TRACE(app.Tool(id)->objectName().toStdString());
            EXPECT_EQ(app.Tool(id)->isVisible(), !app.Values().Settings.State(id).Hidden);
        }
        EXPECT_EQ(app.Tool(ToolWindowId::Clients)->isVisible(), !c.clearClientsWhileAway);
        EXPECT_FALSE(app.Tool(ToolWindowId::Freq)->isVisible());
    }
}

// A file that the folder holds under two names (in different letter case) is told once per run: the
// current theater's at the start, another theater's when it is first loaded, and none again however often
// the theaters are switched, saved and loaded.
TEST(TheaterWiring, TwoNamesForOneFileAreToldOncePerRun)
{
    TempHome home;
    WriteProgramFolder(home, WiringSettings(), "0");
    home.WriteFile("Theaters/Korea_Areas.dat", SampleAreasFile());
    home.WriteFile("Theaters/KOREA_AREAS.DAT", SampleAreasFile());
    home.WriteFile("Theaters/Balkans_Frequencies.dat", SampleFrequencies().Text());
    home.WriteFile("Theaters/balkans_frequencies.dat", SampleFrequencies().Text());

    ProgramFakes fakes;
    const std::vector<PromptRecord>& calls = fakes.prompter.Calls();
    KestravProgram program(fakes.Environment(home.Path()));
    ASSERT_EQ(program.Start(), 0);
    QApplication::processEvents();
    KestravApp& app = program.App();
    auto names = [&home](const QString& text, const char* name) {
        return text.contains("\"" + QString::fromStdString((home.Path() / "Theaters" / name).string()) + "\"");
    };
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(names(calls[0].Text, "Korea_Areas.dat")) << calls[0].Text.toStdString();
    EXPECT_TRUE(names(calls[0].Text, "KOREA_AREAS.DAT")) << calls[0].Text.toStdString();
    EXPECT_FALSE(calls[0].Text.contains("alkans")) << calls[0].Text.toStdString();

    // The menu is filled again at every switch.
    auto pick = [&app](int index) { app.Main()->MenuArrayItems(MenuArray::Theatername)[index]->trigger(); };
    pick(1);
    ASSERT_EQ(app.Values().Settings.CurrentMap, 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(names(calls[1].Text, "Balkans_Frequencies.dat")) << calls[1].Text.toStdString();
    EXPECT_TRUE(names(calls[1].Text, "balkans_frequencies.dat")) << calls[1].Text.toStdString();
    EXPECT_FALSE(calls[1].Text.contains("orea")) << calls[1].Text.toStdString();

    for (const int index : {0, 1, 0}) {
        pick(index);
    }
    app.Theaters()->ReloadTheater();
    ASSERT_EQ(app.Values().Settings.CurrentMap, 1);
    app.Exit();
    EXPECT_EQ(calls.size(), 2u);
}
