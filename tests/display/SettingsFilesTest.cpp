/*
 * Checks how display settings travel to and from ini files: the main file "Kestrav.ini" and one
 * file per theater under "Theaters". Most tests fill a temporary folder, through SaveSettings or
 * with literal text, then load it and compare the outcome, the values and the list of damaged
 * files. The outcome is checked before the values, which matter only once it is Loaded. Some tests
 * also compare written text exactly, so key names, decimals and CRLF line ends are pinned.
 * SampleSettings feeds the save tests, and the damage cases search for its literal values.
 */
#include "display/base/SettingsFiles.h"
#include "common/AtomicFile.h"
#include "tests/display/CommaLocale.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Two theaters with bullseyes, a phonebook and values away from every default.
DisplaySettings SampleSettings()
{
    // The damage cases further down cut out text made from these values, such as
    // "MAP2=Balkans.ini", the Club entry and "Korea KTO", and one expects a fixed line number, so
    // a change here must be carried over there. The fractions (9.5, 7.25, 12.5) are exact in
    // binary and fit the decimals the files print, which is why a reloaded copy can be compared
    // with plain equality.
    DisplaySettings d;
    d.DebugLogEnabled = true;
    d.AreaDetailLeft = 1500;
    d.AreaPointFpTop = 3000;
    d.IvcWindowName = "Voice Panel";
    d.Phonebook.Add({"Home server", "127.0.0.1"});
    d.Phonebook.Add({"Club", "10.0.0.7"});
    SettingsRecord& s = d.Settings;
    // Filled by position: 1024 is Size, 2048 is PicSize, the empty braces are the bullseye list
    // filled below, and 37.5 and 124.25 become COORDLAT and COORDLONG. A field inserted into
    // TheaterRecord would shift these values.
    TheaterRecord korea{"Korea.ini", "Korea", "Korea KTO", "korea.png", 1024, 2048, {}, 2, 37.5, 124.25};
    korea.Bullseyes.Add({"Alpha", 512, 300});
    korea.Bullseyes.Add({"Bravo", 100, 900});
    TheaterRecord balkans{"Balkans.ini", "Balkans", "The Balkans", "balkans.gif", 512, 1024, {}, 0, 41, 15.5};
    s.Maps.Add(korea);
    s.Maps.Add(balkans);
    // Maps counts from 1, so 2 selects Balkans, the second one added.
    s.CurrentMap = 2;
    s.ConnPort = 6000;
    s.BullFormState = {1200, 2400, false, true, 191};
    // The X here is negative, so the sign has to survive the round trip too.
    s.MiniMapFormState = {-300, 45, true, false, 64};
    s.AIColor = 65280;
    s.ShowGridSec = false;
    s.MiniMapScale = 7;
    s.AirfIlsDist = 12.5;
    s.AirfIlsAngle = 7.25;
    s.AirfIlsTailAngle = 45.5;
    s.AirfIlsCol = {1, 2, 3, 16777215};
    s.AirfTacanIco = 12;
    s.TacanLabelPosition = 3;
    s.IlsLabelFont = {"Arial", 9.5f, true, false, true, false};
    s.CursorFont = {"Courier", 12, false, true, false, true};
    // First and last slot of the key table. Slot 24 defaults to 114, so its stored 0 must come
    // back as 0 and not be taken for an absent key.
    s.ShortcutCodes[0] = 100033;
    s.ShortcutCodes[24] = 0;
    return d;
}

} // namespace

// Runs in the C locale and in a comma-decimal locale: files never take the locale's separator.
class SettingsRoundTrip : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter true, the comma locale is put in force before the test body runs. Both
    // the skip and a failed assertion in SetUp keep the body from running, so it cannot pass under
    // the wrong locale.
    void SetUp() override
    {
        if (GetParam()) {
            locale_.emplace();
            if (!locale_->Active()) {
                GTEST_SKIP() << "no comma-decimal locale can be built here";
            }
            ASSERT_EQ(std::to_string(1.5), "1,500000"); // the locale is really in force
        }
    }
    // Empty for the plain C run. As a member it lives through the test body and goes with the
    // fixture, before the next test's fixture is built.
    std::optional<CommaLocaleScope> locale_;
};

