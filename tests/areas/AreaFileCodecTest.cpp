// The areas file (versions 3 and 2) and the exchange file against files made by the test writer from the
// documented layouts.
#include "display/areas/AreaFileCodec.h"
#include "tests/areas/AreaFixtures.h"

#include <gtest/gtest.h>

namespace {

using Outcome = AreaFileRead::Outcome;

// Offsets inside a file of one group holding one area.
constexpr std::size_t GroupCountAt = 100;
// The 100-byte header and the four-byte group count make 104; the group's 100-byte name and
// two-byte visibility follow, which puts the area count at 206.
constexpr std::size_t AreaCountAt = 104 + 100 + 2;
// Past the four-byte area count and one 100-byte text of the area: 310.
constexpr std::size_t LineCountAt = AreaCountAt + 4 + 100;

// The file holds a single folder, so 1 is the one valid index; the damage test passes others to
// get a file that is wrong in this field alone.
std::string OneRegionFile(std::int32_t folderIndex = 1)
{
    const AreasFileArea region = WriterRegion("Border", {{10, 20, 30, 40}}, 0x0000FF);
    return AreasFileWriter::V3({WriterGroup("Lines", {region}, folderIndex)}, {{"General", -1}});
}

} // namespace

TEST(AreasFileV3, EmptyListsMakeTheHeaderAndTwoZeroCounts)
{
    const std::string bytes = EncodeAreasFile({}, {});
    // 100 bytes of header and two four-byte counts, of groups and of folders: 108 in all.
    ASSERT_EQ(bytes.size(), EmptyAreasFileSize);
    EXPECT_EQ(bytes, AreasFileWriter::V3({}, {}));
    EXPECT_EQ(bytes.substr(0, 100), "Area File v3" + std::string(88, ' '));
    EXPECT_EQ(bytes.substr(100), std::string(8, '\0'));
    const AreaFileRead read = DecodeAreasFile(bytes);
    EXPECT_EQ(read.What, Outcome::Loaded);
    EXPECT_EQ(read.Version, 3);
    EXPECT_TRUE(read.Lists.Groups.Empty());
    EXPECT_TRUE(read.Lists.Folders.Empty());
}

TEST(AreasFileV3, OneRegionWithOneLineHasTheDocumentedSizeAndBytes)
{
    const std::string file = OneRegionFile();
    // In order: header with group count, group, area without its lists, one line of four
    // eight-byte coordinates, folder count, and a folder of a 100-byte name and a two-byte flag.
    // Together 858 bytes.
    EXPECT_EQ(file.size(), 104u + 110u + 506u + 32u + 4u + 102u);
    const AreaFileRead read = DecodeAreasFile(file);
    ASSERT_EQ(read.What, Outcome::Loaded) << read.Error;
    ASSERT_EQ(read.Lists.Groups.Count(), 1u);
    const AreaRecord& area = read.Lists.Groups[1].Areas[1];
    EXPECT_EQ(area.Lines.Count(), 1u);
    EXPECT_EQ(area.Lines[1], (AreaLine{10, 20, 30, 40}));
    EXPECT_EQ(area.Bounds, (BoundingBox{10, 20, 30, 40}));
    // Encoding what was decoded must give the same file, which also catches a field that the
    // reader drops without an error.
    EXPECT_EQ(EncodeAreasFile(read.Lists.Folders, read.Lists.Groups), file);
}

TEST(AreasFileV3, EveryKindWithEveryFieldReadsAsWrittenAndWritesBackByteForByte)
{
    const SampleAreas sample = SampleAreaFile();
    // The expected bytes come from the test writer, not from the encoder under test, so a mistake
    // shared by encoder and decoder cannot cancel itself out.
    const std::string file = AreasFileWriter::V3(sample.Groups, sample.Folders);
    const AreaFileRead read = DecodeAreasFile(file);
    ASSERT_EQ(read.What, Outcome::Loaded) << read.Error;
    EXPECT_EQ(read.Lists, ExpectedLists(sample.Groups, sample.Folders));
    EXPECT_EQ(EncodeAreasFile(read.Lists.Folders, read.Lists.Groups), file);
}

