/*
 * Checks how a theater's radio data travels between INI text, RadioData records and the disk. Some
 * tests parse text and compare the records, or write records and compare the text, with
 * SampleFrequencies() as the reference for both directions. Others ask FrequenciesFault what is
 * missing or malformed in a text that was still read as far as possible. The Store tests run a
 * RadioStore over a temporary home: its load comes first, because the outcome of that load decides
 * whether a later save may replace the file.
 */
#include "display/radio/FrequenciesFile.h"
#include "common/FileUtil.h"
#include "display/base/SettingsRecord.h"
#include "display/radio/RadioStore.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The text of a file that lacks everything the reader defaults.
FrequenciesFixture DefaultsFixture()
{
    // No folders or airfields are added, so the fixture's text announces both with NUM=0.
    FrequenciesFixture f;
    f.Uhf.fill("000000");
    f.Vhf.fill("000000");
    f.F1 = "000000";
    f.F2 = "000000";
    // Team names count from 0, unlike channels, folders and airfields: "Team #0" to "Team #7".
    for (std::size_t t = 0; t < 8; ++t) {
        f.Teams[t] = "Team #" + std::to_string(t);
    }
    return f;
}

// A file whose [AIRFIELD_1] holds the given lines after NAME.
RadioData OneAirfield(const std::string& lines)
{
    // NUM=1 makes the reader look at [AIRFIELD_1]. The sections and keys left out take their
    // defaults, and the last of the given lines may lack its line end.
    return ParseFrequenciesFile("[AIRFIELDS]\r\nNUM=1\r\n[AIRFIELD_1]\r\nNAME=A\r\n" + lines);
}

} // namespace

TEST(FrequenciesFile, ReadsEveryRecordOfTheLayout)
{
    const RadioData d = ParseFrequenciesFile(SampleFrequencies().Text());
    EXPECT_EQ(d.CustomUhf[5], "243000");
    // A channel is text and is kept as written: "0" is not padded to six digits.
    EXPECT_EQ(d.CustomVhf[20], "0");
    // Channels are numbered from 1; slot 0 is not read from the file and stays empty.
    EXPECT_EQ(d.CustomUhf[0], "");
    EXPECT_EQ(d.CustomF1Freq, "251000");
    EXPECT_EQ(d.CustomF2Freq, "252500");
    ASSERT_EQ(d.FreqFolders.Count(), 2u);
    EXPECT_EQ(d.FreqFolders[1].Name, "Tower");
    ASSERT_EQ(d.FreqFolders[1].Entries.Count(), 3u);
    EXPECT_EQ(d.FreqFolders[1].Entries[2], (FreqEntry{"Kunsan ground", "121900"}));
    EXPECT_TRUE(d.FreqFolders[2].Entries.Empty());
    ASSERT_EQ(d.Airfields.Count(), 2u);
    const AirfieldRecord& osan = d.Airfields[1];
    EXPECT_EQ(osan.Name, "Osan AB");
    EXPECT_EQ(osan.Tacan, "094");
    EXPECT_DOUBLE_EQ(osan.TacanX, 512.25);
    EXPECT_DOUBLE_EQ(osan.TacanY, 640.75);
    EXPECT_EQ(osan.TacanRange, 150);
    EXPECT_EQ(osan.TacanBand, "X");
    EXPECT_EQ(osan.TeamIndex, 2);
    EXPECT_TRUE(osan.TacanVis);
    EXPECT_TRUE(osan.Vis);
    // ILS ends count from 0 to 3, so index 1 is the second end, although the airfields themselves
    // count from 1.
    EXPECT_EQ(osan.Ils[1], "11030");
    EXPECT_EQ(osan.IlsDes[1], "27L");
    EXPECT_DOUBLE_EQ(osan.IlsR[1].X, 514.5);
    EXPECT_DOUBLE_EQ(osan.IlsDrawHeading[1], 270);
    EXPECT_FALSE(osan.IlsVis[1]);
    EXPECT_TRUE(osan.IlsVis[2]);
    EXPECT_EQ(osan.IlsDes[3], "-");
    EXPECT_DOUBLE_EQ(d.Airfields[2].TacanY, -12.5);
    EXPECT_EQ(d.TeamNames[2], "ROK");
}