// Comparing the reloaded values is not enough: a writer and a reader that both used the comma
// would still agree with each other. The literal lines checked afterwards pin the point in the
// text itself.
TEST_P(SettingsRoundTrip, SaveThenLoadGivesTheSameValues)
{
    TempHome home;
    const DisplaySettings saved = SampleSettings();
    ASSERT_TRUE(SaveSettings(home.Path(), saved).Ok());
    const SettingsLoad loaded = LoadSettings(home.Path());
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    EXPECT_EQ(loaded.Values, saved);
    const std::string main = home.ReadFile("Kestrav.ini");
    // The number of decimals belongs to the key: 12.5 is written with five for AIRF_ILS_DIST,
    // while 7.25 and the font sizes get two.
    for (const char* line : {"AIRF_ILS_DIST=12.50000\r\n", "AIRF_ILS_ANGLE=7.25\r\n", "ILS_LABEL_FONT_SIZE=9.50\r\n",
                             "CURSOR_FONT_SIZE=12.00\r\n"}) {
        EXPECT_NE(main.find(line), std::string::npos) << line;
    }
    EXPECT_NE(home.ReadFile("Theaters/Korea.ini").find("COORDLAT=37.50000000\r\n"), std::string::npos);
}

// The lambda turns the parameter into the test name's suffix, which googletest requires to be
// unique and made of plain name characters.
INSTANTIATE_TEST_SUITE_P(Locales, SettingsRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "CommaDecimal" : "C"; });

namespace {

// A program folder with one theater and the given lines appended to [OPTIONS] of "Kestrav.ini".
struct Fixture {
    TempHome home;
    // mainExtra lands right behind the keys of [MAPS], so it has to open its own section, as in
    // "[OPTIONS]\r\nSHOWGRID=0\r\n". An empty string leaves a file with one theater and defaults
    // for the rest.
    void Write(const std::string& mainExtra, const std::string& theaterIni = "[MAP]\r\nNAME=Korea\r\nSIZE=1024\r\n")
    {
        home.WriteFile("Kestrav.ini", "\"Kestrav v2.0 Main INI File\"\r\n[MAPS]\r\nTOTALMAPS=1\r\nMAP1=K.ini\r\n"
                                      "CURRENTMAP=1\r\n" +
                                          mainExtra);
        home.WriteFile("Theaters/K.ini", theaterIni);
    }
    SettingsLoad Load() { return LoadSettings(home.Path()); }
};

} // namespace

TEST(SettingsFiles, ReadingRules)
{
    // The field function turns one setting into text, which lets numbers, flags and names share a
    // single table.
    struct Case {
        const char* lines;
        std::function<std::string(const DisplaySettings&)> field;
        const char* expected;
    };
    // An absent key and an empty one both give 5556. Text after the number is dropped, so
    // "5557abc" gives 5557. A half goes to the even neighbour: 6000.5 gives 6000 and 6001.5 gives
    // 6002.
    auto port = [](const DisplaySettings& d) { return std::to_string(d.Settings.ConnPort); };
    // The flag defaults to on. Of the values tried, just 1 means on; 0, -1, "true" and "yes" read
    // as off, and an empty value falls back to the default.
    auto grid = [](const DisplaySettings& d) { return std::to_string(d.Settings.ShowGrid); };
    // 300 is loaded as it stands although alpha ends at 255; ClampedAlpha limits it at the point
    // of use.
    auto tr = [](const DisplaySettings& d) { return std::to_string(d.Settings.BullFormState.Transparency); };
    auto min = [](const DisplaySettings& d) { return std::to_string(d.Settings.CursorFormState.Minimized); };
    // std::to_string prints six decimals, hence "9.500000". A comma and a point are both accepted
    // as the decimal separator when reading a size or a distance.
    auto size = [](const DisplaySettings& d) { return std::to_string(d.Settings.IlsLabelFont.Size); };
    auto dist = [](const DisplaySettings& d) { return std::to_string(d.Settings.AirfIlsDist); };
    auto scale = [](const DisplaySettings& d) { return std::to_string(d.Settings.MiniMapScale); };
    auto key3 = [](const DisplaySettings& d) { return std::to_string(d.Settings.ShortcutCodes[3]); };
    auto ivc = [](const DisplaySettings& d) { return d.IvcWindowName; };
    // The "&H" prefix marks a hexadecimal number: &HFF is 255.
    auto color = [](const DisplaySettings& d) { return std::to_string(d.Settings.IlsLabelColor); };
    // An empty first column tests the default. The [options] row in lower case shows that section
    // and key names are matched without regard to case.
    const Case cases[] = {
        {"", port, "5556"},
        {"[OPTIONS]\r\nCONNPORT=5557abc\r\n", port, "5557"},
        {"[OPTIONS]\r\nCONNPORT=\r\n", port, "5556"},
        {"[options]\r\nconnport=6000.5\r\n", port, "6000"},
        {"[OPTIONS]\r\nCONNPORT=6001.5\r\n", port, "6002"},
        {"", grid, "1"},
        {"[OPTIONS]\r\nSHOWGRID=1\r\n", grid, "1"},
        {"[OPTIONS]\r\nSHOWGRID=0\r\n", grid, "0"},
        {"[OPTIONS]\r\nSHOWGRID=-1\r\n", grid, "0"},
        {"[OPTIONS]\r\nSHOWGRID=true\r\n", grid, "0"},
        {"[OPTIONS]\r\nSHOWGRID=yes\r\n", grid, "0"},
        {"[OPTIONS]\r\nSHOWGRID=\r\n", grid, "1"},
        {"", tr, "255"},
        {"[OPTIONS]\r\nBULLFORMTR=300\r\n", tr, "300"},
        {"", min, "1"},
        {"[OPTIONS]\r\nILS_LABEL_FONT_SIZE=9,5\r\n", size, "9.500000"},
        {"[OPTIONS]\r\nILS_LABEL_FONT_SIZE=9.5\r\n", size, "9.500000"},
        {"[OPTIONS]\r\nAIRF_ILS_DIST=12,75\r\n", dist, "12.750000"},
        {"[OPTIONS]\r\nMINIMAPSCALE=0\r\n", scale, "0"},
        {"", key3, "39"},
        {"[SHORTCUTS]\r\nKEY3=200065\r\n", key3, "200065"},
        {"", ivc, "IVC Client"},
        {"[IVC_WINDOW_NAME]\r\nNAME=My Radio\r\n", ivc, "My Radio"},
        {"[OPTIONS]\r\nILS_LABEL_COLOR=&HFF\r\n", color, "255"},
    };
    // The fixture is built anew for each row, so no file carries over. A load that is not Loaded
    // ends the whole test, while a wrong value is noted and the next row still runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Fixture f;
        f.Write(c.lines);
        const SettingsLoad loaded = f.Load();
        ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
        EXPECT_EQ(c.field(loaded.Values), c.expected);
    }
}

