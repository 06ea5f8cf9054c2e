// Under its own X server, the display program as main composes it: the import wizard opened in its
// airfields mode (as the frequencies window's "Load from Theater" opens it) leads through the first page
// and the campaign dialog to the theater's new airfields; once shown, Kunsan's runway ends appear on the
// map round its place, a station that is no airbase is listed but drawn nowhere, and the frequencies file
// the program writes at its end gives back what the import put in memory. A failed import changes
// nothing: neither the airfields, nor their check marks, nor the map, nor the file. Screenshots of the
// page and the map are saved for a look.
#include "display/radio/FrequenciesFile.h"
#include "display/radio/ui/FreqFrm.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "display/theaters/ui/TheaterTools.h"
#include "tests/airfields/AirfieldFixture.h"
#include "tests/display/ProgramFakes.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/RadioFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <map>

namespace {

ListTheatersfrm* ShownPage()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ListTheatersfrm" && w->isVisible()) {
            return static_cast<ListTheatersfrm*>(w);
        }
    }
    return nullptr;
}

// Pixels that differ between two pictures inside a rectangle.
int Changed(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    const QRect r = rect.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

FreqFrm* FrequenciesWindow(KestravProgram& program)
{
    ToolWindow* frame = program.App().Tool(ToolWindowId::Freq);
    return frame != nullptr ? frame->findChild<FreqFrm*>() : nullptr;
}

std::array<QCheckBox*, 6> SelectAllChecks(const FreqFrm& window)
{
    return {window.chkSelectAllAirf, window.chkSelectAllTACANs, window.chkSelectAllILS1,
            window.chkSelectAllILS2, window.chkSelectAllILS3,   window.chkSelectAllILS4};
}

// What the airfield panel shows: the check mark of every node of the tree by its key, then the six
// select-all boxes.
std::map<std::string, bool> Marks(const FreqFrm& window)
{
    std::map<std::string, bool> marks;
    for (QTreeWidgetItemIterator it(window.TreeView1[AirfieldTree]); *it != nullptr; ++it) {
        marks[FreqFrm::KeyOf(*it)] = (*it)->checkState(0) == Qt::Checked;
    }
    for (QCheckBox* box : SelectAllChecks(window)) {
        marks[box->objectName().toStdString()] = box->isChecked();
    }
    return marks;
}

// The sample settings with the frequencies window open, every airfield symbol on and the TACAN labels
// above and to the right of their stations.
DisplaySettings AirfieldSettings()
{
    DisplaySettings d = SampleProgramSettings();
    SettingsRecord& s = d.Settings;
    s.FreqFormState = {600, 600, false, false, 255};
    s.DrawTacanRangeVisible = true;
    s.DrawTacanIconVisible = true;
    s.DrawTacanLabels = true;
    s.TacanLabelPosition = 1;
    s.AirfShowAllIls = true;
    s.DrawIlsLabels = true;
    return d;
}

// Opens the wizard in its airfields mode with the simulator's one theater chosen.
ListTheatersfrm* OpenAirfieldsPage(KestravProgram& program)
{
    program.App().Theaters()->ShowImportWizard(ImportModeAirfields);
    ListTheatersfrm* page = ShownPage();
    if (page == nullptr || page->Combo1->count() != 1) {
        return nullptr;
    }
    page->Combo1->setCurrentIndex(0);
    emit page->Combo1->activated(0);
    return page;
}

} // namespace

