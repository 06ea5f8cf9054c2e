// The file commands of the areas: "Export Visible Areas", "Import Areas" and "Import Areas from Falcon INI
// files", with their dialogs and boxes answered by a scripted prompter and real files in a temporary
// folder.
#include "display/areas/AreaCommands.h"
#include "appkit/ScriptedPrompter.h"
#include "common/AtomicFile.h"
#include "display/areas/AreaFileCodec.h"
#include "tests/areas/AreaFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// Each test runs an area command against a small in-memory model and then checks three records:
// the prompts shown, the lists left behind, and the notices sent to observers. A file choice has
// to be queued before the command runs, because the dialog is answered while the command is
// running; with nothing queued the dialog counts as cancelled. Exports and imports go through real
// files in the temporary home, so the bytes on disk are checked as well. Saving goes to a store
// that counts its calls and always fails, which lets a test see the store's own error come back.
struct CountingStore : AreasStore {
    int Saves = 0;
    Status SaveAreasFile() override
    {
        ++Saves;
        return Status::Fail("kept");
    }
};

QString PathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

class AreaCommandsTest : public ::testing::Test {
protected:
    // The sample gives the model two folders and three groups, counted from 1. Groups 1 and 3 are
    // in folder 1, group 2 is in folder 2, and later tests rely on these positions. The observer
    // joins after the lists are filled, so filling them cannot add to its counts.
    AreaCommandsTest()
    {
        const SampleAreas sample = SampleAreaFile();
        const AreaLists lists = ExpectedLists(sample.Groups, sample.Folders);
        Model.AreaFolders = lists.Folders;
        Model.AreaGroups = lists.Groups;
        Model.AddObserver(Seen);
    }

    std::filesystem::path Axp() const { return Home.Path() / "picked.axp"; }
    // Queues the answer only; no dialog opens until a command asks for one.
    void Choose(const std::filesystem::path& path) { Prompts.QueueFile(FileChoice{PathText(path), 1}); }
    AreaLists Lists() const { return AreaLists{Model.AreaFolders, Model.AreaGroups}; }
    // The one call so far was this file dialog.
    void ExpectOnlyDialog(PromptKind kind, const QString& title, const QString& filter, ModalBracket bracket) const
    {
        // A failed assertion here leaves only this helper, not the calling test, but it does keep
        // the next line from reading an empty list.
        ASSERT_EQ(Prompts.Calls().size(), 1u);
        const PromptRecord& dialog = Prompts.Calls().front();
        EXPECT_EQ(dialog.Kind, kind);
        EXPECT_EQ(dialog.Title, title);
        EXPECT_EQ(dialog.File.Filter, filter);
        EXPECT_EQ(dialog.Bracket, bracket);
        // Expected of the open dialogs too, not just of the save dialog.
        EXPECT_TRUE(dialog.File.OverwritePrompt);
    }

    TempHome Home;
    ScriptedPrompter Prompts;
    AreaModel Model;
    AreaNotices Seen;
    CountingStore Files;
    // Declared last because it is built from the prompter, model and store above it, and members
    // are initialised in order of declaration.
    AreaCommands Commands{AreaCommandsContext{Prompts, Model, Files}};
};

TEST_F(AreaCommandsTest, SavingIsTheStoresSave)
{
    // The store's error text must come back unchanged, which shows that the command neither
    // replaces it nor reports success.
    EXPECT_EQ(Commands.SaveAreasFile().Error(), "kept");
    EXPECT_EQ(Files.Saves, 1);
}

TEST_F(AreaCommandsTest, ExportWithNothingVisibleSaysSoAndShowsNoDialog)
{
    for (AreaGroup& g : Model.AreaGroups) {
        // Covers both ways of being hidden: groups 1 and 3 lose their own flag, while group 2
        // keeps its flag but sits in hidden folder 2. Looking at the group flag alone would still
        // find one group to export.
        g.Visible = g.FolderIndex == 1 ? FlagFalse : FlagTrue;
    }
    Commands.ExportVisibleAreas();
    ASSERT_EQ(Prompts.Calls().size(), 1u);
    const PromptRecord& box = Prompts.Calls()[0];
    EXPECT_EQ(box.Kind, PromptKind::Message);
    EXPECT_EQ(box.Text, "No Area was selected for export...");
    EXPECT_EQ(box.Title, "Critical");
    EXPECT_EQ(box.Icon, MsgIcon::None);
    EXPECT_EQ(box.Bracket, ModalBracket::HideAndFlag);
}