TEST(SettingsFiles, OutcomesOfDamagedOrEmptyFiles)
{
    // prepare receives an empty folder and puts the files there; a row that does nothing stands
    // for a first start.
    struct Case {
        const char* what;
        std::function<void(TempHome&)> prepare;
        SettingsLoad::Outcome outcome;
    };
    const std::string head = "[MAPS]\r\nTOTALMAPS=1\r\nMAP1=K.ini\r\nCURRENTMAP=1\r\n";
    // Both strings are captured by value because the returned function is kept in the table and
    // runs later, when the temporary behind extra is gone.
    auto main = [head](const std::string& extra) {
        return [head, extra](TempHome& h) {
            h.WriteFile("Kestrav.ini", head + extra);
            h.WriteFile("Theaters/K.ini", "[MAP]\r\nNAME=K\r\n");
        };
    };
    // Two kinds of trouble are told apart. A missing file, an empty one and a theater count of -3
    // mean that there are no theaters, while a number too large for its field, or a phonebook
    // count of -1, is a failure. The limit depends on the field: 300 is too much for the label
    // position but loads as a transparency, where 99999 fails.
    const Case cases[] = {
        {"no file", [](TempHome&) {}, SettingsLoad::Outcome::NoTheaters},
        {"empty file", [](TempHome& h) { h.WriteFile("Kestrav.ini", ""); }, SettingsLoad::Outcome::NoTheaters},
        {"negative count", [](TempHome& h) { h.WriteFile("Kestrav.ini", "[MAPS]\r\nTOTALMAPS=-3\r\n"); },
         SettingsLoad::Outcome::NoTheaters},
        {"valid", main(""), SettingsLoad::Outcome::Loaded},
        {"transparency overflows", main("[OPTIONS]\r\nBULLFORMTR=99999\r\n"), SettingsLoad::Outcome::Failed},
        {"label position overflows", main("[OPTIONS]\r\nTACAN_LABEL_POSITION=300\r\n"), SettingsLoad::Outcome::Failed},
        {"port overflows", main("[OPTIONS]\r\nCONNPORT=99999999999\r\n"), SettingsLoad::Outcome::Failed},
        {"negative phonebook", main("[CONNLIST]\r\nNUM=-1\r\n"), SettingsLoad::Outcome::Failed},
        {"theater file is a folder",
         [head](TempHome& h) {
             h.WriteFile("Kestrav.ini", head);
             // A folder in the place of the theater file exists but cannot be read as one. That
             // has to fail, unlike a file that is simply absent, which loads as an empty record.
             std::filesystem::create_directories(h.Path() / "Theaters" / "K.ini");
         },
         SettingsLoad::Outcome::Failed},
        {"bullseye count overflows",
         [head](TempHome& h) {
             h.WriteFile("Kestrav.ini", head);
             // The exponent counts, so this asks for 1,000,000,000,000 bullseyes. Reading just the
             // leading 1 would give a count that loads.
             h.WriteFile("Theaters/K.ini", "[MAP]\r\nBULLSEYES=1e12\r\n");
         },
         SettingsLoad::Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        c.prepare(home);
        const SettingsLoad loaded = LoadSettings(home.Path());
        EXPECT_EQ(loaded.What, c.outcome) << loaded.Detail;
    }
}

TEST(SettingsFiles, TheaterFileRules)
{
    Fixture f;
    // Whole-number keys and fractional keys treat the comma differently: PICSIZE=2048,7 gives
    // 2048, dropping what follows instead of rounding to 2049, while COORDLAT=37,5 gives 37.5.
    f.Write("", "[MAP]\r\nNAME=Korea\r\nSIZE=1024,0\r\nPICSIZE=2048,7\r\nCOORDLAT=37,5\r\nBULLSEYES=3\r\n"
                "CURRENTBULL=2\r\n[BULLS1]\r\nNAME=Alpha\r\nX=512.4\r\nY=512.5\r\n");
    const SettingsLoad loaded = f.Load();
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    const TheaterRecord& t = loaded.Values.Settings.Maps[1];
    EXPECT_EQ(t.Size, 1024);
    EXPECT_EQ(t.PicSize, 2048);
    EXPECT_EQ(t.Lat0, 37.5);
    // The announced count decides the size of the list. Just [BULLS1] is in the file, so records 2
    // and 3 exist with default values.
    ASSERT_EQ(t.Bullseyes.Count(), 3u);
    EXPECT_EQ(t.Bullseyes[1], (BullseyeRecord{"Alpha", 512.4, 512.5}));
    EXPECT_EQ(t.Bullseyes[3], BullseyeRecord{});

    // Writing rounds bullseye positions to whole numbers, 512.4 to 512 and 512.5 to 513, so a
    // fraction loaded from a file is lost at the next save. This half goes up, whereas reading
    // CONNPORT=6000.5 above goes to the even 6000. Coordinates keep eight decimals.
    EXPECT_EQ(BuildTheaterSettingsFile(t), "\"Kestrav v2.0 Theater INI File\"\r\n"
                                           "[MAP]\r\nNAME=Korea\r\nDISPLNAME=\r\nPIC=\r\nSIZE=1024\r\n"
                                           "BULLSEYES=3\r\nCURRENTBULL=2\r\nPICSIZE=2048\r\n"
                                           "COORDLAT=37.50000000\r\nCOORDLONG=0.00000000\r\n"
                                           "[BULLS1]\r\nNAME=Alpha\r\nX=512\r\nY=513\r\n"
                                           "[BULLS2]\r\nNAME=\r\nX=0\r\nY=0\r\n"
                                           "[BULLS3]\r\nNAME=\r\nX=0\r\nY=0\r\n");

    // A missing theater file gives an empty record.
    TempHome home;
    home.WriteFile("Kestrav.ini", "[MAPS]\r\nTOTALMAPS=1\r\nMAP1=Gone.ini\r\n");
    const SettingsLoad missing = LoadSettings(home.Path());
    ASSERT_EQ(missing.What, SettingsLoad::Outcome::Loaded);
    // The file name comes from the main file, so it is the one field that differs from a default
    // record.
    TheaterRecord gone;
    gone.IniFile = "Gone.ini";
    EXPECT_EQ(missing.Values.Settings.Maps[1], gone);
}

TEST(SettingsFiles, MainFileLayout)
{
    // Apart from the one theater and the one phonebook entry, defaults are written, so this test
    // also pins values such as port 5556 and the Verdana font.
    DisplaySettings d;
    d.Settings.Maps.Add(TheaterRecord());
    d.Settings.Maps[1].IniFile = "K.ini";
    d.Settings.CurrentMap = 1;
    d.Phonebook.Add({"A", "1.2.3.4"});
    const std::string text = BuildMainSettingsFile(d);
    // Excerpts, not the full text: what lies between two pieces is not checked, but their order
    // is.
    const char* const inOrder[] = {
        ("\"Kestrav v2.0 Main INI File\"\r\n[DEBUG]\r\nLOG=0\r\n[MAPS]\r\nTOTALMAPS=1\r\nMAP1=K.ini\r\nCURRENTMAP=1\r\n"
         "[OPTIONS]\r\nCONNPORT=5556\r\nBULLFORMX=0\r\nBULLFORMY=0\r\nBULLFORMMIN=1\r\nBULLFORMHID=0\r\n"
         "BULLFORMTR=255\r\nFREQFORMX=0\r\n"),
        "MINIMAPFORMTR=255\r\nBULLSEYEVISIBLE=1\r\n",
        "AIRF_ILS_DIST=10.00000\r\nAIRF_ILS_ANGLE=5.00\r\nAIRF_ILS_TAIL_ANGLE=60.00\r\n",
        ("AIRF_ILS_COL_3=0\r\nDRAW_ILS_LABELS=1\r\nDRAW_ILS_LABELS_BOXED=1\r\nILS_LABEL_FONT_BOLD=0\r\n"
         "ILS_LABEL_FONT_ITALIC=0\r\nILS_LABEL_FONT_NAME=Verdana\r\nILS_LABEL_FONT_SIZE=10.00\r\n"),
        "TACAN_LABEL_FONT_SIZE=10.00\r\nTACAN_LABEL_POSITION=0\r\nTACAN_LABEL_FONT_STRIKE=0\r\n",
        "CURSOR_FONT_BOLD=1\r\nCURSOR_FONT_ITALIC=0\r\nCURSOR_FONT_NAME=OCR A Extended\r\n",
        "AREAS_TITLE_FONT_UNDER=0\r\n[FRMLASTPOS]\r\nAREADETAILLISTLEFT=0\r\n",
        "AREAPOINTFPTOP=0\r\n[CONNLIST]\r\nNUM=1\r\n[CONNLIST1]\r\nNAME=A\r\nIP=1.2.3.4\r\n[SHORTCUTS]\r\nKEY0=33\r\n",
        "KEY18=200049\r\n",
        "KEY24=114\r\n[IVC_WINDOW_NAME]\r\nNAME=IVC Client\r\n",
    };
    std::size_t at = 0;
    for (const char* piece : inOrder) {
        // The search resumes where the previous piece ended, which enforces the order. The
        // assertion must stop the test on a miss, because adding a length to npos would wrap round
        // to a small offset.
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found + std::strlen(piece);
    }
    // The last piece must reach the end of the text, so nothing may follow the IVC window name.
    EXPECT_EQ(at, text.size());
}

TEST(SettingsFiles, ConnectionListKeepsTheRestUntilTheNextFullSave)
{
    TempHome home;
    DisplaySettings d = SampleSettings();
    // The sample already holds two entries, so S3 to S5 carry their own entry numbers.
    for (int i = 3; i <= 5; ++i) {
        d.Phonebook.Add({"S" + std::to_string(i), "10.0.0." + std::to_string(i)});
    }
    ASSERT_TRUE(SaveSettings(home.Path(), d).Ok());
    // Drops S4 and S5 from memory while their sections are still in the file. SaveConnectionList
    // writes the new count and the remaining entries but leaves [CONNLIST5] behind.
    d.Phonebook.Resize(3);
    d.Phonebook[1].Name = "Renamed";
    ASSERT_TRUE(SaveConnectionList(home.Path(), d.Phonebook).Ok());
    std::string text = home.ReadFile("Kestrav.ini");
    EXPECT_NE(text.find("[CONNLIST]\r\nNUM=3\r\n"), std::string::npos);
    EXPECT_NE(text.find("[CONNLIST5]"), std::string::npos);
    EXPECT_NE(text.find("AIRF_ILS_DIST=12.50000"), std::string::npos);
    // The loader goes by NUM=3, so the stale sections must not bring the dropped entries back.
    const SettingsLoad loaded = LoadSettings(home.Path());
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded);
    EXPECT_EQ(loaded.Values.Phonebook, d.Phonebook);
    // A full save builds the main file anew from the settings, and that clears the stale sections.
    ASSERT_TRUE(SaveSettings(home.Path(), d).Ok());
    EXPECT_EQ(home.ReadFile("Kestrav.ini").find("[CONNLIST4]"), std::string::npos);
}