TEST(AreasFileV3, BeingEditedIsNeitherWrittenNorRead)
{
    AreaLists lists = ExpectedLists(SampleAreaFile().Groups, SampleAreaFile().Folders);
    // Encoded while no area is being edited; equal bytes after the flag is set show that it has no
    // place in the file.
    const std::string clean = EncodeAreasFile(lists.Folders, lists.Groups);
    lists.Groups[1].Areas[2].BeingEdited = true;
    EXPECT_EQ(EncodeAreasFile(lists.Folders, lists.Groups), clean);
    EXPECT_FALSE(DecodeAreasFile(clean).Lists.Groups[1].Areas[2].BeingEdited);
}

TEST(AreasFileV3, TextsAreCutToOneHundredAndLoseTheirOuterBlanks)
{
    AreaLists lists;
    AreaGroup group;
    group.Name = std::string(120, 'g');
    // The only folder is number 1; with an index outside the folders the decoder would refuse the
    // file before any text could be checked.
    group.FolderIndex = 1;
    AreaRecord area = NewAreaRecord();
    area.Name = "  padded name  ";
    // The cut counts bytes: 99 letters and the single byte E9 fill the field, and "xtra" is lost.
    // The hex escape ends at the x because x is no hex digit; a letter from a to f in its place
    // would be read as part of the escape.
    area.Text = std::string(99, 't') + "\xE9xtra";
    area.TextFont.Name = " Verdana";
    group.Areas.Add(area);
    lists.Groups.Add(group);
    lists.Folders.Add(AreaFolder{"Folder   ", FlagTrue});
    const AreaFileRead read = DecodeAreasFile(EncodeAreasFile(lists.Folders, lists.Groups));
    ASSERT_EQ(read.What, Outcome::Loaded) << read.Error;
    EXPECT_EQ(read.Lists.Groups[1].Name, std::string(100, 'g'));
    const AreaRecord& back = read.Lists.Groups[1].Areas[1];
    EXPECT_EQ(back.Name, "padded name");
    EXPECT_EQ(back.Text, std::string(99, 't') + "\xE9");
    EXPECT_EQ(back.TextFont.Name, "Verdana");
    EXPECT_EQ(read.Lists.Folders[1].Name, "Folder");
}

TEST(AreasFileV3, HeaderIsComparedAfterItsBlanksAndWithCase)
{
    struct Case {
        std::string Header;
        Outcome Expected;
    };
    const Case cases[] = {
        {"Area File v3", Outcome::Loaded},
        {"   Area File v3", Outcome::Loaded},
        {"area file v3", Outcome::WrongVersion},
        {"Area File v4", Outcome::WrongVersion},
        {"Area Export File v3", Outcome::WrongVersion},
        {"", Outcome::WrongVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Header);
        // Without groups or folders the rest of the file is valid for each case, so the header
        // alone decides the outcome.
        const AreaFileRead read = DecodeAreasFile(AreasFileWriter::WithHeader(c.Header, {}, {}));
        EXPECT_EQ(read.What, c.Expected);
    }
}