TEST_F(AreaCommandsTest, ExportWritesTheVisibleGroupsOverALongerFile)
{
    // Far longer than the export, so any old bytes left past the new end would make the comparison
    // below fail.
    Home.WriteFile("picked.axp", std::string(100000, 'x'));
    Choose(Axp());
    Commands.ExportVisibleAreas();
    ExpectOnlyDialog(PromptKind::SaveFile, "Export Visible Areas...", "Area export file (*.axp)|*.axp",
                     ModalBracket::HideOnly);
    // Folder 2 is hidden: its group stays out. Groups 1 and 3 are in folder 1.
    const SampleAreas sample = SampleAreaFile();
    EXPECT_EQ(Home.ReadFile("picked.axp"),
              AreasFileWriter::Exchange({sample.Groups[0], sample.Groups[2]}, {sample.Folders[0]}));
    // Export only reads the model, so observers hear nothing.
    EXPECT_EQ(Seen.Total(), 0);
}

TEST_F(AreaCommandsTest, AFailedExportLeavesNoPartialFileAndIsReported)
{
    Home.WriteFile("picked.axp", "earlier export");
    FailingFileWriter failing(FailingFileWriter::Step::Replace);
    // Declared after the failing writer, so it is destroyed first and the override never outlives
    // the writer it refers to.
    FileWriterOverride scope(failing);
    Choose(Axp());
    Commands.ExportVisibleAreas();
    ASSERT_EQ(Prompts.Calls().size(), 2u);
    const PromptRecord& box = Prompts.Calls()[1];
    EXPECT_EQ(box.Kind, PromptKind::Message);
    EXPECT_TRUE(box.Text.startsWith("The areas could not be exported")) << box.Text.toStdString();
    EXPECT_EQ(Home.ReadFile("picked.axp"), "earlier export");
    // Counts the regular files left in the folder. Exactly one means that the failed replace left
    // no temporary file beside the earlier export.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Home.Path())) {
        entries += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(AreaCommandsTest, CancelledDialogsChangeNothing)
{
    // No file is queued, so all three dialogs are cancelled. Each still leaves a record, which
    // gives three calls in command order and no message boxes.
    const AreaLists before = Lists();
    Commands.ExportVisibleAreas();
    Commands.ImportAreas();
    Commands.ImportFalconIni();
    ASSERT_EQ(Prompts.Calls().size(), 3u);
    EXPECT_EQ(Prompts.Calls()[0].Kind, PromptKind::SaveFile);
    EXPECT_EQ(Prompts.Calls()[1].Kind, PromptKind::OpenFile);
    EXPECT_EQ(Prompts.Calls()[2].Kind, PromptKind::OpenFile);
    EXPECT_EQ(Lists(), before);
    EXPECT_EQ(Seen.Total(), 0);
}

TEST_F(AreaCommandsTest, ImportAppendsTheFileAndRedraws)
{
    // Both groups point at the file's second folder, "Incoming"; no group uses the first one,
    // which must therefore not be imported.
    const std::vector<AreasFileGroup> groups = {WriterGroup("Imported", EveryKindOfArea(), 2),
                                                WriterGroup("Also", {}, 2)};
    const std::vector<AreasFileFolder> folders = {{"Unused", -1}, {"Incoming", 0}};
    Home.WriteFile("picked.axp", AreasFileWriter::Exchange(groups, folders));
    const AreaLists before = Lists();
    Choose(Axp());
    Commands.ImportAreas();
    ExpectOnlyDialog(PromptKind::OpenFile, "Import Areas...", "Area Export Files (*.axp)|*.axp",
                     ModalBracket::HideAndFlag);

    AreaLists expected = before;
    const AreaLists read = ExpectedLists(groups, folders);
    expected.Folders.Add(read.Folders[2]);
    for (AreaGroup g : read.Groups) {
        // Folder numbers are shifted to fit the model: the file's folder 2 is added behind the two
        // existing folders and becomes folder 3.
        g.FolderIndex = 3;
        expected.Groups.Add(g);
    }
    EXPECT_EQ(Lists(), expected);
    EXPECT_EQ(Seen.Trees, std::vector<std::string>{""});
    EXPECT_EQ(Seen.Drawings, 1);

    // The dialogs of export and import share the name chosen last.
    Commands.ExportVisibleAreas();
    // No answer is queued for this second export, so it is cancelled; its record still shows the
    // name the dialog was opened with.
    EXPECT_EQ(Prompts.Calls().back().File.FileName, PathText(Axp()));
}

TEST_F(AreaCommandsTest, AnEmptyExchangeFileAddsNothingButStillRefreshes)
{
    // A folder that no group uses is dropped, so this file adds nothing, yet the tree and drawing
    // notices are still sent once each.
    Home.WriteFile("picked.axp", AreasFileWriter::Exchange({}, {{"Alone", -1}}));
    const AreaLists before = Lists();
    Choose(Axp());
    Commands.ImportAreas();
    EXPECT_EQ(Lists(), before);
    EXPECT_EQ(Seen.Trees.size(), 1u);
    EXPECT_EQ(Seen.Drawings, 1);
}

TEST_F(AreaCommandsTest, AForeignOrDamagedFileIsReportedAndChangesNothing)
{
    const SampleAreas sample = SampleAreaFile();
    const std::string good = AreasFileWriter::Exchange(sample.Groups, sample.Folders);
    struct Case {
        const char* What;
        std::string Bytes;
        QString Text;
        QString Title;
    };
    // The first case is a well-formed file of another format and gets its own message and title.
    // The second lacks only its last byte. The third keeps all groups but only one folder, so
    // group 2 points at folder 2 of 1.
    const Case cases[] = {
        {"areas file", AreasFileWriter::V3(sample.Groups, sample.Folders),
         "Wrong Export Area File version. Disregarding...", QCoreApplication::applicationName()},
        {"cut short", good.substr(0, good.size() - 1), "The file \"picked.axp\" cannot be imported: ", "Error"},
        {"folder index outside", AreasFileWriter::Exchange(sample.Groups, {sample.Folders[0]}),
         "The file \"picked.axp\" cannot be imported: ", "Error"},
    };
    const AreaLists before = Lists();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Cleared for each case, so that the count of two below means this case's dialog and its
        // message box.
        Prompts.ClearCalls();
        Home.WriteFile("picked.axp", c.Bytes);
        Choose(Axp());
        Commands.ImportAreas();
        ASSERT_EQ(Prompts.Calls().size(), 2u);
        const PromptRecord& box = Prompts.Calls()[1];
        EXPECT_TRUE(box.Text.startsWith(c.Text)) << box.Text.toStdString();
        EXPECT_EQ(box.Title, c.Title);
        EXPECT_EQ(box.Bracket, ModalBracket::HideAndFlag);
        EXPECT_EQ(Lists(), before);
    }
    // Checked once after the loop, so it covers every case: a refused file sends no notices.
    EXPECT_EQ(Seen.Total(), 0);
}