TEST(SettingsFiles, FailedSaveKeepsTheOldFilesAndSaysWhich)
{
    TempHome home;
    DisplaySettings d = SampleSettings();
    ASSERT_TRUE(SaveSettings(home.Path(), d).Ok());
    const std::string before = home.ReadFile("Kestrav.ini");
    const std::string theaterBefore = home.ReadFile("Theaters/Korea.ini");
    d.Settings.ConnPort = 7000;
    d.Settings.Maps[1].DisplayName = "Changed";
    {
        // The writer is declared before the override that refers to it, so it is destroyed after
        // it. The enclosing block ends the override, which the later save needs in order to reach
        // the disk.
        FailingFileWriter failing;
        FileWriterOverride useIt(failing);
        const Status s = SaveSettings(home.Path(), d);
        EXPECT_FALSE(s.Ok());
        // The message has to name a file, since three were attempted.
        EXPECT_NE(s.Error().find("Kestrav.ini"), std::string::npos) << s.Error();
        EXPECT_EQ(failing.Calls(), 3); // the main file and both theaters were still tried
    }
    EXPECT_EQ(home.ReadFile("Kestrav.ini"), before);
    EXPECT_EQ(home.ReadFile("Theaters/Korea.ini"), theaterBefore);

    // A theater whose file name would leave the folder is not written; the others are.
    d.Settings.Maps[1].IniFile = "../escape.ini";
    const Status s = SaveSettings(home.Path(), d);
    EXPECT_FALSE(s.Ok());
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "escape.ini"));
    // The main file has been written although the status reports an error: a failed status does
    // not mean that nothing was saved.
    EXPECT_NE(home.ReadFile("Kestrav.ini").find("CONNPORT=7000"), std::string::npos);
}

