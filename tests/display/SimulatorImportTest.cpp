// Under its own X server: the display program as main puts it together, with WINEPREFIX naming a Wine
// prefix made by the test (the simulator's key in "system.reg", its folder on drive C through
// "dosdevices"). Tools > Falcon Tools > Import New Theater lists the simulator's theater, the next page
// shows its size, and the import through the wizard adds the theater to the program.
#include "display/base/PictureLoader.h"
#include "display/base/SettingsFiles.h"
#include "display/base/TheaterFiles.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "tests/display/InProcessKestrav.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/WinePrefix.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

constexpr std::int32_t Posts = 64;

// The simulator in the test's prefix (the folder WINEPREFIX names): BMS at "C:\Falcon BMS 4.32" with one
// theater, "Aegean", of 64 x 64 posts.
void WriteSimulator(const TempHome& home)
{
    FakeWinePrefix prefix(home.WinePrefix());
    FakeSimInstall bms(prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms);
    bms.WriteTheaterList({"# the theaters", "Aegean/aegean.tdf"});
    bms.WriteTheaterDefinition("Aegean/aegean.tdf",
                               {"name Aegean", "terraindir Terrdata\\Aegean", "campaigndir Campaign\\Aegean"});
    // The files are written in another letter case than the definition names them.
    TheaterTerrainSpec terrain;
    terrain.TerrainDir = "Terrdata\\aegean";
    terrain.CampaignDir = "campaign\\AEGEAN";
    terrain.Size = Posts;
    terrain.Lon0 = 22.5F;
    terrain.Lat0 = 35.0F;
    terrain.BullX = 30;
    terrain.BullY = 34;
    terrain.Post = [](int x, int y) {
        TerrainPostValue post;
        post.TextureCode = x < 20 ? 0 : 16;
        post.Elevation = static_cast<std::int16_t>(x < 20 ? 0 : (x - 20) * 40 + y * 10);
        return post;
    };
    bms.WriteTheaterTerrain(terrain);
    WineRegistryText system;
    bms.Register(system, "Aegean");
    prefix.WriteSystemReg(system);
}

template <typename T> T* VisibleWindow(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == objectName && w->isVisible()) {
            return static_cast<T*>(w);
        }
    }
    return nullptr;
}

// The screen once the window has been painted, saved for a look.
void SaveScreen(QWidget& window, const QString& file)
{
    ASSERT_TRUE(Framed(window));
    EXPECT_TRUE(PaintedScreen().save(file));
}

} // namespace

TEST(SimulatorImport, WizardListsTheTheaterOfTheWinePrefixAndImportsIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    TempHome home;
    WriteProgramFolder(home, SampleProgramSettings(), "0");
    WriteSimulator(home);

    InProcessKestrav run(home.Path());
    ScriptedPrompter& prompter = run.Prompter;
    ASSERT_EQ(run.Program.Start(), 0);
    KestravApp& app = run.Program.App();
    const std::size_t theatersBefore = app.Values().Settings.Maps.Count();

    // Tools > Falcon Tools > Import New Theater.
    QAction* command = app.Main()->Command("mnuImportNewTheater");
    ASSERT_NE(command, nullptr);
    command->trigger();
    auto* page = VisibleWindow<ListTheatersfrm>("ListTheatersfrm");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Combo1->count(), 1);
    EXPECT_EQ(page->Combo1->itemText(0), "Aegean");
    EXPECT_FALSE(page->cmdNext->isEnabled());
    page->Combo1->setCurrentIndex(0);
    emit page->Combo1->activated(0);
    ASSERT_TRUE(page->cmdNext->isEnabled());
    SaveScreen(*page, "kestrav-import-wizard.png");
    EXPECT_TRUE(prompter.Calls().empty());

    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    auto* theaterPage = VisibleWindow<ImportTheaterFrm>("ImportTheaterFrm");
    ASSERT_NE(theaterPage, nullptr);
    EXPECT_EQ(theaterPage->lblTheaterName->text(), "Theater name: Aegean");
    EXPECT_EQ(theaterPage->lblTheaterSize->text(), "Theater size: " + QString::number(Posts));
    SaveScreen(*theaterPage, "kestrav-import-theater-page.png");

    // The two-colour picture: nothing else to choose.
    theaterPage->TabStrip1->setCurrentIndex(1);
    QTest::mouseClick(theaterPage->cmdOK, Qt::LeftButton);
    for (const PromptRecord& call : prompter.Calls()) {
        ADD_FAILURE() << call.Title.toStdString() << ": " << call.Text.toStdString();
    }

    const OneBasedList<TheaterRecord>& maps = app.Values().Settings.Maps;
    ASSERT_EQ(maps.Count(), theatersBefore + 1);
    const TheaterRecord& added = maps[maps.Count()];
    EXPECT_EQ(added.Name, "Aegean");
    EXPECT_EQ(added.Size, Posts);
    EXPECT_FLOAT_EQ(static_cast<float>(added.Lat0), 35.0F);
    ASSERT_EQ(added.Bullseyes.Count(), 1u);
    EXPECT_EQ(added.Bullseyes[1].X, 30);
    const auto picture = TheaterFiles(home.Path(), added).PicturePath();
    ASSERT_TRUE(picture.has_value());
    Result<QImage> image = LoadPicture(*picture);
    ASSERT_TRUE(image.Ok()) << image.Error();
    EXPECT_EQ(image->size(), QSize(Posts, Posts));
    EXPECT_EQ(home.ReadFile("Theaters/Aegean_Elevation.dat").size(), static_cast<std::size_t>(Posts * Posts * 2));
    const QList<QAction*> names = app.Main()->MenuArrayItems(MenuArray::Theatername);
    ASSERT_EQ(names.size(), static_cast<int>(theatersBefore + 1));
    EXPECT_EQ(names.back()->text(), "Aegean");

    // The program keeps it: after the program's end the settings files list it.
    app.Exit();
    SettingsLoad saved = LoadSettings(home.Path());
    ASSERT_EQ(saved.What, SettingsLoad::Outcome::Loaded) << saved.Detail;
    ASSERT_EQ(saved.Values.Settings.Maps.Count(), theatersBefore + 1);
    EXPECT_EQ(saved.Values.Settings.Maps[theatersBefore + 1].Name, "Aegean");
}
