// The objective import's windows over a generated simulator theater: the wizard's objectives mode with
// its campaign dialog, the chooser's filters, marks and count, the options window's "< Back" and
// "Import", and an import that cannot run twice nor lose its window while it runs.
#include "appkit/ScriptedPrompter.h"
#include "display/theaters/ui/ObjectiveImportFrm.h"
#include "tests/display/FakeShell.h"
#include "tests/objectives/ObjectiveFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Qt carries out deleteLater only from an event loop at the right level, and processEvents leaves
// it pending. Sending the DeferredDelete events by hand, for all receivers, lets a test check at
// once that a closed window is really gone.
void DeleteClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the top-level rows in their present order, so one comparison covers both which rows a
// filter lists and how they are sorted.
QStringList Column(const QTreeWidget* list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        texts.append(list->topLevelItem(i)->text(column));
    }
    return texts;
}

// Keeps the calls in order, so a test can tell that "unhook" came before "hook" and that neither
// came twice.
class RecordingHooks : public WindowHooks {
public:
    void UnhookWindows() override { calls.push_back("unhook"); }
    void HookWindows() override { calls.push_back("hook"); }
    std::vector<std::string> calls;
};

// Each test gets its own wizard over fake prompts, outlines and modal host. A test queues the
// prompt answers first, then drives the windows with clicks, and reads the results from the area
// model and the recorded calls.
class ObjectiveWindows : public ::testing::Test {
protected:
    ObjectiveWindows() : wizard(areas, outlines)
    {
        shell.Prompts.SetModalHost(&shell.Modal);
        wizard.Attach(shell.Context(), recordingHooks);
    }
    // The destructor body runs before the members are destroyed, so windows still waiting for
    // deletion go while the wizard, the shell and the models exist.
    ~ObjectiveWindows() override { DeleteClosed(); }

    // The chooser of the fixture's campaign, through the wizard's objectives mode.
    ImportObjFrm& Chooser()
    {
        // The answer must be queued before the mode runs, because the dialog is asked and answered
        // inside RunImportMode.
        prompts.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
        EXPECT_TRUE(wizard.RunImportMode(ImportModeObjectives, f.folders));
        EXPECT_NE(wizard.Chooser(), nullptr);
        // The reference holds only for this chooser: closing it, importing or loading again ends
        // it, so after those steps tests ask wizard.Chooser() instead.
        return *wizard.Chooser();
    }

    // Runs action once the options window is up (it runs modal), then lets the chooser's Next go on.
    void WithOptions(ImportObjFrm& chooser, const std::function<void(ImportObjOptionsFrm&)>& action)
    {
        // The click on Next does not return until the options window is closed, so the action is
        // queued beforehand and runs from the modal loop. A failed ASSERT inside the lambda leaves
        // only the lambda. The flag then stays false and fails the check after the click, as it
        // also does if no window came up.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ImportObjOptionsFrm* options = wizard.Options();
            ASSERT_NE(options, nullptr);
            ran = true;
            action(*options);
        });
        QTest::mouseClick(chooser.cmdImport, Qt::LeftButton);
        EXPECT_TRUE(ran);
    }

    // The row counts among the rows listed now, so the same number means another objective after a
    // filter or a sort.
    void Check(ImportObjFrm& chooser, int row) { chooser.ListView1->topLevelItem(row)->setCheckState(0, Qt::Checked); }

    // Searches backwards and skips file and colour prompts, so the newest message box is found
    // even if another kind of prompt followed it. Gives "Title: Text", or an empty string if no
    // box was shown.
    QString LastMessage() const
    {
        for (auto it = prompts.Calls().rbegin(); it != prompts.Calls().rend(); ++it) {
            if (it->Kind == PromptKind::Message) {
                return it->Title + ": " + it->Text;
            }
        }
        return {};
    }

    ObjectiveFixture f;
    FakeShell shell;
    ScriptedPrompter& prompts = shell.Prompts;
    BasicModalHost& host = shell.Modal;
    AreaModel areas;
    FakeOutlines outlines;
    RecordingHooks recordingHooks;
    std::vector<std::string>& hooks = recordingHooks.calls;
    // Declared last: members are built in order of declaration, so areas and outlines exist when
    // they are passed in, and the wizard is destroyed before them.
    ObjectiveImportWizard wizard;
};

} // namespace