TEST(AirfieldProgram, ImportAirfieldsThroughTheWizardOntoTheMap)
{
    AirfieldFixture f;
    // Kunsan and the airstrip inside the 64 km theater of the program folder.
    f.scenario[0].Field5 = 20;
    f.scenario[0].Field6 = 40;
    f.scenario.back().Field5 = 44;
    f.scenario.back().Field6 = 24;
    f.WriteCampaign();
    WriteProgramFolder(f.home, AirfieldSettings(), "0");
    ProgramFakes fakes;
    ScriptedPrompter& prompter = fakes.prompter;
    KestravProgram program(fakes.Environment(f.home.Path()));
    ASSERT_EQ(program.Start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
    const std::size_t before = program.Radio().Data.Airfields.Count();

    ASSERT_NE(program.App().Theaters(), nullptr);
    program.App().Theaters()->ShowImportWizard(ImportModeAirfields);
    ListTheatersfrm* page = ShownPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page, HangMs()));
    EXPECT_EQ(page->ImportMode, ImportModeAirfields);
    EXPECT_EQ(page->windowTitle(), "Select Theater");
    ASSERT_EQ(page->Combo1->count(), 1);
    page->Combo1->setCurrentIndex(0);
    emit page->Combo1->activated(0);
    EXPECT_TRUE(page->cmdNext->isEnabled());
    ASSERT_TRUE(Framed(*page));
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save("airfield-wizard-page.png");
    EXPECT_GE(page->cmdNext->width(), page->cmdNext->fontMetrics().horizontalAdvance(page->cmdNext->text()));

    // A cancelled dialog keeps the page and changes nothing.
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ShownPage(), page);
    EXPECT_EQ(program.Radio().Data.Airfields.Count(), before);

    prompter.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ShownPage(), nullptr);
    EXPECT_TRUE(program.App().WindowsHooked());

    RadioData& data = program.Radio().Data;
    ASSERT_EQ(data.Airfields.Count(), 3u);
    EXPECT_EQ(data.Airfields[1].Name, "Kunsan");
    EXPECT_EQ(data.Airfields[1].IlsDes, (std::array<std::string, 4>{"27R", "09L", "27L", "09R"}));
    EXPECT_EQ(data.Airfields[3].Name, "Osan");
    EXPECT_EQ(data.TeamNames[1], "Blue");

    // The new airfields start hidden; shown, Kunsan's TACAN and its four ends are drawn round its place.
    QWidget* map = program.Map().Widget();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
    const QImage hidden = map->grab().toImage();
    AirfieldRecord& kunsan = data.Airfields[1];
    kunsan.Vis = true;
    kunsan.TacanVis = true;
    kunsan.IlsVis = {true, true, true, true};
    program.Map().DrawMap(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
    const QImage shown = map->grab().toImage();
    shown.save("airfield-map.png");
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save("airfield-screen.png");
    const QPoint mid(shown.width() / 2, shown.height() / 2);
    // Kunsan at (20.5, 40.5) km, the map's centre at (32, 32) km, 1 pixel per km.
    const QPoint kunsanAt = mid + QPoint(-12, -9);
    EXPECT_GT(Changed(hidden, shown, QRect(kunsanAt - QPoint(30, 30), QSize(60, 60))), 50);
    // Nothing changes round the airstrip, which stays hidden.
    EXPECT_EQ(Changed(hidden, shown, QRect(mid + QPoint(12 - 4, 8 - 4), QSize(8, 8))), 0);

    // Every airfield ticked through the six boxes: the station that is no airbase is listed, but nothing
    // is drawn at the theater's origin, its south-west corner, where it has no place.
    FreqFrm* window = FrequenciesWindow(program);
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->TabStrip1, Qt::LeftButton, {}, window->TabStrip1->tabRect(1).center());
    QTreeWidgetItem* stray = window->Node(AirfieldTree, "A2");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->text(0), "**Not an Airbase!");
    for (QCheckBox* box : SelectAllChecks(*window)) {
        box->setChecked(false);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_TRUE(data.Airfields[2].Vis);
    EXPECT_TRUE(data.Airfields[2].TacanVis);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
    const QImage all = map->grab().toImage();
    all.save("airfield-map-all.png");
    EXPECT_GT(Changed(hidden, all, QRect(mid + QPoint(12 - 30, 8 - 30), QSize(60, 60))), 20) << "the airstrip";
    const QPoint origin = mid + QPoint(-32, 32);
    EXPECT_EQ(Changed(hidden, all, QRect(origin - QPoint(12, 12), QSize(24, 24))), 0);

    // The file written at the end gives back the airfields as they are in memory: the course headings
    // of the import (Kunsan's due west, the airstrip's due north) are not kept more exactly in memory
    // than the file keeps them, so that their labels stay on their side after a restart.
    EXPECT_EQ(data.Airfields[1].IlsDrawHeading[1], 180);
    EXPECT_EQ(data.Airfields[3].IlsDrawHeading[1], 90);
    program.App().Exit();
    ASSERT_TRUE(program.App().Finished());
    const RadioData saved = ParseFrequenciesFile(f.home.ReadFile("Theaters/Korea_Frequencies.dat"));
    ASSERT_EQ(saved.Airfields.Count(), 3u);
    EXPECT_EQ(saved.Airfields, data.Airfields);
    EXPECT_EQ(saved.TeamNames, data.TeamNames);
}