TEST(SettingsFiles, TextCannotStartANewLine)
{
    TempHome home;
    DisplaySettings d = SampleSettings();
    // Written unchanged, this name would open a real [DEBUG] section with LOG=1. Debug logging is
    // switched off below so that such a line would show up as true after loading.
    d.Phonebook[1].Name = "Evil\r\n[DEBUG]\r\nLOG=1";
    d.DebugLogEnabled = false;
    ASSERT_TRUE(SaveSettings(home.Path(), d).Ok());
    const SettingsLoad loaded = LoadSettings(home.Path());
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded);
    EXPECT_FALSE(loaded.Values.DebugLogEnabled);
    // CR and LF become one space each, hence the double spaces.
    EXPECT_EQ(loaded.Values.Phonebook[1].Name, "Evil  [DEBUG]  LOG=1");
}

TEST(SettingsRecord, StoredValuesAreClampedWhereTheyAreUsed)
{
    // Alpha is cut to 0..255 at both ends. The record itself keeps what was stored.
    const std::pair<int, int> alpha[] = {{-5, 0}, {0, 0}, {64, 64}, {255, 255}, {300, 255}, {32767, 255}};
    for (const auto& [stored, used] : alpha) {
        EXPECT_EQ(ClampedAlpha(stored), used) << stored;
    }
    // The scale has a lower limit of 1, so a stored 0, which loads without complaint, is used as
    // 1.
    const std::pair<int, int> scale[] = {{-3, 1}, {0, 1}, {1, 1}, {5, 5}};
    for (const auto& [stored, used] : scale) {
        EXPECT_EQ(ClampedMiniMapScale(stored), used) << stored;
    }
    // An icon outside 0..31 becomes 0 and not the nearest end: 32 gives 0, not 31.
    const std::pair<int, int> icon[] = {{-1, 0}, {0, 0}, {20, 20}, {31, 31}, {32, 0}};
    for (const auto& [stored, used] : icon) {
        EXPECT_EQ(ClampedTacanIcon(stored), used) << stored;
    }
    EXPECT_EQ(DefaultShortcutKey(0), 33);
    EXPECT_EQ(DefaultShortcutKey(18), 200049);
    EXPECT_EQ(DefaultShortcutKey(24), 114);
    // The table has the slots 0 to 24; an index beyond either end gives 0.
    EXPECT_EQ(DefaultShortcutKey(25), 0);
    EXPECT_EQ(DefaultShortcutKey(-1), 0);
}

