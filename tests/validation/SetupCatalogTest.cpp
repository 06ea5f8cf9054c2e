// The operations behind the setup windows: names that become file names, add, import, delete and store
// keeping list, files and settings in step (also when a write fails), the editor's configuration entries,
// paths and check lines, the error window's texts, and forced validation on the real relay core.
#include "server/validation/SetupCatalog.h"
#include "ChannelHarness.h"
#include "common/AtomicFile.h"
#include "platform/sys/FileChecksum.h"
#include "server/validation/ErrorListText.h"
#include "server/validation/SetupEditing.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The separator is a string of its own because a \x escape takes in every hex digit that follows
// it: written in one literal, "CURSET\x1e4" would be read as the single escape \x1e4.
const std::string Rs = "\x1e";

// Returns bare file names, without going into subfolders. Directory iteration has no defined
// order, so the set gives the comparisons a stable one. The iterator throws when the folder is
// missing, so the store must exist before this is called.
std::set<std::string> StoreFiles(const std::filesystem::path& store)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Copies the texts in list order into a plain vector, so one EXPECT_EQ checks count, order and
// content together. The result counts from 0 although the list counts from 1.
std::vector<std::string> Texts(const OneBasedList<SetupLine>& lines)
{
    std::vector<std::string> out;
    for (const SetupLine& line : lines) {
        out.push_back(line.Text);
    }
    return out;
}

// A catalog over a store folder whose settings writes are counted and can be made to fail.
struct CatalogFixture {
    // Members are initialized in the order they are declared: store is built from home, and the
    // catalog is given setups and store, so all three must stay above it.
    TempHome home;
    OneBasedList<SetupInfo> setups;
    std::filesystem::path store = home.Path() / "SetupStore";
    int settingsWrites = 0;
    bool settingsFail = false;
    // Holds the list's length at each settings write that succeeded, which shows whether the list
    // had already changed when the settings were written.
    std::vector<std::size_t> countsWritten;
    // The callback stands in for writing the settings file. It captures this, so a fixture must
    // not be copied or moved once built; the tests keep it as a local variable.
    SetupCatalog catalog{setups, store, [this] {
                             // Counted before the failure check, so settingsWrites includes failed
                             // attempts while countsWritten does not.
                             ++settingsWrites;
                             if (settingsFail) {
                                 return Status::Fail("Dunmarle.ini could not be written");
                             }
                             countsWritten.push_back(setups.Count());
                             return Status{};
                         }};

    // The body runs after the member initializers, so the catalog is constructed before its folder
    // exists; the folder is there by the time a test makes its first call.
    CatalogFixture() { std::filesystem::create_directories(store); }
};

} // namespace

// Two functions are checked on the same names. SetupFileStem turns whatever it is given into a
// usable file name, while TypedSetupNameProblem decides whether a typed name is accepted at all. A
// changed stem does not imply a refusal: "  Spaced Out  " is trimmed and ".hidden" gets an
// underscore, yet both are accepted.
TEST(SetupNames, FileStemsAndTypedNames)
{
    struct Case {
        std::string Name;
        std::string Stem;
        bool Refused;
    };
    // In "../../etc/passwd" the slashes are dropped, leaving "....etcpasswd", and the leading dot
    // then brings the underscore: "_....etcpasswd". When nothing remains, as with "\\/:", the stem
    // is "New". Windows device names get an underscore even with an extension (com1.txt), but
    // "Console" only begins like one and stays. Eighty characters are cut to 64, and a byte above
    // 0x7f passes through unchanged.
    const std::vector<Case> cases = {
        {"Alpha", "Alpha", false},
        {"New Setup 01", "New Setup 01", false},
        {"..\\evil", "_..evil", true},
        {"../../etc/passwd", "_....etcpasswd", true},
        {"  Spaced Out  ", "Spaced Out", false},
        {".hidden", "_.hidden", false},
        {" \t ", "New", true},
        {"C:\\Windows\\x", "CWindowsx", true},
        {"a|b<c>d?e*f\"g", "abcdefg", true},
        {"tab\there", "tabhere", true},
        {"CON", "_CON", true},
        {"com1.txt", "_com1.txt", true},
        {"Console", "Console", false},
        {"\\/:", "New", true},
        {"", "New", true},
        {std::string(80, 'x'), std::string(64, 'x'), true},
        {"Caf\xe9 night", "Caf\xe9 night", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupFileStem(c.Name), c.Stem) << c.Name;
        // An empty problem text means the name is accepted, hence the negation.
        EXPECT_EQ(!TypedSetupNameProblem(c.Name).empty(), c.Refused) << c.Name;
    }
}

