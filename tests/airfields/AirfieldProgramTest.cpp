// Under its own X server, the display program as main composes it: the import wizard opened in its
// airfields mode (as the frequencies window's "Load from Theater" opens it) leads through the first page
// and the campaign dialog to the theater's new airfields; once shown, Kunsan's runway ends appear on the
// map round its place. Screenshots of the page and the map are saved for a look.
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "display/theaters/ui/TheaterTools.h"
#include "tests/airfields/AirfieldFixture.h"
#include "tests/display/ProgramFakes.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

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
    WriteProgramFolder(f.home, SampleProgramSettings(), "0");
    ProgramFakes fakes;
    ScriptedPrompter& prompter = fakes.prompter;
    KestravProgram program(fakes.Environment(f.home.Path()));
    ASSERT_EQ(program.Start(), 0);
    QTest::qWait(200);
    const std::size_t before = program.Radio().Data.Airfields.Count();

    ASSERT_NE(program.App().Theaters(), nullptr);
    program.App().Theaters()->ShowImportWizard(ImportModeAirfields);
    ListTheatersfrm* page = ShownPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page, HangMs));
    EXPECT_EQ(page->ImportMode, ImportModeAirfields);
    EXPECT_EQ(page->windowTitle(), "Select Theater");
    ASSERT_EQ(page->Combo1->count(), 1);
    page->Combo1->setCurrentIndex(0);
    emit page->Combo1->activated(0);
    EXPECT_TRUE(page->cmdNext->isEnabled());
    QTest::qWait(300);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs));
    const QImage hidden = map->grab().toImage();
    AirfieldRecord& kunsan = data.Airfields[1];
    kunsan.Vis = true;
    kunsan.TacanVis = true;
    kunsan.IlsVis = {true, true, true, true};
    program.Map().DrawMap(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs));
    const QImage shown = map->grab().toImage();
    shown.save("airfield-map.png");
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save("airfield-screen.png");
    const QPoint mid(shown.width() / 2, shown.height() / 2);
    // Kunsan at (20.5, 40.5) km, the map's centre at (32, 32) km, 1 pixel per km.
    const QPoint kunsanAt = mid + QPoint(-12, -9);
    EXPECT_GT(Changed(hidden, shown, QRect(kunsanAt - QPoint(30, 30), QSize(60, 60))), 50);
    // Nothing changes round the airstrip, which stays hidden.
    EXPECT_EQ(Changed(hidden, shown, QRect(mid + QPoint(12 - 4, 8 - 4), QSize(8, 8))), 0);
    program.App().Exit();
}