TEST(FrequenciesFile, RoundTripIsByteIdentical)
{
    for (const FrequenciesFixture& fixture : {SampleFrequencies(), DefaultsFixture()}) {
        const std::string text = fixture.Text();
        // Byte equality also pins the order of sections and keys, the line ends and the number
        // format, which comparing records would miss.
        EXPECT_EQ(FrequenciesFileText(ParseFrequenciesFile(text)), text);
    }
    // Saved, loaded and saved again through real files.
    TempHome home;
    const auto path = home.Path() / "Korea_Frequencies.dat";
    const RadioData sample = ParseFrequenciesFile(SampleFrequencies().Text());
    ASSERT_TRUE(SaveFrequenciesFile(path, sample).Ok());
    const std::string first = home.ReadFile("Korea_Frequencies.dat");
    Result<RadioData> loaded = LoadFrequenciesFile(path);
    ASSERT_TRUE(loaded.Ok());
    // The records must survive the disk unchanged, and the second save must then give the same
    // bytes as the first, so repeated saving does not let values drift.
    EXPECT_EQ(loaded.Value(), sample);
    ASSERT_TRUE(SaveFrequenciesFile(path, loaded.Value()).Ok());
    EXPECT_EQ(home.ReadFile("Korea_Frequencies.dat"), first);
    EXPECT_EQ(first, SampleFrequencies().Text());
}

TEST(FrequenciesFile, MissingFileGivesTheDefaultsAndSavesAWholeFile)
{
    TempHome home;
    Result<RadioData> loaded = LoadFrequenciesFile(home.Path() / "none_Frequencies.dat");
    // A file that does not exist is a normal start and no error; the defaults stand in for it.
    ASSERT_TRUE(loaded.Ok());
    const RadioData& d = loaded.Value();
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        EXPECT_EQ(d.CustomUhf[n], "000000");
        EXPECT_EQ(d.CustomVhf[n], "000000");
    }
    EXPECT_TRUE(d.FreqFolders.Empty());
    EXPECT_TRUE(d.Airfields.Empty());
    EXPECT_EQ(d.TeamNames[7], "Team #7");
    const std::string text = FrequenciesFileText(d);
    EXPECT_EQ(text, DefaultsFixture().Text());
    // With both counts at 0 the two headers follow each other directly, with no numbered section
    // between them.
    EXPECT_NE(text.find("[CUS_FREQ]\r\nNUM=0\r\n[AIRFIELDS]\r\nNUM=0\r\n"), std::string::npos);

    // A folder under the file's name exists but cannot be read as a file, so it is reported,
    // unlike a missing file.
    std::filesystem::create_directory(home.Path() / "folder_Frequencies.dat");
    EXPECT_FALSE(LoadFrequenciesFile(home.Path() / "folder_Frequencies.dat").Ok());
}

TEST(FrequenciesFile, ValuesAsTheIniReaderGivesThem)
{
    // The text mixes empty values, blanks, both kinds of quotes, a key in lower case and an
    // overlong value. [CUS_FREQ_1] has no NAME and announces two entries, of which only the first
    // has keys.
    const RadioData d = ParseFrequenciesFile("[CUS_UHF]\r\nUHF_1=\r\nUHF_2=  \"243000\"  \r\nuhf_3='x'\r\n"
                                             "UHF_4=" +
                                             std::string(800, '7') +
                                             "\r\n[CUS_UI]\r\nF1=\r\n"
                                             "[CUS_FREQ]\r\nNUM=1\r\n[CUS_FREQ_1]\r\nNUM=2\r\nDESC_1=\r\n"
                                             "VAL_1=\r\n[TEAMS]\r\nTEAM_3=\r\nTEAM_4= Blue \r\n");
    // A key with an empty value gives the default, just like a key that is absent.
    EXPECT_EQ(d.CustomUhf[1], "000000");
    EXPECT_EQ(d.CustomUhf[2], "243000");
    EXPECT_EQ(d.CustomUhf[3], "x");
    // Of the 800 digits 749 are kept; a longer value is cut without an error.
    EXPECT_EQ(d.CustomUhf[4], std::string(749, '7'));
    EXPECT_EQ(d.CustomF1Freq, "000000");
    ASSERT_EQ(d.FreqFolders.Count(), 1u);
    EXPECT_EQ(d.FreqFolders[1].Name, "");
    ASSERT_EQ(d.FreqFolders[1].Entries.Count(), 2u);
    EXPECT_EQ(d.FreqFolders[1].Entries[1], (FreqEntry{"", "000000"}));
    // Entry 2 has no keys at all and still exists, because NUM alone decides how many entries
    // there are.
    EXPECT_EQ(d.FreqFolders[1].Entries[2], (FreqEntry{"", "000000"}));
    // A team's default carries its own number, and blanks around a given name are dropped.
    EXPECT_EQ(d.TeamNames[3], "Team #3");
    EXPECT_EQ(d.TeamNames[4], "Blue");
}