TEST(SetupCatalog, AddProposesTheFirstFreeNumberAndWritesFileThenSettings)
{
    CatalogFixture f;
    // With no setups at all the numbering starts at 01, padded to two digits.
    EXPECT_EQ(f.catalog.ProposeName(), "New Setup 01");
    ASSERT_TRUE(f.catalog.Add("New Setup 01", SetupBms));
    ASSERT_TRUE(f.catalog.Add("New Setup 02", SetupFreeFalcon));
    EXPECT_EQ(f.catalog.ProposeName(), "New Setup 03");
    // The stored form is the name on the first line, then one line per check, each ended by CR LF.
    // A new setup has just its CURSET line, here with the code 2 for SetupFreeFalcon.
    EXPECT_EQ(f.home.ReadFile("SetupStore/New Setup 02.stp"), "New Setup 02\r\nCURSET" + Rs + "2\r\n");
    ASSERT_EQ(f.setups.Count(), 2u);
    // An added setup starts disabled, whereas an imported one starts enabled.
    EXPECT_FALSE(f.setups[2].Enabled);
    EXPECT_EQ(f.setups[2].FileName, "New Setup 02.stp");
    // At the first settings write the list held one setup, at the second two: the new entry is in
    // the list before the settings are written.
    EXPECT_EQ(f.countsWritten, (std::vector<std::size_t>{1, 2}));

    // The same name in another letter case is taken; an unsafe name is refused; neither writes anything.
    EXPECT_FALSE(f.catalog.Add("new setup 01", SetupBms));
    EXPECT_FALSE(f.catalog.Add("..\\up", SetupBms));
    EXPECT_EQ(f.setups.Count(), 2u);
    // Still the two writes of the successful adds, so both refusals came before the settings
    // callback was reached.
    EXPECT_EQ(f.settingsWrites, 2);

    // Deleting the first setup frees its number again; only its file goes.
    ASSERT_TRUE(f.catalog.Delete(1));
    // The lowest free number is proposed, not the highest plus one: 02 is still in use, yet 01
    // comes back.
    EXPECT_EQ(f.catalog.ProposeName(), "New Setup 01");
    EXPECT_EQ(StoreFiles(f.store), std::set<std::string>{"New Setup 02.stp"});
    ASSERT_EQ(f.setups.Count(), 1u);
    EXPECT_EQ(f.setups[1].Name, "New Setup 02");
}

// The settings callback fails while the store itself stays writable, so each operation has to take
// back what it had already done to the list or the files and report the failure.
TEST(SetupCatalog, AFailedSettingsWriteUndoesAddImportAndDelete)
{
    CatalogFixture f;
    ASSERT_TRUE(f.catalog.Add("Alpha", SetupBms));
    // The source is a well-formed setup, which leaves the failing settings write as the reason for
    // the import to fail.
    const std::filesystem::path source = f.home.WriteFile("outside/beta.stp", "Beta\r\nCURSET" + Rs + "4\r\n");
    f.settingsFail = true;
    EXPECT_FALSE(f.catalog.Add("Gamma", SetupBms));
    EXPECT_FALSE(f.catalog.Import(source));
    EXPECT_FALSE(f.catalog.Delete(1));
    EXPECT_FALSE(f.catalog.SetEnabled(1, true));
    ASSERT_EQ(f.setups.Count(), 1u);
    EXPECT_EQ(f.setups[1].Name, "Alpha");
    EXPECT_FALSE(f.setups[1].Enabled);
    // Checks both directions of undoing: no file is left behind for Gamma or Beta, and Alpha's
    // file is still there after the failed delete.
    EXPECT_EQ(StoreFiles(f.store), std::set<std::string>{"Alpha.stp"});
}