// Covers the dialog's request, the hook order and the chooser's first state: all five objectives
// listed, none marked, and both filters at their widest choice.
TEST_F(ObjectiveWindows, ObjectivesModeAsksForTheCampaignAndShowsTheChooser)
{
    ImportObjFrm& chooser = Chooser();
    ASSERT_EQ(prompts.Calls().size(), 1u);
    const PromptRecord& dialog = prompts.Calls()[0];
    EXPECT_EQ(dialog.Kind, PromptKind::OpenFile);
    EXPECT_EQ(dialog.File.Title, "Open Campaign File");
    EXPECT_EQ(dialog.File.Filter, "Falcon tac/cam/trn files|*.tac;*.cam;*.trn");
    EXPECT_EQ(dialog.File.FileName, "te_new.tac");
    // Compares the folders on disk and not their spelling, so two different texts for the same
    // folder still match.
    EXPECT_TRUE(std::filesystem::equivalent(dialog.File.InitialFolder.toStdString(), f.CampaignFile().parent_path()))
        << dialog.File.InitialFolder.toStdString();
    EXPECT_EQ(dialog.Bracket, ModalBracket::HideAndFlag);
    EXPECT_EQ(hooks, (std::vector<std::string>{"unhook", "hook"}));

    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.windowTitle(), "Import Objectives");
    // An objective whose name cannot be found is still listed, under a placeholder. An empty team
    // cell, as for Seoul in the next check, does not hide the row either.
    EXPECT_EQ(Column(chooser.ListView1, 1),
              (QStringList{"Kunsan", "Kunsan SAM Site", "Osan", "Seoul", "**Not found in Theater Strings!"}));
    EXPECT_EQ(Column(chooser.ListView1, 3), (QStringList{"Blue", "Red", "Blue", "", "Red"}));
    EXPECT_EQ(chooser.ListView1->currentItem(), chooser.ListView1->topLevelItem(0));
    EXPECT_EQ(chooser.OptTeam[1]->text(), "Blue");
    EXPECT_EQ(chooser.OptTeam[3]->text(), "Team #3");
    EXPECT_EQ(chooser.OptTeam[8]->text(), "All Teams");
    EXPECT_TRUE(chooser.OptTeam[8]->isChecked());
    EXPECT_TRUE(chooser.OptTypes[0]->isChecked());
    EXPECT_EQ(chooser.OptTypes[3]->text(), "Army Base");
    EXPECT_EQ(chooser.lblObjectivesSelected->text(), "Objectives Selected: 0");

    // A new load makes the chooser afresh.
    Check(chooser, 0);
    // From here the earlier reference means the replaced window. The mark set there must not reach
    // the new chooser, whose count starts at 0.
    Chooser();
    DeleteClosed();
    EXPECT_EQ(wizard.Chooser()->lblObjectivesSelected->text(), "Objectives Selected: 0");
}

// The result of RunImportMode tells the page whether to close: false keeps it open, true closes
// it.
TEST_F(ObjectiveWindows, ObjectivesModeKeepsThePageAfterACancelOrAFailedLoad)
{
    // A cancelled dialog keeps the page; the airfields mode is not this import's and closes it.
    EXPECT_FALSE(wizard.RunImportMode(ImportModeObjectives, f.folders));
    EXPECT_EQ(wizard.Chooser(), nullptr);
    // The hooks go round the load and not round the dialog, so a cancelled dialog touches neither.
    EXPECT_TRUE(hooks.empty());
    EXPECT_TRUE(wizard.RunImportMode(ImportModeAirfields, f.folders));
    // Still the one cancelled file dialog: the airfields mode asked nothing here.
    EXPECT_EQ(prompts.Calls().size(), 1u);

    // A failed load is told and keeps the page open for another choice.
    std::filesystem::remove_all(f.sim.Base() / "Data/Terrdata/Korea/3DData");
    prompts.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
    EXPECT_FALSE(wizard.RunImportMode(ImportModeObjectives, f.folders));
    EXPECT_EQ(wizard.Chooser(), nullptr);
    // LastMessage puts the title before ": ", so this pattern checks the start of the text and
    // leaves the title open.
    EXPECT_TRUE(LastMessage().contains(": An error occured: Error #53. File not found: "))
        << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().endsWith("KoreaObj.HDR"));
    // The windows are hooked again even though the load failed; otherwise they would stay unhooked
    // after the error box.
    EXPECT_EQ(hooks, (std::vector<std::string>{"unhook", "hook"}));
}