TEST(AreasFileV3, DamageIsReportedAndGivesEmptyLists)
{
    struct Case {
        const char* What;
        std::string Bytes;
    };
    const std::string good = OneRegionFile();
    // Works on its own copy of the good file, so each case has exactly one wrong number and no
    // case affects the next.
    auto patched = [&good](std::size_t at, std::int32_t value) {
        std::string b = good;
        PatchI32(b, at, value);
        return b;
    };
    // Counts must be checked against the bytes that remain, not just for their sign: 40 lines of
    // 32 bytes would need 1280, more than the whole file of 858. The last case drops 106 bytes,
    // the four-byte folder count and the one folder of 102, so the data ends right after the
    // groups.
    const Case cases[] = {
        {"shorter than a header", "Area File v3"},
        {"no group count", AreasFileWriter::Text100("Area File v3")},
        {"negative group count", patched(GroupCountAt, -1)},
        {"group count beyond the data", patched(GroupCountAt, 2)},
        {"huge area count", patched(AreaCountAt, 0x7FFFFFFF)},
        {"negative line count", patched(LineCountAt, -5)},
        {"line count beyond the data", patched(LineCountAt, 40)},
        {"folder index 0", OneRegionFile(0)},
        {"folder index past the folders", OneRegionFile(2)},
        {"negative folder index", OneRegionFile(-1)},
        {"a byte after the last folder", good + "x"},
        {"folders missing", good.substr(0, good.size() - 106)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const AreaFileRead read = DecodeAreasFile(c.Bytes);
        EXPECT_EQ(read.What, Outcome::Damaged);
        // Damage comes with a reason for the user and with no partial result: even where the group
        // itself reads well, as in the case without folders, nothing of it is handed out.
        EXPECT_FALSE(read.Error.empty());
        EXPECT_TRUE(read.Lists.Groups.Empty());
        EXPECT_TRUE(read.Lists.Folders.Empty());
    }
}

// ---- Version 2 ----

TEST(AreasFileV2, HeaderAndZeroGroupsGiveOneVisibleFolderGeneral)
{
    const std::string file = AreasFileWriter::V2({});
    // Header and group count only: version 2 has no folder list, not even a count, so the loader
    // has to supply the folder that groups belong to.
    ASSERT_EQ(file.size(), 104u);
    const AreaFileRead read = DecodeAreasFile(file);
    ASSERT_EQ(read.What, Outcome::Loaded) << read.Error;
    EXPECT_EQ(read.Version, 2);
    EXPECT_TRUE(read.Lists.Groups.Empty());
    ASSERT_EQ(read.Lists.Folders.Count(), 1u);
    EXPECT_EQ(read.Lists.Folders[1], (AreaFolder{"General", FlagTrue}));
}

TEST(AreasFileV2, LoadsWithTheDefaultsOfWhatItLacksAndSavesAsVersion3)
{
    std::vector<AreasFileArea> areas = EveryKindOfArea();
    // The writer's size for version 2 is a double while the record holds a float. 9.5 is exact in
    // both, so the check below can compare for equality; index 3 in this vector is area 4 in the
    // one-based list.
    areas[3].TextFont.SizeV2 = 9.5;
    const std::vector<AreasFileGroup> groups = {WriterGroup("One", areas), WriterGroup("Two", {areas[0]}, 1, 0)};
    const AreaFileRead read = DecodeAreasFile(AreasFileWriter::V2(groups));
    ASSERT_EQ(read.What, Outcome::Loaded) << read.Error;

    // What version 3 would hold after the version-2 defaults.
    std::vector<AreasFileGroup> expected = groups;
    // Turns the written areas into what loading must make of them: folder 1 for each group, a
    // default waypoint altitude font, points at altitude 0, and a text font without strike-through
    // or underline.
    for (AreasFileGroup& g : expected) {
        g.FolderIndex = 1;
        for (AreasFileArea& a : g.Areas) {
            a.WaypointAltFont = {"OCR A Extended", 8, 8, -1, 0, 0, 0};
            for (AreasFilePoint& p : a.Points) {
                p.Alt = 0;
            }
            a.TextFont.Size = static_cast<float>(a.TextFont.SizeV2);
            a.TextFont.Strikethru = 0;
            a.TextFont.Underline = 0;
        }
    }
    const std::vector<AreasFileFolder> general = {{"General", -1}};
    EXPECT_EQ(read.Lists, ExpectedLists(expected, general));
    EXPECT_EQ(read.Lists.Groups[1].Areas[4].TextFont.Size, 9.5f);
    // There is no way back to version 2: once loaded, the areas are encoded as version 3 with the
    // defaults written out.
    EXPECT_EQ(EncodeAreasFile(read.Lists.Folders, read.Lists.Groups), AreasFileWriter::V3(expected, general));
}

TEST(AreasFileV2, OneAreaWithALineAndAPointHasTheDocumentedSize)
{
    AreasFileArea area;
    area.Lines = {{1, 2, 3, 4}};
    // The kind comes first in the writer's point and last in the decoded one; kind 3 must arrive
    // as PointTypeTarget.
    area.Points = {{3, 5, 6, 0}};
    const std::string file = AreasFileWriter::V2({WriterGroup("G", {area})});
    // A group takes 106 bytes here, four fewer than in version 3 for want of the folder index, and
    // the area's fixed part 394 instead of 506. With a line of 32 and a point of 18 the file has
    // 654 bytes.
    EXPECT_EQ(file.size(), 104u + 106u + 394u + 32u + 18u);
    const AreaFileRead read = DecodeAreasFile(file);
    ASSERT_EQ(read.What, Outcome::Loaded) << read.Error;
    EXPECT_EQ(read.Lists.Groups[1].Areas[1].FlightPlanPoints[1], (FlightPlanPoint{5, 6, 0, PointTypeTarget}));
}

TEST(AreasFileV2, ATextFontSizeBeyondA32BitFloatIsDamage)
{
    AreasFileArea area;
    // A float ends near 3.4e38, and converting a larger finite double to it is undefined in C++,
    // so the range has to be checked before the size is narrowed.
    area.TextFont.SizeV2 = 1e300;
    const AreaFileRead read = DecodeAreasFile(AreasFileWriter::V2({WriterGroup("G", {area})}));
    EXPECT_EQ(read.What, Outcome::Damaged);
}

// ---- Exchange file ----

TEST(AreaExchangeFile, PutsTheWaypointFontBeforeThePointsAndRoundTrips)
{
    const SampleAreas sample = SampleAreaFile();
    const std::string file = AreasFileWriter::Exchange(sample.Groups, sample.Folders);
    const AreaFileRead read = DecodeAreaExchange(file);
    ASSERT_EQ(read.What, AreaFileRead::Outcome::Loaded) << read.Error;
    EXPECT_EQ(read.Lists, ExpectedLists(sample.Groups, sample.Folders));
    EXPECT_EQ(EncodeAreaExchange(read.Lists), file);
    // Same size as the areas file, other bytes.
    const std::string areasFile = AreasFileWriter::V3(sample.Groups, sample.Folders);
    // The two layouts hold the same fields in another order, so size cannot tell them apart. The
    // comparison starts after the 100-byte header, which would differ in any case.
    EXPECT_EQ(file.size(), areasFile.size());
    EXPECT_NE(file.substr(100), areasFile.substr(100));
}

TEST(AreaExchangeFile, AnAreaWithoutListsTakes506BytesAndAnEmptyGroup110)
{
    const std::string empty = AreasFileWriter::Exchange({}, {});
    const std::string group = AreasFileWriter::Exchange({WriterGroup("G", {})}, {{"F", -1}});
    const std::string area = AreasFileWriter::Exchange({WriterGroup("G", {AreasFileArea{}})}, {{"F", -1}});
    // Subtracting the empty file removes the header and both counts, which leaves the group's 110
    // bytes and its folder's 102. The next difference isolates the area in the same way.
    EXPECT_EQ(group.size() - empty.size(), 110u + 102u);
    EXPECT_EQ(area.size() - group.size(), 506u);
    EXPECT_EQ(DecodeAreaExchange(area).What, AreaFileRead::Outcome::Loaded);
}

TEST(AreaExchangeFile, RefusesOtherHeadersAndFolderIndexesOutsideItsFolders)
{
    const SampleAreas sample = SampleAreaFile();
    EXPECT_EQ(DecodeAreaExchange(AreasFileWriter::V3(sample.Groups, sample.Folders)).What,
              AreaFileRead::Outcome::WrongVersion);
    // Outer blanks in the header are ignored here too; the eight zero bytes are the two empty
    // counts.
    EXPECT_EQ(DecodeAreaExchange(AreasFileWriter::Text100("  Area Export File v3 ") + std::string(8, '\0')).What,
              AreaFileRead::Outcome::Loaded);
    std::vector<AreasFileGroup> groups = sample.Groups;
    // The fault is in the second group, so a decoder that filled the result as it went would hand
    // out the first one; the lists must still be empty.
    groups[1].FolderIndex = 3;
    const AreaFileRead read = DecodeAreaExchange(AreasFileWriter::Exchange(groups, sample.Folders));
    EXPECT_EQ(read.What, AreaFileRead::Outcome::Damaged);
    EXPECT_TRUE(read.Lists.Groups.Empty());
}