// Follows one file through import: the first line becomes the setup's name unchanged, the file
// name is derived from it, comments and padding go, and checks whose path is not accepted are
// dropped and counted.
TEST(SetupCatalog, ImportKeepsTheNameStoresUniqueSafeFilesAndDropsChecksOutsideTheSimulator)
{
    CatalogFixture f;
    // Four CHKSUM lines must go: one climbs out with "..", one names a drive, one starts at the
    // root and one has no path. Data\ok.dat stays, so three lines remain: CURSET, that CHKSUM and
    // CONFIG.
    const std::filesystem::path source = f.home.WriteFile(
        "outside/alpha.stp", "..\\Alpha\r\n// a comment\r\n  CURSET" + Rs + "4  \r\nCHKSUM" + Rs + "..\\win.ini" + Rs +
                                 "1\r\nCHKSUM" + Rs + "C:\\boot.ini" + Rs + "2\r\nCHKSUM" + Rs + "\\root.dat" + Rs +
                                 "3\r\nCHKSUM" + Rs + "Data\\ok.dat" + Rs + "4\r\nCHKSUM\r\nCONFIG" + Rs + "g_a" + Rs +
                                 "1\r\n");
    // The same source is imported twice, so the second copy meets a file name already taken. Each
    // import is appended, giving the indexes 1 and 2.
    for (int i = 0; i < 2; ++i) {
        const Result<ImportReport> imported = f.catalog.Import(source);
        ASSERT_TRUE(imported) << imported.Error();
        EXPECT_EQ(imported->Index, static_cast<std::size_t>(i + 1));
        EXPECT_EQ(imported->DroppedChecks, 4u);
    }
    EXPECT_EQ(StoreFiles(f.store), (std::set<std::string>{"_..Alpha.stp", "_..Alpha(1).stp"}));
    ASSERT_EQ(f.setups.Count(), 2u);
    // Only the file name gets the "(1)"; both setups carry the same name, so a name does not
    // identify an imported setup.
    EXPECT_EQ(f.setups[2].Name, "..\\Alpha");
    EXPECT_EQ(f.setups[2].FileName, "_..Alpha(1).stp");
    EXPECT_TRUE(f.setups[2].Enabled);
    EXPECT_EQ(f.setups[2].CurSet, 4);
    EXPECT_EQ(Texts(f.setups[2].Lines),
              (std::vector<std::string>{"CURSET" + Rs + "4", "CHKSUM" + Rs + "Data\\ok.dat" + Rs + "4",
                                        "CONFIG" + Rs + "g_a" + Rs + "1"}));

    // Files that cannot be read add nothing and write nothing.
    const int writes = f.settingsWrites;
    // Three ways to be unreadable: a path that does not exist, a file without even a name line,
    // and a folder that has the right extension.
    const std::filesystem::path empty = f.home.WriteFile("outside/empty.stp", "");
    std::filesystem::create_directories(f.home.Path() / "outside" / "folder.stp");
    for (const std::filesystem::path& bad :
         {f.home.Path() / "outside" / "missing.stp", empty, f.home.Path() / "outside" / "folder.stp"}) {
        EXPECT_FALSE(f.catalog.Import(bad)) << bad;
    }
    EXPECT_EQ(f.setups.Count(), 2u);
    EXPECT_EQ(f.settingsWrites, writes);
    EXPECT_EQ(StoreFiles(f.store).size(), 2u);
}

TEST(SetupCatalog, DeleteOfTheMiddleSetupMovesTheLaterOnesDown)
{
    CatalogFixture f;
    for (const char* name : {"One", "Two", "Three"}) {
        ASSERT_TRUE(f.catalog.Add(name, SetupBms));
    }
    ASSERT_TRUE(f.catalog.Delete(2));
    EXPECT_EQ(StoreFiles(f.store), (std::set<std::string>{"One.stp", "Three.stp"}));
    ASSERT_EQ(f.setups.Count(), 2u);
    EXPECT_EQ(f.setups[2].Name, "Three");
    // Two setups are left, so index 3 is now past the end and the call fails instead of touching a
    // neighbour.
    EXPECT_FALSE(f.catalog.Delete(3));
}

