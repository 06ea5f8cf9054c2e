// Under its own X server, the display program as main composes it: "Import Objectives" leads through the
// wizard's first page and the campaign dialog to the chooser, whose "Next >" shows the options window;
// "Import" puts the objectives on the map; a database file that does not load is told and keeps the
// first page open. Screenshots of both windows are saved for a look.
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "tests/display/ProgramFakes.h"
#include "tests/display/ProgramFolder.h"
#include "tests/objectives/ObjectiveFixture.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

// The whole screen once the windows have been framed and painted.
QImage Screen()
{
    return PaintedScreen();
}

// Pixels of a colour inside a rectangle of the screen.
int Count(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& is)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            n += is(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

bool Dark(QRgb p)
{
    return qGray(p) < 100;
}

QRect OnScreen(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// "Import Objectives" from the main window's menu, with the simulator's one theater chosen on the
// wizard's first page; nullptr when the page or the theater is missing.
ListTheatersfrm* OpenObjectivesPage(KestravProgram& program)
{
    program.App().RunCommand("mnuImportObjectives");
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ListTheatersfrm" && w->isVisible()) {
            auto* page = static_cast<ListTheatersfrm*>(w);
            if (page->Combo1->count() != 1) {
                return nullptr;
            }
            page->Combo1->setCurrentIndex(0);
            emit page->Combo1->activated(0);
            return page;
        }
    }
    return nullptr;
}

} // namespace

TEST(ObjectiveProgram, ImportObjectivesFromTheMainWindowToTheMap)
{
    ObjectiveFixture f;
    // The objectives inside the 64 km theater of the program folder, round its centre.
    f.scenario[0].Field5 = 20;
    f.scenario[0].Field6 = 40;
    f.scenario[1].Field5 = 44;
    f.scenario[1].Field6 = 24;
    f.WriteCampaign();
    // The simulator is found through the Wine prefix that WINEPREFIX names.
    WriteProgramFolder(f.home, SampleProgramSettings(), "0");
    ProgramFakes fakes;
    ScriptedPrompter& prompter = fakes.prompter;
    KestravProgram program(fakes.Environment(f.home.Path()));
    ASSERT_EQ(program.Start(), 0);
    ASSERT_TRUE(Framed(*program.App().Main()));

    ListTheatersfrm* page = OpenObjectivesPage(program);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ImportMode, ImportModeObjectives);
    // A cancelled campaign dialog leaves the page as it was.
    const QPointer<ListTheatersfrm> pageLeft(page);
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    ASSERT_FALSE(pageLeft.isNull());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(program.ObjectiveImport().Chooser(), nullptr);
    prompter.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    EXPECT_TRUE(pageLeft.isNull() || !pageLeft->isVisible()) << "the page closes once the chooser is up";

    ImportObjFrm* chooser = program.ObjectiveImport().Chooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser, HangMs()));
    EXPECT_TRUE(program.App().WindowsHooked());
    // Two objectives checked: Kunsan and its SAM site.
    chooser->ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
    chooser->ListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QImage shot = Screen();
    shot.save("objective-chooser.png");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(chooser->frameGeometry())) << "the whole chooser is on the screen";
    // The list shows its rows with check boxes, the buttons their captions, none of them cut.
    EXPECT_GT(Count(shot, OnScreen(chooser->ListView1->viewport()), Dark), 300);
    for (QPushButton* button : {chooser->OptTypes[7], chooser->OptTeam[1], chooser->cmdImport}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
        EXPECT_GT(Count(shot, OnScreen(button), Dark), 10);
    }
    EXPECT_EQ(chooser->lblObjectivesSelected->text(), "Objectives Selected: 2");

    // "< Back" from the options brings the chooser back where its frame stood, every time.
    ASSERT_TRUE(Framed(*chooser));
    const QPoint chooserPlace = chooser->frameGeometry().topLeft();
    for (int again = 1; again <= 3; ++again) {
        SCOPED_TRACE(again);
        QTimer::singleShot(0, [&] {
            ImportObjOptionsFrm* options = program.ObjectiveImport().Options();
            ASSERT_NE(options, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(options, HangMs()));
            options->CmdBackClick();
        });
        QTest::mouseClick(chooser->cmdImport, Qt::LeftButton);
        ASSERT_TRUE(Framed(*chooser));
        // A window manager frames and places the window shown again in its own time.
        (void)QTest::qWaitFor([&] { return chooser->frameGeometry().topLeft() == chooserPlace; }, HangMs());
        EXPECT_EQ(chooser->frameGeometry().topLeft(), chooserPlace);
    }

    bool shown = false;
    QTimer::singleShot(0, [&] {
        ImportObjOptionsFrm* options = program.ObjectiveImport().Options();
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(options, HangMs()));
        shown = true;
        EXPECT_TRUE(options->isModal());
        EXPECT_FALSE(chooser->isVisible());
        options->OptImportType[0]->click();
        options->Option3[4]->click(); // the airfield symbol
        const QImage optionsShot = Screen();
        optionsShot.save("objective-options.png");
        EXPECT_TRUE(screen.contains(options->frameGeometry()));
        // Every icon button shows its symbol; the four icons without one have no button to show.
        for (int n = 1; n <= 31; ++n) {
            SCOPED_TRACE(n);
            EXPECT_GT(Count(optionsShot, OnScreen(options->Option3[static_cast<std::size_t>(n)]), Dark), 2);
        }
        for (int n = 32; n <= 35; ++n) {
            EXPECT_FALSE(options->Option3[static_cast<std::size_t>(n)]->isVisible()) << n;
        }
        prompter.QueueColor(0xFF00FF);
        QTest::mouseClick(options->cmdCol, Qt::LeftButton);
        QTest::mouseClick(options->cmdImport, Qt::LeftButton);
    });
    QTest::mouseClick(chooser->cmdImport, Qt::LeftButton);
    ASSERT_TRUE(shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(program.ObjectiveImport().Chooser(), nullptr);
    EXPECT_EQ(program.ObjectiveImport().Options(), nullptr);
    EXPECT_TRUE(program.App().WindowsHooked());

    const AreaModel& areas = program.Areas();
    ASSERT_EQ(areas.AreaFolders.Count(), 1u);
    EXPECT_EQ(areas.AreaFolders[1].Name, "Imported Objectives");
    ASSERT_EQ(areas.AreaGroups.Count(), 2u);
    EXPECT_EQ(areas.AreaGroups[1].Areas[1].IconIndex, 4);
    // The map shows both icons in the chosen colour (magenta) near their places.
    QWidget* map = program.Map().Widget();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.Map().RedrawPending(); }, HangMs()));
    const QImage drawn = map->grab().toImage();
    drawn.save("objective-map.png");
    const QPoint mid(drawn.width() / 2, drawn.height() / 2);
    auto magenta = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200; };
    // Kunsan at (20.5, 40.5) km and the SAM site at (44.5, 24.5) km, the centre at (32, 32) km, 1 px per km.
    EXPECT_GT(Count(drawn, QRect(mid + QPoint(-11 - 12, -8 - 12), QSize(24, 24)), magenta), 10);
    EXPECT_GT(Count(drawn, QRect(mid + QPoint(12 - 12, 8 - 12), QSize(24, 24)), magenta), 10);
    program.App().Exit();
}