// Marks belong to the objectives and not to the visible rows. The test follows one mark through
// several filters, then sorts, clears all marks and cancels.
TEST_F(ObjectiveWindows, ChooserFiltersMarksAndCount)
{
    ImportObjFrm& chooser = Chooser();
    QTest::mouseClick(chooser.OptTeam[1], Qt::LeftButton); // Blue
    EXPECT_EQ(Column(chooser.ListView1, 1), (QStringList{"Kunsan", "Osan"}));
    Check(chooser, 1); // Osan
    EXPECT_EQ(chooser.lblObjectivesSelected->text(), "Objectives Selected: 1");
    QTest::mouseClick(chooser.OptTypes[1], Qt::LeftButton); // Airbase
    EXPECT_EQ(Column(chooser.ListView1, 1), QStringList{"Kunsan"});
    // Select All marks only listed rows. Kunsan is the single one here, so with the hidden Osan
    // the count goes from 1 to 2.
    QTest::mouseClick(chooser.chkSelectAll, Qt::LeftButton);
    EXPECT_EQ(chooser.ListView1->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(chooser.lblObjectivesSelected->text(), "Objectives Selected: 2") << "Osan is hidden but counted";
    // The Select All box keeps its state across filters.
    QTest::mouseClick(chooser.OptTypes[0], Qt::LeftButton);
    EXPECT_TRUE(chooser.chkSelectAll->isChecked());
    EXPECT_EQ(chooser.ListView1->topLevelItem(1)->checkState(0), Qt::Checked);

    // Header clicks sort; the header shows the column and direction.
    QTest::mouseClick(chooser.OptTeam[8], Qt::LeftButton);
    // ColumnClick counts columns from 1 while the header counts sections from 0, so 2 here is
    // section 1 below. The first click sorts upwards and puts "**" before the letters; the second
    // turns the order round and brings Seoul to the front.
    chooser.ColumnClick(2);
    EXPECT_EQ(Column(chooser.ListView1, 1).front(), "**Not found in Theater Strings!");
    chooser.ColumnClick(2);
    EXPECT_EQ(Column(chooser.ListView1, 1).front(), "Seoul");
    EXPECT_EQ(chooser.ListView1->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(chooser.ListView1->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Next without a mark: the box, and the window stays.
    QTest::mouseClick(chooser.chkSelectAll, Qt::LeftButton); // clears every listed one
    // Reaches 0 only because All Teams and all types are chosen: clearing works on listed rows,
    // and a hidden mark would still count.
    EXPECT_EQ(chooser.lblObjectivesSelected->text(), "Objectives Selected: 0");
    QTest::mouseClick(chooser.cmdImport, Qt::LeftButton);
    EXPECT_EQ(LastMessage(), "Ooops: You haven't selected any Objective...");
    EXPECT_EQ(prompts.Calls().back().Bracket, ModalBracket::HideAndFlag);
    EXPECT_EQ(wizard.Options(), nullptr);
    EXPECT_TRUE(chooser.isVisible());
    QTest::mouseClick(chooser.cmdCancel, Qt::LeftButton);
    // The chooser is deleted later and not during the click, so the wizard's pointer is checked
    // only after this.
    DeleteClosed();
    EXPECT_EQ(wizard.Chooser(), nullptr);
    EXPECT_EQ(wizard.Campaign().Objectives.Count(), 5u) << "the objectives stay until the next load";
}

// Goes through the options window twice with the same marks: first Back, which must change
// nothing, then Import, which must build the areas and close both windows.
TEST_F(ObjectiveWindows, BackKeepsTheChooserAndImportBuildsTheAreas)
{
    ImportObjFrm& chooser = Chooser();
    QTest::mouseClick(chooser.OptTeam[2], Qt::LeftButton); // Red
    Check(chooser, 0);                                     // the SAM site
    QTest::mouseClick(chooser.OptTeam[1], Qt::LeftButton); // Blue
    Check(chooser, 0);                                     // Kunsan
    WithOptions(chooser, [&](ImportObjOptionsFrm& options) {
        EXPECT_EQ(options.windowTitle(), "Import Options");
        EXPECT_EQ(options.SelectedCount, 2.0F);
        EXPECT_TRUE(host.ModalDialogOpen());
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_TRUE(options.OptImportType[0]->isChecked());
        EXPECT_TRUE(options.Option3[1]->isChecked());
        EXPECT_EQ(options.Option3[3]->toolTip(), "SAM");
        EXPECT_EQ(options.txtMaxZ->text(), "0");
        EXPECT_EQ(options.txtSimplFactor->text(), "0.01");
        EXPECT_FALSE(options.Frame1->isVisible());
        // Picks an icon other than the preset one, so that the second visit can show that Back
        // dropped the choice.
        options.Option3[7]->click();
        QTest::mouseClick(options.cmdBack, Qt::LeftButton);
    });
    EXPECT_FALSE(host.ModalDialogOpen());
    DeleteClosed();
    EXPECT_EQ(wizard.Options(), nullptr);
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(Column(chooser.ListView1, 1), (QStringList{"Kunsan", "Osan"})) << "filters kept";
    EXPECT_EQ(chooser.lblObjectivesSelected->text(), "Objectives Selected: 2");
    EXPECT_TRUE(areas.AreaGroups.Empty());

    // The settings start afresh; the automatic icon, a colour, then the import.
    WithOptions(chooser, [&](ImportObjOptionsFrm& options) {
        EXPECT_TRUE(options.Option3[1]->isChecked());
        options.OptImportType[2]->click();
        EXPECT_TRUE(options.lblDependingOn->styleSheet().contains("#ff0000"));
        EXPECT_TRUE(options.OptImportType[2]->styleSheet().contains("#ff0000"));
        EXPECT_TRUE(options.OptImportType[0]->styleSheet().contains("#000000"));
        // Only one colour is queued, so the first click takes it and the second finds no answer,
        // which counts as a cancel.
        prompts.QueueColor(0x00FF00);
        QTest::mouseClick(options.cmdCol, Qt::LeftButton);
        EXPECT_EQ(options.Color(), 0x00FF00);
        QTest::mouseClick(options.cmdCol, Qt::LeftButton); // cancelled: the colour stays
        EXPECT_EQ(options.Color(), 0x00FF00);
        // Loading the campaign already recorded one unhook and hook pair. Clearing it leaves only
        // the import's own pair for the check below.
        hooks.clear();
        QTest::mouseClick(options.cmdImport, Qt::LeftButton);
    });
    DeleteClosed();
    EXPECT_EQ(wizard.Options(), nullptr);
    EXPECT_EQ(wizard.Chooser(), nullptr);
    EXPECT_FALSE(host.ModalDialogOpen());
    EXPECT_EQ(hooks, (std::vector<std::string>{"unhook", "hook"}));
    // The two marks differ in team and type and so give two groups. Groups and areas are counted
    // from 1.
    ASSERT_EQ(areas.AreaGroups.Count(), 2u);
    EXPECT_EQ(areas.AreaGroups[1].Name, "Blue_Airbases");
    EXPECT_EQ(areas.AreaGroups[1].Areas[1].IconIndex, 4);
    EXPECT_EQ(areas.AreaGroups[1].Areas[1].Color, 0x00FF00);
    EXPECT_EQ(areas.AreaGroups[2].Areas[1].Name, "Kunsan SAM Site");
    // A finished import empties the objectives, whereas cancelling the chooser keeps them.
    EXPECT_EQ(wizard.Campaign().Objectives.Count(), 0u);
}

// The outline fake calls back in the middle of the import, which is where the test tries to start
// it again or close its window.
TEST_F(ObjectiveWindows, ImportRunsOnceAndKeepsItsWindowWhileItRuns)
{
    ImportObjFrm& chooser = Chooser();
    Check(chooser, 0);
    Check(chooser, 3); // Seoul
    outlines.segments[2000] = {{0, 0, 1, 1}};
    int runs = 0;
    WithOptions(chooser, [&](ImportObjOptionsFrm& options) {
        options.OptImportType[1]->click();
        // Typed with a decimal comma; the outline calls must still receive 15.5.
        options.txtMaxZ->setText("15,5");
        // Runs during the outline calls of the import. Only the first of them goes on to the
        // checks, so the progress text is still at objective 1 of 2 and the attempts are made
        // once.
        outlines.during = [&] {
            if (outlines.calls.size() != 1) {
                return;
            }
            ++runs;
            // Everything a user can do meanwhile: press Import or Back again, Esc, close the window.
            EXPECT_TRUE(options.Running());
            EXPECT_FALSE(options.cmdImport->isEnabled());
            EXPECT_FALSE(options.cmdBack->isEnabled());
            EXPECT_TRUE(options.Frame1->isVisible());
            EXPECT_EQ(options.lblLabel1->text(), "Proccessing Objective 1 of total 2");
            EXPECT_EQ(options.lblLabel2->text(), "(* Kunsan *)");
            EXPECT_TRUE(options.lblWORKING->isVisible());
            options.grab().save("objective-import-progress.png");
            // Calling the handlers directly goes past the disabled buttons, so the handlers
            // themselves must refuse while the import runs.
            options.CmdImportClick();
            options.CmdBackClick();
            QTest::keyClick(&options, Qt::Key_Escape);
            EXPECT_FALSE(options.close());
            // Lets anything the attempts have posted take effect before the window is checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(options.isVisible());
            EXPECT_EQ(wizard.Options(), &options);
        };
        QTest::mouseClick(options.cmdImport, Qt::LeftButton);
    });
    DeleteClosed();
    EXPECT_EQ(runs, 1);
    // Kunsan gives 2 calls and Seoul 1, so 3 in all; a second run would have added to them.
    EXPECT_EQ(outlines.calls.size(), 3u) << "one run: Kunsan's two features and Seoul's one";
    EXPECT_EQ(outlines.calls[0].ZMax, 15.5F);
    ASSERT_EQ(areas.AreaGroups.Count(), 2u);
    EXPECT_EQ(areas.AreaGroups[1].Areas.Count(), 1u);
    EXPECT_EQ(areas.AreaGroups[1].Areas[1].Lines.Count(), 1u);
    EXPECT_EQ(areas.AreaGroups[2].Areas[1].Lines.Count(), 1u);
    EXPECT_EQ(wizard.Chooser(), nullptr);
    EXPECT_EQ(wizard.Options(), nullptr);
}