namespace {

// Where the last line of text starts.
std::size_t LastLineStart(const std::string& text)
{
    // Line ends at the very end are skipped first, or the answer would be the end of the text. For
    // "A=1\r\nB=2\r\n" the last other character is at 7, the line feed before it at 4, and the
    // result is 5. A single line gives 0.
    const std::size_t end = text.find_last_not_of("\r\n");
    const std::size_t lf = text.find_last_of('\n', end);
    return lf == std::string::npos ? 0 : lf + 1;
}

// Places to cut text before its last value: every line's start and middle, and the last line's "NAME" or "Y"
// before its "=" (a cut after it leaves a key with a shorter value, which no reader can tell).
std::vector<std::size_t> CutsBeforeTheLastValue(const std::string& text)
{
    std::vector<std::size_t> cuts;
    const std::size_t last = LastLineStart(text);
    // Precondition: the text ends with a line feed, as the written files do, because each step
    // finds the end of its line by it.
    for (std::size_t start = 0; start <= last;) {
        const std::size_t end = text.find('\n', start);
        cuts.push_back(start);
        cuts.push_back(start + (end - start) / 2);
        start = end + 1;
    }
    // Replaces the middle of the last line, which can lie behind the "=": for "NAME=Voice Panel"
    // it would leave "NAME=Voi", a valid key with a shorter value.
    cuts.back() = text.find('=', last);
    return cuts;
}

bool Lists(const SettingsLoad& loaded, const std::filesystem::path& file)
{
    // Paths are compared as written, so the caller has to compose the path the way the loader
    // does, from the home folder and the file name.
    return std::any_of(loaded.Damaged.begin(), loaded.Damaged.end(),
                       [&file](const FileFault& f) { return f.File == file; });
}

} // namespace