// Replace rewrites a setup under its existing file name. The link between the list entry and its
// file therefore survives a change of name, and the enabled flag is not reset.
TEST(SetupCatalog, ReplaceKeepsFileNameAndEnabledAndChangesNothingWhenTheFileCannotBeWritten)
{
    CatalogFixture f;
    ASSERT_TRUE(f.catalog.Add("Alpha", SetupBms));
    ASSERT_TRUE(f.catalog.SetEnabled(1, true));
    // The lines hold no name; it is passed separately and becomes the first line of the file.
    OneBasedList<SetupLine> lines;
    lines.Add(SetupLine{"CURSET" + Rs + "4"});
    lines.Add(SetupLine{"CURTHE" + Rs + "Korea"});
    ASSERT_TRUE(f.catalog.Replace(1, "Renamed", lines));
    EXPECT_EQ(f.home.ReadFile("SetupStore/Alpha.stp"), "Renamed\r\nCURSET" + Rs + "4\r\nCURTHE" + Rs + "Korea\r\n");
    EXPECT_EQ(f.setups[1].FileName, "Alpha.stp");
    EXPECT_TRUE(f.setups[1].Enabled);
    // The renamed setup's old file name is still taken.
    EXPECT_FALSE(f.catalog.Add("Alpha", SetupBms));

    // A folder where the store should be: the write fails and the setup stays as it was.
    std::filesystem::remove_all(f.store);
    // A regular file in place of the folder makes any write below that path fail, whatever rights
    // the test runs with.
    f.home.WriteFile("SetupStore", "not a folder");
    EXPECT_FALSE(f.catalog.Replace(1, "Lost", OneBasedList<SetupLine>{}));
    EXPECT_EQ(f.setups[1].Name, "Renamed");
    // An empty list was passed, so a count of 2 shows that the entry was not changed ahead of the
    // failed write.
    EXPECT_EQ(f.setups[1].Lines.Count(), 2u);
}

// The first half reads a configuration file into entries, the second asks which entries and which
// theater a setup already checks.
TEST(SetupEditing, ConfigurationEntriesKeepTheFileOrderAndRepeatedNames)
{
    TempHome home;
    // Three of the six lines are entries. The keyword matches in any case but only as a whole
    // word, so "setx" is skipped. A trailing comment is cut from the value, outer blanks are
    // trimmed while the blank inside "two words" stays, and the last line counts without a line
    // break.
    const std::filesystem::path cfg = home.WriteFile("falcon bms.cfg", "set g_a 1 // trailing\r\n"
                                                                       "// set g_commented 1\r\n"
                                                                       "   \r\n"
                                                                       "SeT g_b   two words  \n"
                                                                       "setx g_c 3\r\n"
                                                                       "set g_a 2");
    const Result<OneBasedList<CfgEntry>> read = LoadCfgFile(cfg);
    ASSERT_TRUE(read) << read.Error();
    ASSERT_EQ(read->Count(), 3u);
    EXPECT_EQ((*read)[1], (CfgEntry{"g_a", "1", false}));
    EXPECT_EQ((*read)[2], (CfgEntry{"g_b", "two words", false}));
    // The repeated g_a is a separate entry in its file position; it neither overwrites nor merges
    // with the first.
    EXPECT_EQ((*read)[3], (CfgEntry{"g_a", "2", false}));
    EXPECT_FALSE(LoadCfgFile(home.Path() / "missing.cfg"));

    SetupInfo setup;
    setup.Lines.Add(SetupLine{"CONFIG" + Rs + "g_a" + Rs + "old"});
    setup.Lines.Add(SetupLine{"CURTHE" + Rs + "Korea"});
    // Only the name is compared: the setup holds the value "old", which the file does not have.
    EXPECT_TRUE(IsCfgEntryInSetup(setup, "g_a"));
    EXPECT_FALSE(IsCfgEntryInSetup(setup, "g_b"));
    // Korea does occur in the setup, but in a CURTHE line; only CONFIG lines count here.
    EXPECT_FALSE(IsCfgEntryInSetup(setup, "Korea"));
    EXPECT_EQ(VerifiedTheater(setup), std::optional<std::string>("Korea"));
    EXPECT_EQ(VerifiedTheater(SetupInfo{}), std::nullopt);
}