TEST(FrequenciesFile, AirfieldNumbersAndFlags)
{
    // The first field holds the airfield's lines, the others what the record must hold after
    // reading them.
    struct Case {
        const char* line;
        double tacanX;
        std::int32_t range;
        bool vis;
        std::uint8_t team;
    };
    // A decimal comma is accepted, and text that is no number gives 0. Halves round to the even
    // neighbour: 40.5 gives 40, 41.5 gives 42 and a team of 7.5 gives 8. A range of 1e12 stops at
    // the largest 32-bit value. VIS is true for 1 alone, with or without blanks, and not for -1 or
    // "true". Teams 0 to 255 are kept, while 256 and -1 become 0 instead of wrapping round.
    const Case cases[] = {
        {"TACANX=12,5\r\nTACANR=40.5\r\nVIS=1\r\nTEAM_INDEX=3", 12.5, 40, true, 3},
        {"TACANX=-3.25\r\nTACANR=41.5\r\nVIS=-1\r\nTEAM_INDEX=7.5", -3.25, 42, false, 8},
        {"TACANX=x\r\nTACANR=\r\nVIS=true\r\nTEAM_INDEX=9", 0, 0, false, 9},
        {"TACANX=1e2\r\nTACANR=1e12\r\nVIS= 1 \r\nTEAM_INDEX=255", 100, 2147483647, true, 255},
        {"TACANR=-20\r\nVIS=0\r\nTEAM_INDEX=256", 0, -20, false, 0},
        {"TEAM_INDEX=-1", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        const RadioData d = OneAirfield(c.line);
        // Stops the test here when the airfield is missing, since the checks below refer to record
        // 1.
        ASSERT_EQ(d.Airfields.Count(), 1u);
        const AirfieldRecord& a = d.Airfields[1];
        EXPECT_DOUBLE_EQ(a.TacanX, c.tacanX) << c.line;
        EXPECT_EQ(a.TacanRange, c.range) << c.line;
        EXPECT_EQ(a.Vis, c.vis) << c.line;
        EXPECT_EQ(a.TeamIndex, c.team) << c.line;
    }
}

TEST(FrequenciesFile, NumbersAreWrittenWithFiveDecimals)
{
    RadioData d;
    AirfieldRecord a;
    a.TacanX = 12.3456789;
    // Rounds to zero at five decimals and must come out without a minus sign.
    a.TacanY = -0.000001;
    a.TacanRange = 150;
    // Rounds up to 360.00000; the writer does not wrap a heading back to 0.
    a.IlsDrawHeading[2] = 359.999996;
    d.Airfields.Add(a);
    const std::string text = FrequenciesFileText(d);
    EXPECT_NE(text.find("TACANX=12.34568\r\n"), std::string::npos);
    EXPECT_NE(text.find("TACANY=0.00000\r\n"), std::string::npos);
    // The range is an integer in memory but is written with decimals like the coordinates, and
    // reading it back gives 150 again.
    EXPECT_NE(text.find("TACANR=150.00000\r\n"), std::string::npos);
    EXPECT_NE(text.find("ILS_DRAW_HEADING_2=360.00000\r\n"), std::string::npos);
    // Team and flags are written as plain integers, without decimals.
    EXPECT_NE(text.find("TEAM_INDEX=0\r\nTACAN_VIS=0\r\nVIS=0\r\n"), std::string::npos);
    EXPECT_EQ(OneAirfield("TACANR=150.00000").Airfields[1].TacanRange, 150);
}

TEST(FrequenciesFile, SectionsBeyondTheCountsAreDroppedAndGoneAfterTheNextSave)
{
    // NUM=2 hides the third folder even though its section is there, and [UNKNOWN] is a section
    // the reader has no use for.
    const std::string text = "[CUS_FREQ]\r\nNUM=2\r\n[CUS_FREQ_1]\r\nNAME=one\r\n[CUS_FREQ_2]\r\nNAME=two\r\n"
                             "[CUS_FREQ_3]\r\nNAME=three\r\n[UNKNOWN]\r\nKEY=1\r\n";
    const RadioData d = ParseFrequenciesFile(text);
    ASSERT_EQ(d.FreqFolders.Count(), 2u);
    EXPECT_EQ(d.FreqFolders[2].Name, "two");
    // The text is built from the records alone, so whatever parsing passed over is lost with the
    // next save.
    const std::string saved = FrequenciesFileText(d);
    EXPECT_EQ(saved.find("three"), std::string::npos);
    EXPECT_EQ(saved.find("UNKNOWN"), std::string::npos);
}

TEST(FrequenciesFile, CountsAreBoundedAndHighTeamsKept)
{
    struct Case {
        const char* text;
        std::size_t folders;
        std::size_t airfields;
    };
    // Negative counts give none and huge ones stop at the limits, also 4000000000, which does not
    // fit 32 bits. Halves go to the even neighbour here too: 2.5 gives 2 and 3.5 gives 4.
    const Case cases[] = {
        {"[CUS_FREQ]\r\nNUM=-3\r\n[AIRFIELDS]\r\nNUM=-1", 0, 0},
        {"[CUS_FREQ]\r\nNUM=1e9\r\n[AIRFIELDS]\r\nNUM=4000000000", MaxFreqFolders, MaxAirfields},
        {"[CUS_FREQ]\r\nNUM=2.5\r\n[AIRFIELDS]\r\nNUM=3.5", 2, 4},
    };
    for (const Case& c : cases) {
        const RadioData d = ParseFrequenciesFile(c.text);
        EXPECT_EQ(d.FreqFolders.Count(), c.folders) << c.text;
        EXPECT_EQ(d.Airfields.Count(), c.airfields) << c.text;
    }

    // Every folder claims the most entries: the whole stays within the total.
    std::string many = "[CUS_FREQ]\r\nNUM=100\r\n";
    // Together the folders claim 100 times 99999999, nearly ten billion entries, so a reader that
    // believed NUM would run out of memory.
    for (int i = 1; i <= 100; ++i) {
        many += "[CUS_FREQ_" + std::to_string(i) + "]\r\nNUM=99999999\r\n";
    }
    const RadioData d = ParseFrequenciesFile(many);
    std::size_t entries = 0;
    for (const FreqFolder& f : d.FreqFolders) {
        EXPECT_LE(f.Entries.Count(), MaxFolderEntries);
        entries += f.Entries.Count();
    }
    // Two limits work together: one for each folder, checked in the loop, and one for all folders
    // together, which is reached exactly here.
    EXPECT_EQ(entries, MaxFreqEntriesTotal);

    // A team above 7 stays as it is in memory and in the file, and is shown under team 0.
    const RadioData high = OneAirfield("TEAM_INDEX=12");
    EXPECT_EQ(high.Airfields[1].TeamIndex, 12);
    // Only the display falls back to team 0, and 7 is the last team shown as itself; writing the
    // shown value back would lose the 12.
    EXPECT_EQ(ShownTeam(high.Airfields[1].TeamIndex), 0u);
    EXPECT_EQ(ShownTeam(7), 7u);
    EXPECT_NE(FrequenciesFileText(high).find("TEAM_INDEX=12\r\n"), std::string::npos);
}

TEST(FrequenciesFile, LineEndsInTextsCannotAddLines)
{
    RadioData d = ParseFrequenciesFile("");
    FreqFolder folder;
    // Written as it stands, this name would add a section that announces five airfields.
    folder.Name = "Evil\r\n[AIRFIELDS]\r\nNUM=5";
    folder.Entries.Add({"a\nb", "243000\r"});
    d.FreqFolders.Add(folder);
    const RadioData back = ParseFrequenciesFile(FrequenciesFileText(d));
    EXPECT_TRUE(back.Airfields.Empty());
    ASSERT_EQ(back.FreqFolders.Count(), 1u);
    // Each carriage return and each line feed turns into one space, so a pair leaves two. The
    // return at the end of "243000\r" has vanished altogether after reading back.
    EXPECT_EQ(back.FreqFolders[1].Name, "Evil  [AIRFIELDS]  NUM=5");
    EXPECT_EQ(back.FreqFolders[1].Entries[1], (FreqEntry{"a b", "243000"}));
}

namespace {

// A store over a temporary home with two theaters: map 1 has a plain name, map 2 one that leads
// out of the Theaters folder.
class Store : public ::testing::Test {
protected:
    Store()
    {
        TheaterRecord korea;
        korea.Name = "Korea";
        settings.Maps.Add(korea);
        TheaterRecord bad;
        // Joined to the folder, this would name Theaters/../Korea_Frequencies.dat, a file directly
        // in the home.
        bad.Name = "../Korea";
        settings.Maps.Add(bad);
        settings.CurrentMap = 1;
        std::filesystem::create_directories(home.Path() / "Theaters");
    }
    TempHome home;
    SettingsRecord settings;
    // The theater is asked for through the lambda, so a test switches theaters by setting
    // CurrentMap. The store refers to settings and is therefore declared after it.
    RadioStore store{RadioContext{home.Path(), [this] { return settings.CurrentTheater(); }}};
};

} // namespace

TEST_F(Store, LoadsAndSavesTheCurrentTheatersFile)
{
    EXPECT_TRUE(store.Data.TeamNames[0].empty()); // until the first theater is loaded
    home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
    store.LoadTheaterFrequencies();
    ASSERT_EQ(store.Data.Airfields.Count(), 2u);
    // The sample shows this airfield, so a false after the reload can only come from the saved
    // file.
    store.Data.Airfields[2].Vis = false;
    ASSERT_TRUE(store.SaveTheaterFrequencies().Ok());
    EXPECT_NE(home.ReadFile("Theaters/Korea_Frequencies.dat").find("[AIRFIELD_2]\r\nNAME=Kunsan AB"),
              std::string::npos);
    store.LoadTheaterFrequencies();
    EXPECT_FALSE(store.Data.Airfields[2].Vis);

    // A theater whose name is not a plain file name reads and writes nothing.
    settings.CurrentMap = 2;
    store.LoadTheaterFrequencies();
    // The records of Korea are gone: a load that reads nothing still resets the data to the
    // defaults.
    EXPECT_TRUE(store.Data.Airfields.Empty());
    EXPECT_EQ(store.Data.CustomUhf[1], "000000");
    // Having nothing to write counts as success, so the missing file has to be checked separately.
    EXPECT_TRUE(store.SaveTheaterFrequencies().Ok());
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Korea_Frequencies.dat"));
}

TEST_F(Store, AFailedSaveKeepsTheOldFile)
{
    const std::string old = SampleFrequencies().Text();
    home.WriteFile("Theaters/Korea_Frequencies.dat", old);
    store.LoadTheaterFrequencies();
    store.Data.CustomUhf[1] = "300000";
    // Fails the step that puts the new file in place of the old one. The override comes after the
    // load and lasts until the end of the test.
    FailingFileWriter failing(FailingFileWriter::Step::Replace);
    FileWriterOverride use(failing);
    const Status saved = store.SaveTheaterFrequencies();
    EXPECT_FALSE(saved.Ok());
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Frequencies.dat"), old);
    // One entry in the folder means that only the old file is there and the failed save left no
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path() / "Theaters"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Store, AnUnreadableFileIsNotSavedOver)
{
    const auto path = home.Path() / "Theaters" / "Korea_Frequencies.dat";
    const std::string good = "[CUS_UI]\r\nF1=251000\r\n";
    {
        // The inner block closes the stream, so the text is on disk before the size is changed.
        std::ofstream out(path, std::ios::binary);
        out << good;
    }
    // Growing the file keeps the text at its start, but one byte above the limit is enough for the
    // reader to refuse it.
    std::filesystem::resize_file(path, IniDocument::MaxFileBytes + 1);
    store.LoadTheaterFrequencies();
    EXPECT_FALSE(store.LoadError().empty());
    EXPECT_EQ(store.Data.CustomF1Freq, "000000");
    // The store remembers the failed load. Without that, the save would replace the pilot's file
    // with the defaults now in memory.
    const Status saved = store.SaveTheaterFrequencies();
    ASSERT_FALSE(saved.Ok());
    EXPECT_NE(saved.Error().find("Korea_Frequencies.dat"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), IniDocument::MaxFileBytes + 1);

    // Once the file is good again, the next load and save work as usual.
    std::filesystem::resize_file(path, good.size());
    store.LoadTheaterFrequencies();
    // A load that can read the file clears the remembered error, and with it the block on saving,
    // even though this text holds a single section.
    EXPECT_TRUE(store.LoadError().empty());
    EXPECT_EQ(store.Data.CustomF1Freq, "251000");
    EXPECT_TRUE(store.SaveTheaterFrequencies().Ok());
}

namespace {

std::string FaultOf(const std::string& bytes)
{
    // Takes the reader's steps one by one on bytes in memory: parse, index, read the records, then
    // look for a fault. An empty result means that there is none.
    const IniDocument doc = IniDocument::Parse(bytes);
    const IniIndex index(doc);
    return FrequenciesFault(doc, index, ReadFrequencies(index));
}

} // namespace

// A file cut anywhere before its last value (a copy cut short, a full disk) does not read cleanly; the file
// as the program or the fixture writer makes it does.
TEST(FrequenciesFile, EveryCutOfAWrittenFileIsAFault)
{
    const std::string text = SampleFrequencies().Text();
    // The fixture and the program write the same bytes, so the cuts below stand for files from
    // either.
    ASSERT_EQ(text, FrequenciesFileText(ParseFrequenciesFile(text)));
    EXPECT_EQ(FaultOf(text), "");
    EXPECT_EQ(FaultOf(FrequenciesFileText(ParseFrequenciesFile(""))), "");
    // Adding 7, the length of "TEAM_7=", gives the start of the last value. The longest cut tried
    // ends just before the equals sign; a cut inside the value would only leave a shorter team
    // name, which cannot be told from a whole one.
    const std::size_t lastValue = text.rfind("TEAM_7=") + 7;
    for (std::size_t cut = 0; cut < lastValue; ++cut) {
        EXPECT_NE(FaultOf(text.substr(0, cut)), "") << "cut at " << cut;
    }
}

TEST(FrequenciesFile, WhatAFaultySaysIsWrong)
{
    const std::string sample = SampleFrequencies().Text();
    // Works on a copy and changes the first match only. The searched text must occur in the
    // sample, otherwise replace() throws std::out_of_range.
    auto replaced = [&sample](const std::string& what, const std::string& with) {
        std::string text = sample;
        return text.replace(text.find(what), what.size(), with);
    };
    struct Case {
        const char* what;
        std::string text;
        std::string fault;
    };
    // A count raised by one makes the first absent section or key the fault: with NUM=4 the folder
    // of three entries lacks DESC_4. Searching for NUM together with DESC_1 picks the folder's own
    // count. Counts beyond the limits are quoted as written, such as 1e9. The text with the NUL
    // byte is built with its length, 7, because a plain literal would end before that byte.
    const Case cases[] = {
        {"empty", "", "the section [CUS_UHF] is missing"},
        {"a folder announced but missing", replaced("[CUS_FREQ]\r\nNUM=2", "[CUS_FREQ]\r\nNUM=3"),
         "the section [CUS_FREQ_3] is missing"},
        {"an entry announced but missing", replaced("NUM=3\r\nDESC_1", "NUM=4\r\nDESC_1"),
         "the key DESC_4 of [CUS_FREQ_1] is missing"},
        {"more folders than are read", replaced("[CUS_FREQ]\r\nNUM=2", "[CUS_FREQ]\r\nNUM=1e9"),
         "[CUS_FREQ] NUM is 1e9, of which 1000 are read"},
        {"a negative count", replaced("[AIRFIELDS]\r\nNUM=2", "[AIRFIELDS]\r\nNUM=-2"),
         "[AIRFIELDS] NUM is -2, of which 0 are read"},
        {"an airfield key lost", replaced("TACAN_BAND=X\r\n", ""), "the key TACAN_BAND of [AIRFIELD_1] is missing"},
        {"a line of garbage", replaced("[TEAMS]", "\x01\x02garbage"), "line 134 is neither a section nor a key"},
        {"a NUL byte", replaced("UHF_3=", std::string("UHF_3=\0", 7)), "line 4 holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FaultOf(c.text), c.fault);
    }
    // Sections beyond the counts and keys the reader does not know are no fault: they are told nowhere, as
    // before.
    EXPECT_EQ(FaultOf(sample + "[CUS_FREQ_9]\r\nNAME=old\r\n[MINE]\r\nKEY=1\r\n"), "");
}

TEST(FrequenciesFile, TheDemoFileReadsCleanly)
{
    // Reads the file from the source tree, so a key that the reader starts to require has to be
    // added to the demo file as well.
    const Result<FrequenciesRead> read = ReadFrequenciesFile(std::filesystem::path(HALVERN_SOURCE_DIR) / "data" /
                                                             "demo" / "Theaters" / "Demo_Frequencies.dat");
    ASSERT_TRUE(read.Ok()) << read.Error();
    // Ok() says that the file could be read, while Fault says whether anything in it was missing
    // or malformed.
    EXPECT_EQ(read->Fault, "");
}

TEST_F(Store, ADamagedFileIsCopiedAsideToldAndThenSavedOver)
{
    const auto path = home.Path() / "Theaters" / "Korea_Frequencies.dat";
    const std::string full = SampleFrequencies().Text();
    // The cut falls before the second airfield's section, but the count of 2 in [AIRFIELDS]
    // remains.
    const std::string cut = full.substr(0, full.find("[AIRFIELD_2]"));
    home.WriteFile("Theaters/Korea_Frequencies.dat", cut);

    const Status loaded = store.LoadTheaterFrequencies();
    // The status reports the damage although the data has been filled, so a caller must not take a
    // failed load for an empty store.
    ASSERT_FALSE(loaded.Ok());
    EXPECT_EQ(loaded.Error(), "The file \"" + path.string() +
                                  "\" does not read cleanly: the section [AIRFIELD_2] is missing.\nIt was read as far "
                                  "as it goes, and it will be saved again from what was read; the file as it was is "
                                  "kept as \"" +
                                  path.string() + ".damaged\".");
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Frequencies.dat.damaged"), cut);
    EXPECT_EQ(store.Data.FreqFolders.Count(), 2u); // read as far as it goes
    ASSERT_EQ(store.Data.Airfields.Count(), 2u);
    // The count still produces a second airfield; without its section it has no name.
    EXPECT_EQ(store.Data.Airfields[2].Name, "");

    // The copy aside is what permits this save. It writes every section again, including the
    // nameless airfield, so the next load finds no fault.
    ASSERT_TRUE(store.SaveTheaterFrequencies().Ok());
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Frequencies.dat"), FrequenciesFileText(store.Data));
    EXPECT_TRUE(store.LoadTheaterFrequencies().Ok()); // clean now: no second copy
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Theaters" / "Korea_Frequencies.dat.damaged2"));
}

TEST_F(Store, ADamagedFileThatCannotBeCopiedIsNotSavedOver)
{
    const auto path = home.Path() / "Theaters" / "Korea_Frequencies.dat";
    // With [CUS_UI] as its only section the file reads, but not cleanly, so the load wants to make
    // a copy.
    home.WriteFile("Theaters/Korea_Frequencies.dat", "[CUS_UI]\r\nF1=251000\r\n");
    // Every name a copy could take is taken.
    home.WriteFile("Theaters/Korea_Frequencies.dat.damaged", "");
    // With the name without a number this takes 999 names, up to ".damaged999".
    for (int n = 2; n < 1000; ++n) {
        home.WriteFile("Theaters/Korea_Frequencies.dat.damaged" + std::to_string(n), "");
    }
    const Status loaded = store.LoadTheaterFrequencies();
    ASSERT_FALSE(loaded.Ok());
    EXPECT_NE(loaded.Error().find("could not be copied aside"), std::string::npos) << loaded.Error();
    EXPECT_NE(loaded.Error().find("not saved over"), std::string::npos) << loaded.Error();
    // Failing to copy does not stop the reading: the values that are there still reach the data.
    EXPECT_EQ(store.Data.CustomF1Freq, "251000");
    store.Data.CustomF1Freq = "300000";
    // The edit stays in memory only. Saving would destroy the one remaining record of the damaged
    // file, so the store refuses and the bytes on disk stay as they were.
    EXPECT_FALSE(store.SaveTheaterFrequencies().Ok());
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Frequencies.dat"), "[CUS_UI]\r\nF1=251000\r\n");
}
