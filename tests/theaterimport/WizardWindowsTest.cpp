#include "display/theaters/ui/ElevationEntryFrm.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"

#include "appkit/ScriptedPrompter.h"
#include "tests/theaterimport/ImportFixture.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Windows close with a deferred delete.
void DeleteClosed()
{
    // A null receiver covers the pending deletions of all objects. The tests run no event loop
    // that would carry them out, so a closed window would otherwise stay alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RecordingModes : public ImportWizardModes {
public:
    bool RunImportMode(std::int16_t importMode, const SimImportFolders& folders) override
    {
        Modes.push_back(importMode);
        Folders = folders;
        // Reports success without importing anything, which lets the wizard close its page.
        return true;
    }
    std::vector<std::int16_t> Modes;
    SimImportFolders Folders;
};

// What the wizard does to the keyboard hook and the window procedures, with whether the imported
// theater's elevations existed at that moment.
class RecordingHooks : public WindowHooks {
public:
    explicit RecordingHooks(std::filesystem::path elevations) : elevations_(std::move(elevations)) {}
    void UnhookWindows() override { Record("off"); }
    void HookWindows() override { Record("on"); }
    std::vector<std::string> Calls;

private:
    void Record(const std::string& what)
    {
        // The file's existence dates the call: "before" means the elevations were not yet written,
        // "after" that they were.
        Calls.push_back(what + (std::filesystem::exists(elevations_) ? " after" : " before"));
    }
    std::filesystem::path elevations_;
};

class WizardWindowsTest : public ::testing::Test {
protected:
    // The wizard receives the test's own installs, empty at first, and not f.installs. The
    // theaters it lists therefore come from a detection of its own.
    WizardWindowsTest()
        : wizard(ImportWizardContext{f.home.Path(), settings, prompts, f.store, simFiles, installs, [this] { ++added; },
                                     &modes, &hooks})
    {
    }
    // Runs while the members still exist, so windows waiting for deletion go before the objects
    // they may use.
    ~WizardWindowsTest() override { DeleteClosed(); }

    // The colour page of theater 1, reached through the first page.
    ImportTheaterFrm& TheaterPage()
    {
        wizard.Show(ImportModeTheater);
        ListTheatersfrm* page = wizard.Page();
        page->Combo1->setCurrentIndex(0);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits
        // it; Next stays disabled without it.
        emit page->Combo1->activated(0);
        QTest::mouseClick(page->cmdNext, Qt::LeftButton);
        DeleteClosed();
        // The reference is valid until the page closes. After Back or a successful OK it must not
        // be used again.
        return *wizard.TheaterPage();
    }

    std::vector<std::string> Heights(const ImportTheaterFrm& frm) const
    {
        std::vector<std::string> heights;
        for (int i = 0; i < frm.ListView1->topLevelItemCount(); ++i) {
            heights.push_back(frm.ListView1->topLevelItem(i)->text(1).toStdString());
        }
        return heights;
    }

    QString LastMessage() const
    {
        // Searched from the newest call backwards, skipping file and colour dialogs; without a
        // message the text is empty.
        for (auto it = prompts.Calls().rbegin(); it != prompts.Calls().rend(); ++it) {
            if (it->Kind == PromptKind::Message) {
                return it->Text;
            }
        }
        return {};
    }

    ImportFixture f;
    SimPaths simFiles;
    SettingsRecord settings;
    SimInstalls installs;
    ScriptedPrompter prompts;
    RecordingModes modes;
    int added = 0;
    // Watches the file of the first import. A second import writes Korea(1), so its hook calls
    // would read "after" from the start.
    RecordingHooks hooks{f.home.Path() / "Theaters/Korea_Elevation.dat"};
    // Declared last, so it is built after the objects it is given and destroyed before them.
    ImportWizard wizard;
};

