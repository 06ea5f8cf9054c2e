// The current theater's areas file in a temporary program folder: load, save, and what happens to a file
// that cannot be loaded or a save that fails.
#include "display/areas/AreaFileStore.h"
#include "appkit/ScriptedPrompter.h"
#include "common/AtomicFile.h"
#include "tests/areas/AreaFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

namespace {

// Sorted because a directory iterator gives its entries in no specified order. Comparing the whole
// folder also shows temporary files left behind by a save.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Gives each test a store for the theater Korea in its own temporary folder, with a prompter that
// records boxes instead of showing them.
class AreaFileStoreTest : public ::testing::Test {
protected:
    AreaFileStoreTest()
    {
        TheaterRecord korea;
        korea.Name = "Korea";
        korea.Size = 1024;
        Settings.Maps.Add(korea);
        // The map list counts from one, so this selects Korea, whose name becomes the start of the
        // file name.
        Settings.CurrentMap = 1;
        std::filesystem::create_directories(Home.Path() / "Theaters");
        Model.AddObserver(Tree);
    }

    std::filesystem::path File() const { return Home.Path() / "Theaters" / "Korea_Areas.dat"; }
    void Write(const std::string& bytes) const { Home.WriteFile("Theaters/Korea_Areas.dat", bytes); }
    std::string Read() const { return Home.ReadFile("Theaters/Korea_Areas.dat"); }
    // Adds the least that makes a saveable model: a folder and a group with one area that refers
    // to it. The index 1 stays valid on repeated calls, because new folders go to the end.
    void AddSomething()
    {
        Model.AreaFolders.Add(AreaFolder{"New Folder", FlagTrue});
        AreaGroup group;
        group.Name = "New Area Group";
        group.Visible = FlagTrue;
        group.FolderIndex = 1;
        group.Areas.Add(NewAreaRecord());
        Model.AreaGroups.Add(group);
    }