TEST(ObjectiveProgram, ADatabaseFileThatDoesNotLoadKeepsThePageOpenWithoutAChooser)
{
    ObjectiveFixture f;
    f.WriteObjectFile("Falcon4.OCD", ObjectiveClassFile({}));
    WriteProgramFolder(f.home, SampleProgramSettings(), "0");
    ProgramFakes fakes;
    ScriptedPrompter& prompter = fakes.prompter;
    KestravProgram program(fakes.Environment(f.home.Path()));
    ASSERT_EQ(program.Start(), 0);

    ListTheatersfrm* page = OpenObjectivesPage(program);
    ASSERT_NE(page, nullptr);
    const QPointer<ListTheatersfrm> pageLeft(page);
    prompter.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The user is told which file did not load and stays on the page, with no empty chooser.
    std::vector<std::pair<QString, QString>> boxes;
    for (const PromptRecord& call : prompter.Calls()) {
        if (call.Kind == PromptKind::Message) {
            boxes.emplace_back(call.Title, call.Text);
        }
    }
    EXPECT_EQ(boxes, (std::vector<std::pair<QString, QString>>{{"Error", "Could not load OCD file."}}));
    ASSERT_FALSE(pageLeft.isNull());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(program.ObjectiveImport().Chooser(), nullptr);
    EXPECT_TRUE(program.App().WindowsHooked());

    // Once the file is good again, the same page goes on to the chooser.
    f.WriteDatabase();
    prompter.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    ImportObjFrm* chooser = program.ObjectiveImport().Chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_GT(chooser->ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(pageLeft.isNull() || !pageLeft->isVisible());
    program.App().Exit();
}