TEST_F(AreaCommandsTest, MissionImportAddsTheMissionAndRefreshesEveryView)
{
    // The title becomes the folder's name, the target line goes into the group "STPs", and the ppt
    // line makes a group of its own, "PPT_2".
    Home.WriteFile("mission.ini", "[MISSION]\r\ntitle=Dawn\r\n[STPT]\r\ntarget_0=3279.98,6559.96,0,1\r\n"
                                  "ppt_2=3279.98,3279.98,0,6076.11549\r\n");
    const AreaLists before = Lists();
    Choose(Home.Path() / "mission.ini");
    Commands.ImportFalconIni();
    ExpectOnlyDialog(PromptKind::OpenFile, "Open INI File", "Falcon ini files|*.ini", ModalBracket::HideAndFlag);
    ASSERT_EQ(Model.AreaFolders.Count(), before.Folders.Count() + 1);
    // The model held two folders and three groups, so the mission becomes folder 3 and its groups
    // come in as 4 and 5.
    EXPECT_EQ(Model.AreaFolders[3], (AreaFolder{"Dawn", FlagTrue}));
    ASSERT_EQ(Model.AreaGroups.Count(), before.Groups.Count() + 2);
    EXPECT_EQ(Model.AreaGroups[4].Name, "STPs");
    EXPECT_EQ(Model.AreaGroups[5].Name, "PPT_2");
    EXPECT_EQ(Model.AreaGroups[5].FolderIndex, 3);
    EXPECT_EQ(Seen.Trees, std::vector<std::string>{""});
    EXPECT_EQ(Seen.Drawings, 1);
    // Unlike the mission import, the exchange file tests check only the tree and drawing notices;
    // here the group list must be refreshed as well.
    EXPECT_EQ(Seen.GroupLists, 1);
}

TEST_F(AreaCommandsTest, AMissionFileThatCannotBeUsedAddsNothing)
{
    struct Case {
        const char* What;
        std::string Bytes;
        QString Text;
    };
    // In the second case target_0 is valid and only target_5 fails, since 1e12 is far above the
    // 32-bit limit of about 4.3e9. The lists must still be unchanged, so nothing may be added
    // before the whole file has been read.
    const Case cases[] = {
        {"no title", "[STPT]\r\ntarget_0=3279.98,6559.96,0,1\r\n",
         "It doesn't seem to be a valid Falcon BMS ini file."},
        {"type code beyond 32 bits", "[MISSION]\r\ntitle=T\r\n[STPT]\r\ntarget_0=1,1,1,1\r\ntarget_5=1,1,1,1e12\r\n",
         "The file \"mission.ini\" cannot be imported: "},
    };
    const AreaLists before = Lists();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Prompts.ClearCalls();
        Home.WriteFile("mission.ini", c.Bytes);
        Choose(Home.Path() / "mission.ini");
        Commands.ImportFalconIni();
        ASSERT_EQ(Prompts.Calls().size(), 2u);
        EXPECT_TRUE(Prompts.Calls()[1].Text.startsWith(c.Text)) << Prompts.Calls()[1].Text.toStdString();
        EXPECT_EQ(Lists(), before);
    }
    EXPECT_EQ(Seen.Total(), 0);
}