TEST_F(WizardWindowsTest, FirstPageListsTheSimulatorTheatersAfreshAndLeadsOn)
{
    wizard.Show(ImportModeTheater);
    ListTheatersfrm* page = wizard.Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), "Select Theater");
    ASSERT_EQ(page->Combo1->count(), 1);
    EXPECT_EQ(page->Combo1->itemText(0), "Korea");
    EXPECT_FALSE(page->cmdNext->isEnabled());

    // A theater added to the simulator in between is listed when the page opens again.
    f.sim.WriteTheaterList({"Korea/korea.tdf", "Balkans/balkans.tdf"});
    f.sim.WriteTheaterDefinition("Balkans/balkans.tdf", {"NAME Balkans", "CAMPAIGNDIR Balkans\\Campaign"});
    wizard.Show(ImportModeObjectives);
    DeleteClosed();
    // Show() has replaced the page, so the old pointer is stale and the page is fetched again.
    page = wizard.Page();
    ASSERT_EQ(page->Combo1->count(), 2);
    page->Combo1->setCurrentIndex(1);
    emit page->Combo1->activated(1);
    EXPECT_TRUE(page->cmdNext->isEnabled());
    QTest::mouseClick(page->cmdNext, Qt::LeftButton);
    DeleteClosed();
    EXPECT_EQ(modes.Modes, std::vector<std::int16_t>{ImportModeObjectives});
    // The folder is the definition's relative path below the installation's Data folder, with a
    // closing backslash added.
    EXPECT_EQ(modes.Folders.SimCampaignDir, installs.BmsInstall.BaseDir + "Data\\Balkans\\Campaign\\");
    EXPECT_EQ(modes.Folders.SimTheaterName, "Balkans");
    EXPECT_EQ(wizard.Page(), nullptr) << "the page closes after the hand-over";

    ImportTheaterFrm& frm = TheaterPage();
    EXPECT_EQ(wizard.Page(), nullptr);
    EXPECT_EQ(frm.windowTitle(), "Theater Config");
    EXPECT_EQ(frm.lblTheaterName->text(), "Theater name: Korea");
    EXPECT_EQ(frm.lblTheaterSize->text(), "Theater size: 32");

    // Back: the first page again in theater mode, this page closed.
    QTest::mouseClick(frm.cmdBack, Qt::LeftButton);
    DeleteClosed();
    EXPECT_EQ(wizard.TheaterPage(), nullptr);
    ASSERT_NE(wizard.Page(), nullptr);
    EXPECT_EQ(wizard.Page()->ImportMode, ImportModeTheater);

    // Without a BMS installation the list is empty and Next stays disabled.
    f.store.DeleteValue(HkeyLocalMachine, f.sim.RegistryKey(), "baseDir");
    // Emptying the detected installations as well as the registry value leaves no source from
    // which the old list could come.
    installs = SimInstalls{};
    wizard.Show(ImportModeTheater);
    DeleteClosed();
    EXPECT_EQ(wizard.Page()->Combo1->count(), 0);
    EXPECT_FALSE(wizard.Page()->cmdNext->isEnabled());
}

TEST_F(WizardWindowsTest, EntryDialogAddsAndEditsRowsWhileTheTableWindowWaits)
{
    ImportTheaterFrm& frm = TheaterPage();
    frm.show();
    QTest::mouseClick(frm.cmdAdd, Qt::LeftButton);
    MultiColEditorfrm* editor = frm.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Edit Entry");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(editor->txtElevation->text(), "0");
    EXPECT_EQ(editor->Color(), 0);
    editor->txtElevation->clear();
    // The letter, the minus and the dot are refused one key at a time, so the rest joins up to
    // 1200.
    QTest::keyClicks(editor->txtElevation, "1a2-0.0");
    EXPECT_EQ(editor->txtElevation->text(), "1200") << "only digits enter the box";
    // The answer is queued before the click because the colour dialog is answered at once, inside
    // the click.
    prompts.QueueColor(255);
    QTest::mouseClick(editor->cmdColor, Qt::LeftButton);
    QTest::mouseClick(editor->cmdOK, Qt::LeftButton);
    DeleteClosed();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.Editor(), nullptr);
    ASSERT_EQ(frm.Colours().Count(), 1u);
    // Rows count from 1, while the list widget's items count from 0. The list shows the colour 255
    // as hexadecimal FF.
    EXPECT_EQ(frm.Colours().Rows()[1], (ElevationColor{255, 1200}));
    EXPECT_EQ(frm.ListView1->topLevelItem(0)->text(0), "FF");

    // Edit the row: the dialog shows it; a cancelled colour dialog keeps the colour; 99999 becomes 32767.
    frm.Colours().Select(0);
    QTreeWidgetItem* row = frm.ListView1->topLevelItem(0);
    // The selection was cleared first, so the click alone must select row 1, the row that Edit
    // then opens.
    QTest::mouseClick(frm.ListView1->viewport(), Qt::LeftButton, {}, frm.ListView1->visualItemRect(row).center());
    EXPECT_EQ(frm.Colours().SelectedRow(), 1);
    QTest::mouseClick(frm.cmdEdit, Qt::LeftButton);
    editor = frm.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->txtElevation->text(), "1200");
    QTest::mouseClick(editor->cmdColor, Qt::LeftButton); // no answer queued: cancelled
    EXPECT_EQ(editor->Color(), 255);
    editor->txtElevation->setText("99999");
    QTest::mouseClick(editor->cmdOK, Qt::LeftButton);
    DeleteClosed();
    // 99999 does not fit a 16-bit elevation and is held at 32767, its largest value. The row is
    // replaced, not added.
    EXPECT_EQ(frm.Colours().Rows()[1], (ElevationColor{255, 32767}));

    // Cancel hands nothing back and brings the window back.
    QTest::mouseClick(frm.cmdAdd, Qt::LeftButton);
    frm.Editor()->txtElevation->setText("5");
    QTest::mouseClick(frm.Editor()->cmdCancel, Qt::LeftButton);
    DeleteClosed();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.Colours().Count(), 1u);

    // One row exists, so 254 more fill the table to its limit of 255; Add must then give the
    // message without opening a dialog.
    for (int i = 0; i < 254; ++i) {
        frm.ReturnSub(true, i, static_cast<std::int16_t>(i));
    }
    QTest::mouseClick(frm.cmdAdd, Qt::LeftButton);
    EXPECT_EQ(frm.Editor(), nullptr);
    EXPECT_EQ(LastMessage(), "Can't have more than 255 elements");
}