TEST(SetupEditing, PathsRelativeToTheBaseFolder)
{
    struct Case {
        std::string Base;
        std::string Full;
        std::string Relative;
    };
    // The base may come with or without its final backslash and the result is the same: no leading
    // separator, a trailing one for folders, and an empty string for the base itself.
    for (const Case& c : std::vector<Case>{{"C:\\BMS\\", "C:\\BMS\\Data\\", "Data\\"},
                                           {"C:\\BMS", "C:\\BMS\\Data\\Art\\", "Data\\Art\\"},
                                           {"C:\\BMS\\", "C:\\BMS\\", ""},
                                           {"C:\\BMS", "C:\\BMS", ""}}) {
        EXPECT_EQ(RelativePath(c.Base, c.Full), c.Relative) << c.Full;
    }
    // The trailing backslash is kept, and a file directly in the base has the empty string as its
    // folder. FileSelection::CountIn takes folders in this same form.
    EXPECT_EQ(ParentFolder("Data\\Art\\a.dds"), "Data\\Art\\");
    EXPECT_EQ(ParentFolder("a.dds"), "");

    struct Safe {
        std::string Path;
        bool Ok;
    };
    // Either slash may separate parts, but each part must be a real name: "." and ".." are refused
    // wherever they stand, as is the empty part left by a doubled or trailing separator. Paths
    // from a root or drive, control characters and the empty path are refused too.
    for (const Safe& c : std::vector<Safe>{{"Data\\a.dat", true},
                                           {"a.dat", true},
                                           {"Data/a.dat", true},
                                           {"..\\a.dat", false},
                                           {"Data\\..\\..\\a.dat", false},
                                           {".\\a.dat", false},
                                           {"\\a.dat", false},
                                           {"/etc/passwd", false},
                                           {"C:\\a.dat", false},
                                           {"Data\\\\a.dat", false},
                                           {"Data\\", false},
                                           {"a\x01.dat", false},
                                           {"", false}}) {
        EXPECT_EQ(IsSafeChecksumPath(c.Path), c.Ok) << c.Path;
    }
}

TEST(SetupEditing, ChecksumFilesOfASetupAreFoundInAnyCaseAndNeverOutsideTheBase)
{
    TempHome home;
    const std::filesystem::path base = home.Path() / "bms";
    home.WriteFile("bms/Data/Art/ckpit.dat", "abc");
    // This file exists just above the base, so its absence from the results is due to its path and
    // not to a missing file.
    home.WriteFile("secret.txt", "secret");
    SetupInfo setup;
    for (const char* path : {"data\\ART\\Ckpit.dat", "Data\\gone.dat", "..\\secret.txt"}) {
        setup.Lines.Add(SetupLine{"CHKSUM" + Rs + path + Rs + "0"});
    }
    const OneBasedList<std::string> files = ExistingChecksumFiles(setup, base);
    ASSERT_EQ(files.Count(), 1u);
    // The path comes back as the setup spells it, not as the disk does.
    EXPECT_EQ(files[1], "data\\ART\\Ckpit.dat");

    Crc32FileChecksum crc;
    const Result<std::string> sum = ChecksumBelow(crc, base, "Data\\Art\\ckpit.dat");
    ASSERT_TRUE(sum) << sum.Error();
    // 352441C2 is the standard CRC-32 of the three bytes "abc", written as eight upper-case hex
    // digits.
    EXPECT_EQ(sum.Value(), "352441C2");
    EXPECT_FALSE(ChecksumBelow(crc, base, "..\\secret.txt"));
    EXPECT_FALSE(ChecksumBelow(crc, base, "Data\\gone.dat"));
}