TEST(AirfieldProgram, AFailedImportChangesNothingTheMarksTheMapAndTheFileIncluded)
{
    AirfieldFixture f;
    f.scenario[0].Field5 = 20;
    f.scenario[0].Field6 = 40;
    f.WriteCampaign();
    WriteProgramFolder(f.home, AirfieldSettings(), "0");
    // The theater's airfields, all shown with their TACANs, so that the select-all boxes are ticked.
    FrequenciesFixture file = SampleFrequencies();
    file.Airfields[1].TacanVis = "1";
    file.Airfields[0].TacanX = "30.00000";
    file.Airfields[0].TacanY = "30.00000";
    file.Airfields[1].TacanX = "40.00000";
    file.Airfields[1].TacanY = "20.00000";
    f.home.WriteFile("Theaters/Korea_Frequencies.dat", file.Text());
    ProgramFakes fakes;
    ScriptedPrompter& prompter = fakes.prompter;
    KestravProgram program(fakes.Environment(f.home.Path()));
    ASSERT_EQ(program.Start(), 0);
    FreqFrm* window = FrequenciesWindow(program);
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->TabStrip1, Qt::LeftButton, {}, window->TabStrip1->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
    const RadioData before = program.Radio().Data;
    const std::map<std::string, bool> marks = Marks(*window);
    EXPECT_TRUE(window->chkSelectAllAirf->isChecked());
    EXPECT_TRUE(window->chkSelectAllTACANs->isChecked());
    EXPECT_TRUE(window->chkSelectAllILS1->isChecked());
    QWidget* map = program.Map().Widget();
    ASSERT_NE(map, nullptr);
    const QImage drawn = map->grab().toImage();

    ListTheatersfrm* page = OpenAirfieldsPage(program);
    ASSERT_NE(page, nullptr);
    const QString programName = QCoreApplication::applicationName();
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::function<void()> repair;
        QString text;
        QString title;
    };
    const Case cases[] = {
        {"a bad station line", [&f] { f.WriteStations("12 7 X\n14 1 X 0 far\n"); },
         [&f] { f.WriteStations(AirfieldFixture::StationsText()); },
         "An error occured: Error #13. Type mismatch: \"far\" is not a number on line 2 of stations+ils.dat",
         programName},
        {"no point data", [&f] { f.RemoveObjectFile("falcon4.pd"); }, [&f] { f.WritePointFiles(); },
         "Could not load PD file.", "Error"},
        {"no theater strings", [&f] { std::filesystem::remove(f.CampaignFile().parent_path() / "KOREA.IDX"); },
         [&f] { f.WriteStrings(); }, "Could not load Theater strings.", "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        prompter.ClearCalls();
        prompter.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
        QTest::mouseClick(page->cmdNext, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(ShownPage(), page) << "the page stays open for another choice";
        std::vector<std::pair<QString, QString>> boxes;
        for (const PromptRecord& call : prompter.Calls()) {
            if (call.Kind == PromptKind::Message) {
                boxes.emplace_back(call.Title, call.Text);
            }
        }
        EXPECT_EQ(boxes, (std::vector<std::pair<QString, QString>>{{c.title, c.text}}));
        EXPECT_EQ(program.Radio().Data, before);
        EXPECT_EQ(Marks(*window), marks);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
        EXPECT_EQ(Changed(drawn, map->grab().toImage(), map->rect()), 0) << "the map keeps the airfields";
        EXPECT_TRUE(program.App().WindowsHooked());
        c.repair();
    }
    page->close();

    // What is saved at the end is the file as it was, visibility flags included.
    program.App().Exit();
    ASSERT_TRUE(program.App().Finished());
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea_Frequencies.dat"), file.Text());
    EXPECT_EQ(program.Radio().Data, before);
}