TEST_F(WizardWindowsTest, EditorElevationTakesTheLeadingNumberUpTo32767)
{
    // The empty text counts as 0. 32768 is the first value over the limit, and the 20-digit number
    // must end at 32767 too, without overflowing on the way.
    const std::pair<const char*, std::int16_t> cases[] = {
        {"", 0}, {"0", 0}, {"1200", 1200}, {"32767", 32767}, {"32768", 32767}, {"99999999999999999999", 32767}};
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(MultiColEditorfrm::ElevationOf(text), want) << text;
    }
}

TEST_F(WizardWindowsTest, ColourCommandsReadPalettesAndColourFiles)
{
    ImportTheaterFrm& frm = TheaterPage();
    std::string act;
    for (int e = 0; e < 256; ++e) {
        // Appending a list of chars keeps the zero in the middle. Entry e is e, 0, 255 - e, so
        // each colour tells which entry it came from.
        act += {static_cast<char>(e), 0, static_cast<char>(255 - e)};
    }
    const auto actFile = f.home.WriteFile("pal/sunset.act", act);
    const auto shortFile = f.home.WriteFile("pal/short.pal", std::string(1000, '\0'));

    // 1000 bytes are fewer than the 1048 of a full .pal file, so it is refused by name and no
    // gradient counts as loaded.
    prompts.QueueFile(FileChoice{QString::fromStdString(shortFile.string()), 2});
    QTest::mouseClick(frm.cmdLoadPalette, Qt::LeftButton);
    EXPECT_TRUE(LastMessage().contains("short.pal"));
    EXPECT_FALSE(frm.Colours().GradientLoaded());

    prompts.QueueFile(FileChoice{QString::fromStdString(actFile.string()), 1});
    QTest::mouseClick(frm.cmdLoadPalette, Qt::LeftButton);
    // Entry 0 is 0, 0, 255; with blue in the third byte that is 0xFF0000, and it becomes the sea
    // colour.
    EXPECT_EQ(frm.Colours().SeaColor, 0xFF0000);
    EXPECT_EQ(frm.lblPaletteTo->text(), "Palette to use: sunset.act");

    // Auto Calculate takes the palette, not gradient.act (which is missing here).
    frm.txtColors->setText("2");
    QTest::mouseClick(frm.cmdAutoCalculate, Qt::LeftButton);
    ASSERT_EQ(frm.Colours().Count(), 2u);
    // The top row has entry 254 of the palette: 254, 0, 255 - 254 = 1.
    EXPECT_EQ(frm.Colours().Rows()[2].Color, RgbColour(254, 0, 1));
    frm.txtColors->setText("300");
    QTest::mouseClick(frm.cmdAutoCalculate, Qt::LeftButton);
    EXPECT_EQ(LastMessage(), "Invalid number of colors. Should be between 1 and 255");
    // The refused number leaves the earlier two rows in place.
    EXPECT_EQ(frm.Colours().Count(), 2u);
    QTest::keyClicks(frm.txtColors, "x");
    EXPECT_EQ(frm.txtColors->text(), "300");

    // Export and import of the table.
    frm.ReturnSub(true, 0x123456, 700);
    const auto cxp = f.home.Path() / "table.cxp";
    prompts.QueueFile(FileChoice{QString::fromStdString(cxp.string()), 1});
    QTest::mouseClick(frm.cmdExportColors, Qt::LeftButton);
    // 48 bytes before the rows, then 6 for each of the two calculated rows and the one added by
    // hand.
    EXPECT_EQ(f.home.ReadFile("table.cxp").size(), 48u + 6u * 3u);
    // The file dialog is still the newest prompt, so the successful export showed no message.
    EXPECT_EQ(prompts.Calls().back().Bracket, ModalBracket::HideOnly);

    std::string other = f.home.ReadFile("table.cxp");
    // Differs from a good file just in letter case, which is enough to refuse it; the table keeps
    // its three rows.
    other.replace(0, 5, "COLOR");
    const auto otherFile = f.home.WriteFile("other.cxp", other);
    prompts.QueueFile(FileChoice{QString::fromStdString(otherFile.string()), 1});
    QTest::mouseClick(frm.cmdImportColors, Qt::LeftButton);
    EXPECT_EQ(LastMessage(), "Invalid file...");
    EXPECT_EQ(frm.Colours().Count(), 3u);

    // The table is emptied first, so the rows seen afterwards can come from nowhere but the file.
    frm.Colours().Apply({});
    frm.RedrawColorTable();
    prompts.QueueFile(FileChoice{QString::fromStdString(cxp.string()), 1});
    QTest::mouseClick(frm.cmdImportColors, Qt::LeftButton);
    // The added 700 stands in order of height between the calculated rows. The highest post is
    // 1271, and 635 and 1270 are one and two whole steps of 1271 / 2.
    EXPECT_EQ(Heights(frm), (std::vector<std::string>{"635", "700", "1270"}));
    EXPECT_EQ(frm.Colours().SelectedRow(), 1);

    // The two-colour frame: a preview picks its scheme, a colour button picks "Custom".
    frm.TabStrip1->setCurrentIndex(1);
    // isVisibleTo asks whether the frame would show if the window did, so the check does not
    // depend on the window being on screen.
    EXPECT_FALSE(frm.Frame1->isVisibleTo(&frm));
    EXPECT_TRUE(frm.Frame2->isVisibleTo(&frm));
    QTest::mouseClick(frm.Pic2Colors[1], Qt::LeftButton);
    EXPECT_TRUE(frm.Opt2colorstype[1]->isChecked());
    QTest::mouseClick(frm.cmdColor2, Qt::LeftButton); // cancelled
    // The click alone switches to the custom scheme, even though the colour dialog was cancelled
    // and the land colour stays at its default.
    EXPECT_TRUE(frm.Opt2colorstype[2]->isChecked());
    EXPECT_EQ(frm.Colours().CustomLandColor, DefaultCustomLandColor);
}