TEST(SetupEditing, SelectionCountsPerFolderAndCheckLinesInOrder)
{
    FileSelection selection;
    selection.Select("Data\\b.dat");
    selection.Select("a.dat");
    selection.Select("Data\\c.dat");
    // Paths are compared without regard to case, so selecting, unselecting and counting work with
    // any spelling.
    EXPECT_TRUE(selection.IsSelected("DATA\\B.DAT"));
    EXPECT_EQ(selection.CountIn("Data\\"), 2);
    EXPECT_EQ(selection.CountIn("data\\"), 2);
    // Counts files directly in the folder: of the three selected only a.dat is in the base, and
    // the two below Data are not added.
    EXPECT_EQ(selection.CountIn(""), 1);
    selection.Unselect("data\\b.dat");
    EXPECT_EQ(selection.CountIn("Data\\"), 1);

    SetupChoices choices;
    choices.CurSet = SetupBms;
    choices.Theater = "Korea KTO";
    choices.Config = {CfgEntry{"g_a", "1", true}, CfgEntry{"g_a", "2", true}};
    choices.Files = selection.Files();
    // The checksums are matched to the files by position, so 0000000A belongs to a.dat and
    // 0000000B to Data\c.dat. They are passed in ready-made, so no file has to exist here.
    const std::vector<std::string> sums = {"0000000A", "0000000B"};
    // Without the theater ticked no CURTHE line, whatever theater is shown.
    EXPECT_EQ(Texts(BuildSetupLines(choices, sums)),
              (std::vector<std::string>{"CURSET" + Rs + "4", "CONFIG" + Rs + "g_a" + Rs + "1",
                                        "CONFIG" + Rs + "g_a" + Rs + "2", "CHKSUM" + Rs + "a.dat" + Rs + "0000000A",
                                        "CHKSUM" + Rs + "Data\\c.dat" + Rs + "0000000B"}));
    choices.VerifyTheater = true;
    // Index 1 is the second line, as the vector counts from 0: the theater comes right after
    // CURSET and ahead of the CONFIG lines.
    EXPECT_EQ(Texts(BuildSetupLines(choices, sums))[1], "CURTHE" + Rs + "Korea KTO");
}

TEST(ErrorListText, WindowLinesCaptionClipboardAndFile)
{
    OneBasedList<SetupInfo> setups;
    SetupInfo setup;
    setup.Name = "Alpha";
    setup.CurSet = 4;
    for (const std::string& line : {"CURSET" + Rs + "4", "CONFIG" + Rs + "g_a" + Rs + "1",
                                    "CHKSUM" + Rs + "a.dat" + Rs + "1", "CURTHE" + Rs + "Korea"}) {
        setup.Lines.Add(SetupLine{line});
    }
    setups.Add(setup);
    PlayerRecord player;
    player.Name = "Viper";
    player.SetupName = "Alpha";
    player.SetupNum = 1;
    player.Status = "X";
    // Errors are line numbers in the player's setup, counted from 1: 2 is the CONFIG line, 3 the
    // CHKSUM line and 4 the CURTHE line. The window turns them into sentences; clipboard and file
    // list the bare numbers.
    for (const std::int16_t line : {2, 3, 4}) {
        player.Errors.Add(line);
    }
    EXPECT_EQ(ErrorWindowCaption(player), "Verification Errors for Viper(Alpha)");
    const OneBasedList<std::string> lines = ErrorWindowLines(player, setups);
    ASSERT_EQ(lines.Count(), 3u);
    EXPECT_EQ(lines[1], "The g_a entry in cofig file is differrent or absent");
    EXPECT_EQ(lines[3], "Your currently selected theater is different");
    EXPECT_EQ(ErrorListClipboardText(player, "14/12/2026 09:05"),
              "Verification Errors for Viper (Setup Name: Alpha)\r\nCreated: 14/12/2026 09:05\r\n\r\n2\r\n3\r\n4\r\n");
    // Differs from the clipboard text in one point: each number has a blank on both sides.
    EXPECT_EQ(
        ErrorListFileText(player, "14/12/2026 09:05"),
        "Verification Errors for Viper (Setup Name: Alpha)\r\nCreated: 14/12/2026 09:05\r\n\r\n 2 \r\n 3 \r\n 4 \r\n");

    // While a verification runs only the one line shows, even when failed lines have arrived.
    player.Status = "-";
    const OneBasedList<std::string> waiting = ErrorWindowLines(player, setups);
    ASSERT_EQ(waiting.Count(), 1u);
    EXPECT_EQ(waiting[1], "The player hasn't been verified yet or a verification hasn't finished yet");

    // Day, month, four-digit year and 24-hour time with the locale's own separators.
    const QDateTime when(QDate(2026, 3, 7), QTime(21, 5, 59));
    EXPECT_EQ(CreatedStamp(when, QLocale(QLocale::English, QLocale::UnitedKingdom)), "07/03/2026 21:05");
    EXPECT_EQ(CreatedStamp(when, QLocale(QLocale::German, QLocale::Germany)), "07.03.2026 21:05");
    // Only the separators follow the locale. The day stays first even for the United States, so
    // this still means 7 March.
    EXPECT_EQ(CreatedStamp(when, QLocale(QLocale::English, QLocale::UnitedStates)), "07/03/2026 21:05");
}