    TempHome Home;
    SettingsRecord Settings;
    ScriptedPrompter Prompts;
    AreaModel Model;
    AreaNotices Tree;
    // Declared last because it refers to the members above, which must exist before it and outlive
    // it. The theater is passed as a function, so a test can change Settings after the store is
    // built and the store sees it.
    AreaFileStore Store{AreaFilesContext{Home.Path(), [this] { return Settings.CurrentTheater(); }, Prompts, Model}};
};

TEST_F(AreaFileStoreTest, WithoutAFileTheListsAreEmptiedSilentlyAndTheSaveWritesAnEmptyFile)
{
    // Filled first, so that empty lists afterwards prove that the load cleared them and did not
    // simply leave them alone.
    AddSomething();
    Store.LoadAreasFile();
    EXPECT_TRUE(Model.AreaFolders.Empty());
    EXPECT_TRUE(Model.AreaGroups.Empty());
    EXPECT_TRUE(Prompts.Calls().empty());
    // A missing file is no fault, so an empty list may be written here; after a file has been set
    // aside, the same save writes nothing.
    ASSERT_TRUE(Store.SaveAreasFile().Ok());
    EXPECT_EQ(Read(), AreasFileWriter::V3({}, {}));
}

TEST_F(AreaFileStoreTest, AVersion3FileLoadsAndSavesBackByteForByte)
{
    const SampleAreas sample = SampleAreaFile();
    const std::string file = AreasFileWriter::V3(sample.Groups, sample.Folders);
    Write(file);
    Store.LoadAreasFile();
    EXPECT_EQ(Model.AreaFolders, ExpectedLists(sample.Groups, sample.Folders).Folders);
    EXPECT_EQ(Model.AreaGroups, ExpectedLists(sample.Groups, sample.Folders).Groups);
    EXPECT_TRUE(Prompts.Calls().empty());
    // The load itself rebuilds no window: the theater reload does that through RefreshList.
    EXPECT_TRUE(Tree.Trees.empty());
    Store.RefreshList("");
    EXPECT_EQ(Tree.Trees, std::vector<std::string>{""});

    // Replaces the file on disk, so that a save that did nothing could not pass for one that wrote
    // the same bytes.
    Write("other bytes");
    ASSERT_TRUE(Store.SaveAreasFile().Ok());
    EXPECT_EQ(Read(), file);
    EXPECT_EQ(FolderEntries(Home.Path() / "Theaters"), std::vector<std::string>{"Korea_Areas.dat"});
}

TEST_F(AreaFileStoreTest, AVersion2FileIsWrittenBackAsVersion3)
{
    AreasFileArea area = EveryKindOfArea()[4];
    // The altitude is 0 because version 2 has no place for one; any other value would be lost and
    // spoil the comparison at the end.
    area.Points = {{1, 2, 3, 0}};
    Write(AreasFileWriter::V2({WriterGroup("A", {area}), WriterGroup("B", {})}));
    Store.LoadAreasFile();
    ASSERT_EQ(Model.AreaGroups.Count(), 2u);
    ASSERT_TRUE(Store.SaveAreasFile().Ok());
    // From here the same area stands for the expected result: the fields that version 2 lacks take
    // their defaults, while the rest must survive load and save.
    area.WaypointAltFont = {"OCR A Extended", 8, 8, -1};
    area.TextFont.Strikethru = 0;
    area.TextFont.Underline = 0;
    EXPECT_EQ(Read(), AreasFileWriter::V3({WriterGroup("A", {area}), WriterGroup("B", {})}, {{"General", -1}}));
}

TEST_F(AreaFileStoreTest, AFileThatCannotBeLoadedIsReportedSetAsideAndNotReplacedByAnEmptyOne)
{
    const SampleAreas sample = SampleAreaFile();
    const std::string good = AreasFileWriter::V3(sample.Groups, sample.Folders);
    struct Case {
        const char* What;
        std::string Bytes;
        QString Text; // the start of the message
        QString Title;
        MsgIcon Icon;
    };
    // A wrong version is announced under the program's name without an icon, damage as an error
    // with an exclamation mark. The last case keeps only the first folder, which leaves a group
    // pointing past the end of the list.
    const Case cases[] = {
        {"other version", AreasFileWriter::WithHeader("Area File v4", sample.Groups, sample.Folders),
         "Wrong Area File version. Disregarding...", QCoreApplication::applicationName(), MsgIcon::None},
        {"lower-case header", AreasFileWriter::WithHeader("area file v3", {}, {}),
         "Wrong Area File version. Disregarding...", QCoreApplication::applicationName(), MsgIcon::None},
        {"cut short", good.substr(0, good.size() - 50),
         "The areas file \"Korea_Areas.dat\" cannot be loaded: ", "Error", MsgIcon::Exclamation},
        {"folder index past the folders", AreasFileWriter::V3(sample.Groups, {sample.Folders[0]}),
         "The areas file \"Korea_Areas.dat\" cannot be loaded: ", "Error", MsgIcon::Exclamation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Starts each case with an empty folder: with the previous case's file still there, the
        // next one would be set aside as ".damaged2" and the path checked below would be wrong.
        std::filesystem::remove_all(Home.Path() / "Theaters");
        std::filesystem::create_directories(Home.Path() / "Theaters");
        Prompts.ClearCalls();
        Write(c.Bytes);
        // The lists hold something before the load, as they do when the theater changes, and must
        // not keep it when the new file fails.
        AddSomething();
        Store.LoadAreasFile();
        EXPECT_TRUE(Model.AreaFolders.Empty());
        EXPECT_TRUE(Model.AreaGroups.Empty());
        ASSERT_EQ(Prompts.Calls().size(), 1u);
        const PromptRecord& box = Prompts.Calls()[0];
        EXPECT_TRUE(box.Text.startsWith(c.Text)) << box.Text.toStdString();
        EXPECT_EQ(box.Title, c.Title);
        EXPECT_EQ(box.Icon, c.Icon);
        EXPECT_EQ(box.Buttons, MsgButtons::Ok);
        EXPECT_EQ(box.Bracket, ModalBracket::HideAndFlag);

        const std::filesystem::path aside = Home.Path() / "Theaters" / "Korea_Areas.dat.damaged";
        EXPECT_EQ(Store.SetAsidePath(), aside);
        EXPECT_EQ(Home.ReadFile("Theaters/Korea_Areas.dat.damaged"), c.Bytes);
        // Succeeds without writing: right after a file was set aside, empty lists mean that
        // nothing was loaded, not that the user deleted everything.
        ASSERT_TRUE(Store.SaveAreasFile().Ok());
        EXPECT_FALSE(std::filesystem::exists(File()));

        // Once something is made, it is saved; the file set aside stays as it was.
        AddSomething();
        ASSERT_TRUE(Store.SaveAreasFile().Ok());
        EXPECT_EQ(Read(), EncodeAreasFile(Model.AreaFolders, Model.AreaGroups));
        EXPECT_EQ(Home.ReadFile("Theaters/Korea_Areas.dat.damaged"), c.Bytes);
        // And from then on an emptied list is saved too.
        Model.Clear();
        ASSERT_TRUE(Store.SaveAreasFile().Ok());
        EXPECT_EQ(Read().size(), EmptyAreasFileSize);
    }
}

TEST_F(AreaFileStoreTest, ASecondDamagedFileIsSetAsideBesideTheFirst)
{
    Write("first damage");
    Store.LoadAreasFile();
    Write("second damage");
    Store.LoadAreasFile();
    // The first name is taken, so the second file gets the next free one and the first keeps its
    // bytes.
    EXPECT_EQ(Store.SetAsidePath(), Home.Path() / "Theaters" / "Korea_Areas.dat.damaged2");
    EXPECT_EQ(Home.ReadFile("Theaters/Korea_Areas.dat.damaged"), "first damage");
    EXPECT_EQ(Home.ReadFile("Theaters/Korea_Areas.dat.damaged2"), "second damage");
    EXPECT_EQ(Prompts.Calls().size(), 2u);
}

TEST_F(AreaFileStoreTest, AFileThatCannotBeSetAsideIsNeverOverwritten)
{
    Home.WriteFile("Theaters/Korea_Areas.dat.damaged", "");
    // Together with the plain ".damaged" above this takes the names up to ".damaged999", so that
    // the store runs out of names to move the file to.
    for (int n = 2; n < 1000; ++n) {
        Home.WriteFile("Theaters/Korea_Areas.dat.damaged" + std::to_string(n), "");
    }
    Write("damaged");
    Store.LoadAreasFile();
    ASSERT_EQ(Prompts.Calls().size(), 1u);
    EXPECT_TRUE(Prompts.Calls()[0].Text.contains("could not be set aside"));
    EXPECT_TRUE(Store.SetAsidePath().empty());
    AddSomething();
    // The unreadable file is still in its place and is the only copy, so even a save with real
    // content must fail and name the file rather than write over it.
    const Status saved = Store.SaveAreasFile();
    EXPECT_FALSE(saved.Ok());
    EXPECT_NE(saved.Error().find("Korea_Areas.dat"), std::string::npos);
    EXPECT_EQ(Read(), "damaged");
}

TEST_F(AreaFileStoreTest, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    const std::string old = AreasFileWriter::V3({}, {});
    Write(old);
    Store.LoadAreasFile();
    AddSomething();
    // Fails once while the new content is written and once when it is to take the old file's
    // place. In both cases the old bytes must stay and no temporary file may remain.
    for (FailingFileWriter::Step step : {FailingFileWriter::Step::Write, FailingFileWriter::Step::Replace}) {
        // Declared before the override that refers to it, so it is destroyed after it.
        FailingFileWriter failing(step);
        FileWriterOverride scope(failing);
        const Status saved = Store.SaveAreasFile();
        EXPECT_FALSE(saved.Ok());
        EXPECT_NE(saved.Error().find("Injected write failure"), std::string::npos);
        EXPECT_EQ(Read(), old);
        EXPECT_EQ(FolderEntries(Home.Path() / "Theaters"), std::vector<std::string>{"Korea_Areas.dat"});
    }
}

TEST_F(AreaFileStoreTest, ATheaterNameThatIsNoPlainFileNameReadsAndWritesNothing)
{
    // From inside Theaters this name would lead one folder up, where the next line puts a loadable
    // file; if the store followed the path, its group would turn up in the model.
    Settings.Maps[1].Name = "../Korea";
    Home.WriteFile("Korea_Areas.dat", AreasFileWriter::V3({WriterGroup("G", {})}, {{"F", -1}}));
    Store.LoadAreasFile();
    EXPECT_TRUE(Model.AreaGroups.Empty());
    // With empty lists there is nothing to lose, so skipping the write counts as success; once
    // areas exist, the same save has to report that they cannot be stored.
    EXPECT_TRUE(Store.SaveAreasFile().Ok());
    AddSomething();
    EXPECT_FALSE(Store.SaveAreasFile().Ok());
    EXPECT_EQ(FolderEntries(Home.Path() / "Theaters"), std::vector<std::string>{});
}