TEST_F(WizardWindowsTest, OkImportsTheTheaterOrReportsWhyNot)
{
    ImportTheaterFrm& frm = TheaterPage();
    // In the multi-colour mode an empty table is refused before anything is imported.
    QTest::mouseClick(frm.cmdOK, Qt::LeftButton);
    EXPECT_EQ(LastMessage(), "You need at least one color for this to work...");
    EXPECT_TRUE(settings.Maps.Empty());

    // A failure tells the user, gives the controls back and adds nothing.
    frm.ReturnSub(true, 0x0000FF, 100);
    frm.ReturnSub(true, 0x00FF00, 1000);
    frm.ReturnSub(true, 0xFF0000, 500);
    // Without its elevation posts the theater cannot be read, so the import fails after the hook
    // was taken off.
    std::filesystem::remove(f.sim.Base() / "Data/Terrdata/korea/terrain/theater.L2");
    // Called directly instead of by a click, because its return value says whether the import
    // succeeded.
    EXPECT_FALSE(frm.CmdOkClick());
    EXPECT_TRUE(LastMessage().startsWith("The theater could not be imported."));
    EXPECT_TRUE(frm.cmdOK->isEnabled());
    // The controls must be usable again, or the user could not correct the cause and retry in the
    // same window.
    EXPECT_FALSE(frm.ProgressBar1->isVisible());
    EXPECT_TRUE(settings.Maps.Empty());
    EXPECT_EQ(added, 0);
    EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"off before", "on before"})) << "on again after a failure";

    // The keyboard hook is off while the simulator's data are read, and on again after.
    hooks.Calls.clear();
    // Puts the removed terrain file back, so the same window can repeat the import with its rows
    // unchanged.
    f.WriteTheaterFiles();
    EXPECT_TRUE(frm.CmdOkClick());
    // "on after" shows that the hook came back once the elevation file was written, and not
    // earlier.
    EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"off before", "on after"}));
    // The finished window is deleted here, so frm is not used from this point on.
    DeleteClosed();
    EXPECT_EQ(wizard.TheaterPage(), nullptr);
    // The callback ran once in total: for the success and not for the failed try.
    EXPECT_EQ(added, 1);
    ASSERT_EQ(settings.Maps.Count(), 1u);
    EXPECT_EQ(settings.Maps[1].Picture, "Korea.gif");
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea_Elevation.dat").size(), 2u * 32 * 32);

    // "Two Colors" needs no rows.
    ImportTheaterFrm& two = TheaterPage();
    two.TabStrip1->setCurrentIndex(1);
    EXPECT_TRUE(two.CmdOkClick());
    DeleteClosed();
    ASSERT_EQ(settings.Maps.Count(), 2u);
    // The first import has taken the name Korea and its files, so the second gets the next free
    // one.
    EXPECT_EQ(settings.Maps[2].Name, "Korea(1)");
}

} // namespace