TEST(ForcedValidation, StatusBroadcastThenFrcvalPerPlayerAndNeverToALaterPlayerOnTheSameConnection)
{
    ChannelHarness h;
    const int blue = h.Player('1', "Viper");
    const int red = h.Player('2', "Cobra");
    const int display = h.Display('0');
    // Three messages in one feed, each ended by NUL; the s suffix keeps the text from stopping at
    // the first one. The literal is split before the 3 so that the digit does not become part of
    // the \x1e escape.
    h.Feed(blue, "ERRRDM1\0ERRADD1\x1e"
                 "3\0VERNOK\0"s);
    ASSERT_EQ(h.channel.PlayerRecords()[1].Errors.Count(), 1u);
    // The lists compared below are exact, so what was sent during setup must be out of the way
    // first.
    h.Forget();

    h.channel.ForceValidationAll(2);
    // The status line comes before the request, and each player gets its own and not the other's.
    // The "-" marks a verification as running.
    EXPECT_EQ(h.ToPlayer(blue),
              (std::vector<std::string>{"PLSUPD" + std::to_string(blue) + Rs + "Viper" + Rs + Rs + "-", "FRCVAL2"}));
    EXPECT_EQ(h.ToPlayer(red),
              (std::vector<std::string>{"PLSUPD" + std::to_string(red) + Rs + "Cobra" + Rs + Rs + "-", "FRCVAL2"}));
    EXPECT_EQ(h.ToDisplay(display).size(), 2u);
    // The error recorded above is cleared, so results of the earlier verification do not mix with
    // those of the new one.
    EXPECT_EQ(h.channel.PlayerRecords()[1].Errors.Count(), 0u);

    // A reference taken before the player left does not reach the player that took its connection.
    const PlayerRef viper = h.channel.RefOf(1);
    h.Feed(blue, "VALEND\0"s);
    const int newcomer = h.Player('1', "Eagle");
    // The test depends on the connection number being reused; otherwise the old reference would
    // fail for a trivial reason.
    ASSERT_EQ(newcomer, blue);
    h.Forget();
    EXPECT_FALSE(h.channel.ForceValidation(viper, 1));
    EXPECT_TRUE(h.ToPlayer(newcomer).empty());
    // Players are counted from 1, so 0 means not found.
    EXPECT_EQ(h.channel.FindPlayer(viper), 0u);
    const PlayerRef eagle = h.channel.RefOf(h.channel.FindPlayerBySocket(newcomer));
    EXPECT_TRUE(h.channel.ForceValidation(eagle, 1));
    EXPECT_EQ(h.ToPlayer(newcomer).back(), "FRCVAL1");
}