// A file the program wrote, cut anywhere before its last value (a truncated copy, a disk that filled up), is
// never taken as a clean file: it is listed as damaged, or the start fails or finds no theaters and saves
// nothing. Whole, it reads cleanly.
TEST(SettingsFiles, EveryCutOfAWrittenFileIsToldAsDamaged)
{
    TempHome home;
    const DisplaySettings saved = SampleSettings();
    ASSERT_TRUE(SaveSettings(home.Path(), saved).Ok());
    const std::string main = home.ReadFile("Kestrav.ini");
    const std::string korea = home.ReadFile("Theaters/Korea.ini");
    const std::filesystem::path mainFile = home.Path() / "Kestrav.ini";
    const std::filesystem::path koreaFile = home.Path() / "Theaters" / "Korea.ini";

    // The uncut files are loaded first; without this, a loader that reported damage everywhere
    // would pass the loops below.
    SettingsLoad whole = LoadSettings(home.Path());
    ASSERT_EQ(whole.What, SettingsLoad::Outcome::Loaded) << whole.Detail;
    EXPECT_TRUE(whole.Damaged.empty()) << whole.Damaged[0].What;

    for (const std::size_t cut : CutsBeforeTheLastValue(main)) {
        home.WriteFile("Kestrav.ini", main.substr(0, cut));
        const SettingsLoad loaded = LoadSettings(home.Path());
        // A cut that loses the theater list may end in Failed or NoTheaters, which also counts as
        // told. Just a load that succeeds has to list the file.
        if (loaded.What == SettingsLoad::Outcome::Loaded) {
            EXPECT_TRUE(Lists(loaded, mainFile)) << "cut at " << cut;
        }
    }
    // The main file is made whole again so that the theater file is the sole damaged one in the
    // next loop.
    home.WriteFile("Kestrav.ini", main);
    for (const std::size_t cut : CutsBeforeTheLastValue(korea)) {
        home.WriteFile("Theaters/Korea.ini", korea.substr(0, cut));
        const SettingsLoad loaded = LoadSettings(home.Path());
        // Damage to a theater file does not stop the load, not even the cut at 0 that leaves it
        // empty. It yields one entry, however many keys are lost.
        ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << "cut at " << cut << ": " << loaded.Detail;
        ASSERT_EQ(loaded.Damaged.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(loaded.Damaged[0].File, koreaFile);
    }
}

TEST(SettingsFiles, WhatADamagedFileIsToldWith)
{
    // damage gets the text as SaveSettings wrote it and returns the text to put in its place;
    // fault is the exact wording expected.
    struct Case {
        const char* what;
        const char* file;
        std::function<std::string(std::string)> damage;
        const char* fault;
    };
    // The piece must occur in the text: if it does not, find returns npos and erase throws, so a
    // changed sample makes the case fail loudly.
    auto without = [](const char* piece) {
        return [piece](std::string text) { return text.erase(text.find(piece), std::strlen(piece)); };
    };
    const Case cases[] = {
        {"a phonebook entry announced but missing", "Kestrav.ini",
         without("[CONNLIST2]\r\nNAME=Club\r\nIP=10.0.0.7\r\n"), "the section [CONNLIST2] is missing"},
        {"a theater announced but missing", "Kestrav.ini", without("MAP2=Balkans.ini\r\n"),
         "the key MAP2 of [MAPS] is missing"},
        {"a line cut short", "Kestrav.ini",
         [](std::string text) { return text.insert(text.find("[SHORTCUTS]"), "KEY"); },
         "line 134 is neither a section nor a key"},
        {"a NUL byte", "Theaters/Korea.ini",
         [](std::string text) { return text.replace(text.find("Korea KTO"), 1, std::string(1, '\0')); },
         "line 4 holds a NUL byte"},
        {"the coordinates lost", "Theaters/Korea.ini", without("COORDLONG=124.25000000\r\n"),
         "the key COORDLONG of [MAP] is missing"},
        {"a bullseye announced but missing", "Theaters/Korea.ini",
         without("[BULLS2]\r\nNAME=Bravo\r\nX=100\r\nY=900\r\n"), "the section [BULLS2] is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        ASSERT_TRUE(SaveSettings(home.Path(), SampleSettings()).Ok());
        home.WriteFile(c.file, c.damage(home.ReadFile(c.file)));
        const SettingsLoad loaded = LoadSettings(home.Path());
        ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
        ASSERT_EQ(loaded.Damaged.size(), 1u);
        EXPECT_EQ(loaded.Damaged[0].File, home.Path() / c.file);
        EXPECT_EQ(loaded.Damaged[0].What, c.fault);
    }

    // A main file that is no ini file at all fails, naming it, rather than starting without theaters; an
    // empty one still finds no theaters.
    TempHome home;
    // The length is given because the text holds NUL characters, at the first of which a plain C
    // string would end.
    home.WriteFile("Kestrav.ini", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const SettingsLoad garbage = LoadSettings(home.Path());
    EXPECT_EQ(garbage.What, SettingsLoad::Outcome::Failed);
    EXPECT_EQ(garbage.Detail,
              "In \"" + (home.Path() / "Kestrav.ini").string() + "\", line 1 is neither a section nor a key.");
    home.WriteFile("Kestrav.ini", "");
    EXPECT_EQ(LoadSettings(home.Path()).What, SettingsLoad::Outcome::NoTheaters);
}

TEST(SettingsFiles, FilesKeptAsTheyAreAreNotSavedOver)
{
    TempHome home;
    DisplaySettings d = SampleSettings();
    ASSERT_TRUE(SaveSettings(home.Path(), d).Ok());
    // Placeholder text makes an overwrite visible, since no save would produce it.
    home.WriteFile("Kestrav.ini", "kept main");
    home.WriteFile("Theaters/Korea.ini", "kept theater");
    d.Settings.Maps[2].DisplayName = "Changed";
    // The third argument lists the files to leave alone, by full path. Skipping them is no error,
    // so the status stays Ok, and the change to Balkans shows that the other files are still
    // written.
    const Status s =
        SaveSettings(home.Path(), d, {home.Path() / "Kestrav.ini", home.Path() / "Theaters" / "Korea.ini"});
    EXPECT_TRUE(s.Ok()) << s.Error();
    EXPECT_EQ(home.ReadFile("Kestrav.ini"), "kept main");
    EXPECT_EQ(home.ReadFile("Theaters/Korea.ini"), "kept theater");
    EXPECT_NE(home.ReadFile("Theaters/Balkans.ini").find("DISPLNAME=Changed"), std::string::npos);
}

TEST(SettingsFiles, LeftoversOfCutOffSavesAreRemovedFromTheDisplaysOwnFilesOnly)
{
    TempHome home;
    struct Case {
        const char* name;
        bool removed;
    };
    // A leftover is a file's name followed by ".tmp" and three numbers joined by hyphens:
    // "tmp1-2-3" matches, "tmp1-2" and "tmp1-2-x" do not. Besides the shape, the name in front and
    // the folder must belong to the display.
    const Case cases[] = {
        {"Kestrav.ini.tmp123456-0-0", true},
        {"Theaters/Korea.ini.tmp1-2-3", true},
        {"Theaters/Korea_Frequencies.dat.tmp99-7-1", true},
        {"Theaters/Korea_ViewShort.dat.tmp5-5-5", true},
        {"Dunmarle.ini.tmp1-2-3", false}, // the server's, in the folder it shares
        {"common.ini.tmp1-2-3", false},   // written by the server too
        {"Kestrav.ini.tmp", false},
        {"Kestrav.ini.tmp1-2", false},
        {"Kestrav.ini.tmp1-2-x", false},
        {"Theaters/notes.tmp", false},
        {"Theaters/Old/Korea.ini.tmp1-2-3", false}, // below the folder
        {"TAPES/feed.tap.tmp1-2-3", false},         // no save of the display goes there
    };
    for (const Case& c : cases) {
        home.WriteFile(c.name, std::string(100, 'x'));
    }
    // The names of this folder and of the link below fit the pattern, but neither is a regular
    // file, so both have to stay.
    std::filesystem::create_directories(home.Path() / "Theaters" / "Balkans.ini.tmp4-5-6");
    std::filesystem::create_symlink(home.Path() / "common.ini.tmp1-2-3", home.Path() / "Kestrav.ini.tmp7-8-9");

    // The count equals the rows marked true; a new row of that kind changes it.
    EXPECT_EQ(RemoveDisplaySaveLeftovers(home.Path()), 4);
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(home.Path() / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Theaters" / "Balkans.ini.tmp4-5-6"));
    // is_symlink looks at the link itself, where exists would follow it to its target.
    EXPECT_TRUE(std::filesystem::is_symlink(home.Path() / "Kestrav.ini.tmp7-8-9"));
    EXPECT_EQ(RemoveDisplaySaveLeftovers(home.Path() / "missing"), 0);
}

// What the demo and the test writers make reads cleanly, so that no box greets a user of the demo.
TEST(SettingsFiles, TheDemoFolderReadsCleanly)
{
    // Reads the folder in the source tree instead of a temporary one, so the test may load from it
    // but must not save to it.
    const std::filesystem::path demo = std::filesystem::path(HALVERN_SOURCE_DIR) / "data" / "demo";
    const SettingsLoad loaded = LoadSettings(demo);
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    // Damaged[0] is evaluated just when the check fails, and then the list has an entry.
    EXPECT_TRUE(loaded.Damaged.empty()) << loaded.Damaged[0].File << ": " << loaded.Damaged[0].What;
}
