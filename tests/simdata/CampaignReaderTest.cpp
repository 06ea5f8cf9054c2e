/*
 * Checks the campaign reader and its exports against files that CampaignWriter builds in memory.
 * Most tests make a fixture, alter or damage part of it, pass the bytes through Read and compare
 * the resulting CampaignData with the specs. The damage tests separate two outcomes: a bad
 * directory makes the whole read fail, while a bad section leaves just its own data empty or
 * shortened. The export tests start from a parsed campaign and check raw record offsets, copied
 * names, callback order and written files. The callbacks log into the shared g_calls, which has to
 * be cleared before a report is checked.
 */
#include "simdata/CampaignData.h"
#include "simdata/CampaignExports.h"
#include "tests/simdata/CampaignFixture.h"
#include "tests/support/TempHome.h"

#include "common/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using Layout = CampaignWriter::Layout;

// Copies by length and not up to a terminator, so zero bytes inside a built file are kept.
std::vector<std::uint8_t> ToBytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The byte vector is destroyed on return, so the tests also depend on CampaignData holding its own
// copies. The result is checked with EXPECT because ASSERT macros need a function that returns
// void. A caller expecting a failure passes the code and still gets the holder to inspect.
CampaignData Read(const std::string& file, std::int32_t expectedResult = CampaignReadOk)
{
    CampaignData data;
    const std::vector<std::uint8_t> bytes = ToBytes(file);
    EXPECT_EQ(ReadCampaignBytes(data, bytes), expectedResult);
    return data;
}

// Field18, Field24 and Field25 have no field of the same name in the spec: they are compared with
// the byte list length, the link count and HasValues.
void ExpectObjective(const CampaignObjective& o, const CampaignObjectiveSpec& s)
{
    EXPECT_EQ(o.Field1, s.Field1);
    EXPECT_EQ(o.Field2, s.Field2);
    EXPECT_EQ(o.Field3, s.Field3);
    EXPECT_EQ(o.Field4, s.Field4);
    EXPECT_EQ(o.Field5, s.Field5);
    EXPECT_EQ(o.Field6, s.Field6);
    EXPECT_EQ(o.Field7, s.Field7);
    EXPECT_EQ(o.Field8, s.Field8);
    EXPECT_EQ(o.Field9, s.Field9);
    EXPECT_EQ(o.Field10, s.Field10);
    EXPECT_EQ(o.Field11, s.Field11);
    EXPECT_EQ(o.Field12, s.Field12);
    EXPECT_EQ(o.Field13, s.Field13);
    EXPECT_EQ(o.Field14, s.Field14);
    EXPECT_EQ(o.Field15, s.Field15);
    EXPECT_EQ(o.Field16, s.Field16);
    EXPECT_EQ(o.Field17, s.Field17);
    EXPECT_EQ(o.Field18, s.ByteList.size());
    EXPECT_EQ(o.ByteList, s.ByteList);
    EXPECT_EQ(o.Field19, s.Field19);
    EXPECT_EQ(o.Field20, s.Field20);
    EXPECT_EQ(o.Field21, s.Field21);
    EXPECT_EQ(o.Field22, s.Field22);
    EXPECT_EQ(o.Field23, s.Field23);
    EXPECT_EQ(o.Field24, s.Links.size());
    // Stops before the loop could index past a shorter Links vector. ASSERT leaves this helper and
    // not the calling test, which carries on with its next record.
    ASSERT_EQ(o.Links.size(), s.Links.size());
    for (std::size_t j = 0; j < s.Links.size(); ++j) {
        EXPECT_EQ(o.Links[j].Bytes, s.Links[j].Bytes);
        EXPECT_EQ(o.Links[j].Value1, s.Links[j].Value1);
        EXPECT_EQ(o.Links[j].Value2, s.Links[j].Value2);
    }
    EXPECT_EQ(o.Field25, s.HasValues);
    // Compared even when HasValues is 0, so an objective without stored values must come back with
    // the same Values as an untouched spec.
    EXPECT_EQ(o.Values, s.Values);
}

void ExpectState(const ObjectiveStateRecord& r, const CampaignOwnerSpec& s)
{
    EXPECT_EQ(r.Id, s.Id);
    EXPECT_EQ(r.Value4, s.Value4);
    EXPECT_EQ(r.Value8, s.Value8);
    EXPECT_EQ(r.Owner, s.Owner);
    // The reader keeps the three bytes as separate members, so they are gathered into an array
    // here. The outer parentheses stop the macro from splitting its arguments at the commas inside
    // the braces.
    EXPECT_EQ((std::array<std::uint8_t, 3>{r.Value13, r.Value14, r.Value15}), s.Bytes);
    EXPECT_EQ(r.ByteListLength, s.ByteList.size());
    EXPECT_EQ(r.ByteList, s.ByteList);
}

// Gives the exact content of a fixed-size name field: Padded("USA", 5) is "USA" and two zero
// bytes. Text as long as the field gets no terminator, and longer text is cut.
std::string Padded(const std::string& text, std::size_t size)
{
    std::string s = text.substr(0, size);
    s.resize(size, '\0');
    return s;
}

// The parameter says where the writer puts the directory, so the same test bodies run against both
// file layouts.
class CampaignReaderLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(CampaignReaderLayout, ReadsEveryFieldOfAGeneratedCampaign)
{
    const CampaignFixture f = MakeCampaignFixture();
    const CampaignData data = Read(f.Build(GetParam()));

    // ASSERT, since the loop below indexes five directory entries. They must come in the order in
    // which Build added the sections.
    ASSERT_EQ(data.EntryCount, 5u);
    const char* names[] = {"save.te", "save.cmp", "save.obj", "save.obd", "save.ver"};
    const CampaignSectionKind kinds[] = {CampaignSectionKind::Te, CampaignSectionKind::Cmp, CampaignSectionKind::Obj,
                                         CampaignSectionKind::Obd, CampaignSectionKind::Ver};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(data.Directory[i].Name, names[i]);
        EXPECT_EQ(data.Directory[i].NameLength, std::strlen(names[i]));
        EXPECT_EQ(data.Directory[i].Kind, kinds[i]);
    }
    // RawSections is indexed by the number of the section kind. The literals pin Te to slot 1 and
    // Ver to slot 11, so renumbering the enum fails here.
    EXPECT_EQ(ToBytes("TE-BYTES"), data.RawSections[1]);
    EXPECT_EQ(ToBytes("VER"), data.RawSections[11]);

    ASSERT_TRUE(data.HasHeader);
    const CampaignHeader& h = data.Header;
    for (std::size_t i = 0; i < 8; ++i) {
        // The string is built with an explicit length because the last team name uses all 20 bytes
        // and leaves no terminator to stop at.
        EXPECT_EQ(std::string(h.Teams[i].TeamName.data(), 20), Padded(f.Header.TeamNames[i], 20)) << i;
        EXPECT_EQ(h.Teams[i].Lead, (std::array<std::uint8_t, 2>{0xA5, 0xA5}));
        // The first byte and byte 199 of Rest show that the filler bytes arrive at both positions,
        // so a shifted team record would show up.
        EXPECT_EQ(h.Teams[i].Rest[0], 0xA5);
        EXPECT_EQ(h.Teams[i].Rest[199], 0xA5);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(h.Names[i].data(), 40), Padded(f.Header.Names[i], 40)) << i;
    }
    EXPECT_EQ(h.BullseyeX, -1234);
    EXPECT_EQ(h.BullseyeY, 31000);
    // The filler around the used fields shows they are taken at their own offsets.
    EXPECT_EQ(h.Values0[0], static_cast<std::int32_t>(0xA5A5A5A5));
    EXPECT_EQ(h.Value124, static_cast<std::int32_t>(0xA5A5A5A5));
    EXPECT_EQ(h.Value1904, static_cast<std::int32_t>(0xA5A5A5A5));
    EXPECT_EQ(h.Values1934[1], static_cast<std::int16_t>(0xA5A5));
    EXPECT_EQ(h.Values1938[7], 0xA5);

    EXPECT_EQ(data.ObjCount, 50);
    ASSERT_EQ(data.Objectives.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        // Adds the record index to failures reported inside ExpectObjective, which does not know
        // which record it was given.
        SCOPED_TRACE(i);
        ExpectObjective(data.Objectives[i], f.Objectives[i]);
    }
    EXPECT_EQ(data.ObdCount, 50);
    ASSERT_EQ(data.States.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        ExpectState(data.States[i], f.Owners[i]);
    }
}

// A file cut at any length never makes the reader read outside it. With the directory at the end every
// cut loses the directory; with it first, the sections that still fit are read and the others stay empty.
TEST_P(CampaignReaderLayout, CutFileFailsCleanly)
{
    // The loop parses the file again for each cut length, so the work grows roughly with the
    // square of the file size. Twelve objectives keep it small and still reach the longest byte
    // list, 6 bytes at index 6, and the most links, 3 at index 3.
    const CampaignFixture f = MakeCampaignFixture(12);
    const std::string file = f.Build(GetParam());
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The prefix is copied into a vector of just that length, so a read past the cut leaves
        // the buffer and a memory checker can see it. Passing the full file with a smaller length
        // would hide that.
        const std::vector<std::uint8_t> bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        CampaignData data;
        const std::int32_t result = ReadCampaignBytes(data, bytes);
        // The first 8 bytes are the directory offset and, with the directory first, the entry
        // count. A shorter file lacks part of one of them in either layout. For longer cuts of the
        // directory-first file the result code is left open and the checks below cover the
        // content.
        if (GetParam() == Layout::DirectoryLast || cut < 4 + 4) {
            ASSERT_EQ(result, CampaignDamaged);
        }
        // A failed read must not leave a partly filled directory behind.
        if (result == CampaignDamaged) {
            ASSERT_TRUE(data.Directory.empty());
        }
        // A compressed section is read whole or not at all.
        ASSERT_TRUE(data.Objectives.empty() || data.Objectives.size() == 12u);
        ASSERT_TRUE(data.States.empty() || data.States.size() == 12u);
        // The bullseye stands for the whole header: if HasHeader is set for a cut file, the header
        // must have been expanded from a complete section.
        if (data.HasHeader) {
            ASSERT_EQ(data.Header.BullseyeX, -1234);
        }
    }
}

// The TEST_P bodies above run only through this instantiation, once for each layout listed.
INSTANTIATE_TEST_SUITE_P(Layouts, CampaignReaderLayout,
                         ::testing::Values(Layout::DirectoryLast, Layout::DirectoryFirst));

TEST(CampaignReader, SectionKindComesFromTheLastThreeCharacters)
{
    // The dot counts as one of the three characters, so "korea.te" matches on ".te" while "te" is
    // too short. "cmp" matches without a dot. Matching respects case, and only the end of the name
    // counts: "cmp.obj.x" ends in "j.x" and is ignored.
    const struct {
        const char* Name;
        CampaignSectionKind Kind;
    } cases[] = {
        {"korea.te", CampaignSectionKind::Te},  {"KOREA.TE", CampaignSectionKind::Ignored},
        {"cmp", CampaignSectionKind::Cmp},      {"x.CMP", CampaignSectionKind::Ignored},
        {"ab", CampaignSectionKind::Ignored},   {"", CampaignSectionKind::Ignored},
        {"save.obj", CampaignSectionKind::Obj}, {"save.obd", CampaignSectionKind::Obd},
        {"save.uni", CampaignSectionKind::Uni}, {"save.tea", CampaignSectionKind::Tea},
        {"save.evt", CampaignSectionKind::Evt}, {"save.plt", CampaignSectionKind::Plt},
        {"save.pst", CampaignSectionKind::Pst}, {"save.wth", CampaignSectionKind::Wth},
        {"save.ver", CampaignSectionKind::Ver}, {"cmp.obj.x", CampaignSectionKind::Ignored},
        {"te", CampaignSectionKind::Ignored},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SectionKindFromName(c.Name), c.Kind) << c.Name;
    }
}

TEST(CampaignReader, LaterSectionOfAKindReplacesTheEarlier)
{
    CampaignHeaderSpec first;
    first.BullseyeX = 1;
    first.TeamNames[0] = "Earlier";
    CampaignHeaderSpec second;
    second.BullseyeX = 2;
    second.TeamNames[0] = "Later";
    const CampaignFixture f = MakeCampaignFixture(5);

    CampaignWriter w;
    w.AddHeader("a.cmp", first);
    w.AddObjectives("a.obj", f.Objectives);
    w.AddHeader("b.cmp", second);
    // The second objective section holds one record and the first holds five. A size of 1
    // afterwards shows replacement, where appending would give 6 and overwriting in place would
    // leave 5.
    w.AddObjectives("b.obj", {f.Objectives[3]});
    const CampaignData data = Read(w.Build());
    ASSERT_TRUE(data.HasHeader);
    EXPECT_EQ(data.Header.BullseyeX, 2);
    EXPECT_EQ(std::string(data.Header.Teams[0].TeamName.data()), "Later");
    ASSERT_EQ(data.Objectives.size(), 1u);
    ExpectObjective(data.Objectives[0], f.Objectives[3]);
}

// Writes the three header fields, 10 bytes in all, exactly as given and without checking them
// against the packed data. That lets a case make one length disagree with the bytes that follow.
std::string ObjSectionRaw(std::uint16_t count, std::int32_t unpacked, std::int32_t packedLength,
                          const std::string& packed)
{
    ByteWriter w;
    w.U16(count);
    w.I32(unpacked);
    w.I32(packedLength);
    w.Bytes(packed);
    return w.Text();
}

// In a consistent section, size counts the 4 bytes of the unpacked length plus the packed bytes,
// but not its own 4 bytes. The caller supplies it, so it can also be wrong.
std::string CmpSectionRaw(std::int32_t size, std::int32_t unpacked, const std::string& packed)
{
    ByteWriter w;
    w.I32(size);
    w.I32(unpacked);
    w.Bytes(packed);
    return w.Text();
}

// Objectives is also the number of leading records compared with the fixture, so a case must
// expect an unbroken run from record 0.
struct DamageCase {
    const char* Name;
    std::function<void(CampaignWriter&, const CampaignFixture&)> Obj; // adds the objective section
    std::size_t Objectives;                                           // records the reader keeps
};

// Each case stores a damaged objective section beside a sound header: the header is still read and the
// objectives are the records that really fit.
TEST(CampaignReader, DamagedObjectiveSectionGivesTheRecordsThatFit)
{
    const CampaignFixture f = MakeCampaignFixture(10);
    const std::string records = ObjectiveRecordBytes(f.Objectives);
    const std::string packed = LzssPack(records);
    const auto unpacked = static_cast<std::int32_t>(records.size());
    const auto packedLength = static_cast<std::int32_t>(packed.size());
    // Records 0 to 8 whole, then record 9 without its last byte.
    const std::string cutRecords = records.substr(0, records.size() - 1);

    // Two kinds of damage are covered. When the stream expands correctly, the smaller of the count
    // and the complete records wins: 60 claimed with 10 present gives 10, 4 claimed gives 4, and a
    // missing last byte gives 9. When a length disagrees with the stream or the file, nothing is
    // kept, even if the early records could have been expanded. The lambdas hold references to the
    // locals above, so the table must not outlive this test.
    const DamageCase cases[] = {
        {"count larger than the records", [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionBytes(60, records)); },
         10},
        {"count smaller than the records", [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionBytes(4, records)); },
         4},
        {"last record cut short", [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionBytes(10, cutRecords)); }, 9},
        {"unpacked length beyond the stream",
         [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionRaw(10, unpacked + 50, packedLength, packed)); }, 0},
        {"unpacked length impossible for the packed bytes",
         [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionRaw(10, 0x7FFFFFFF, packedLength, packed)); }, 0},
        {"negative unpacked length",
         [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionRaw(10, -1, packedLength, packed)); }, 0},
        {"packed length beyond the file",
         [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionRaw(10, unpacked, packedLength + 100000, packed)); }, 0},
        {"negative packed length",
         [&](auto& w, auto&) { w.AddSection("s.obj", ObjSectionRaw(10, unpacked, -5, packed)); }, 0},
        {"packed bytes cut short",
         [&](auto& w, auto&) {
             // The packed length is reduced along with the bytes, so these two agree. What remains
             // wrong is the unpacked length, which the shortened stream can no longer fill.
             w.AddSection("s.obj", ObjSectionRaw(10, unpacked, packedLength - 3, packed.substr(0, packed.size() - 3)));
         },
         0},
        {"section header cut short", [&](auto& w, auto&) { w.AddSection("s.obj", std::string(3, '\x01')); }, 0},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CampaignWriter w;
        w.AddHeader("s.cmp", f.Header);
        c.Obj(w, f);
        // Read is called with its default expectation, CampaignReadOk: damage inside a section
        // does not fail the file as a whole.
        const CampaignData data = Read(w.Build(Layout::DirectoryFirst));
        EXPECT_TRUE(data.HasHeader);
        ASSERT_EQ(data.Objectives.size(), c.Objectives);
        for (std::size_t i = 0; i < c.Objectives; ++i) {
            ExpectObjective(data.Objectives[i], f.Objectives[i]);
        }
    }
}

TEST(CampaignReader, DamagedHeaderSectionGivesNoHeader)
{
    const CampaignFixture f = MakeCampaignFixture(3);
    const std::string header = CampaignHeaderBytes(f.Header);
    const std::string packed = LzssPack(header);
    // The 4 is the unpacked length field, which the size covers together with the packed bytes.
    const auto size = static_cast<std::int32_t>(packed.size() + 4);
    // One byte less than the 2110 that the other cases give as unpacked length. CmpSectionBytes
    // then packs it into a consistent section, so the expanded size is the only thing wrong.
    const std::string shortHeader = header.substr(0, 2109);
    const struct {
        const char* Name;
        std::string Section;
    } cases[] = {
        {"expanded header one byte short", CmpSectionBytes(shortHeader)},
        {"size smaller than its own field", CmpSectionRaw(3, 2110, packed)},
        {"size beyond the file", CmpSectionRaw(size + 1000, 2110, packed)},
        {"unpacked length beyond the stream", CmpSectionRaw(size, 4000, packed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CampaignWriter w;
        w.AddSection("s.cmp", c.Section);
        w.AddObjectives("s.obj", f.Objectives);
        const CampaignData data = Read(w.Build(Layout::DirectoryFirst));
        EXPECT_FALSE(data.HasHeader);
        // The objective section is sound and must be read although the header before it was
        // rejected.
        EXPECT_EQ(data.Objectives.size(), 3u);

        // Filled with 'Z' so that the zeros checked below must come from CopyCountryNames. Without
        // a header it has to clear the name fields, not leave the caller's bytes in place.
        std::array<std::array<char, 20>, 8> teams;
        std::array<std::array<char, 40>, 4> names;
        for (auto& t : teams) {
            t.fill('Z');
        }
        for (auto& n : names) {
            n.fill('Z');
        }
        CopyCountryNames(data,
                         {teams[0].data(), teams[1].data(), teams[2].data(), teams[3].data(), teams[4].data(),
                          teams[5].data(), teams[6].data(), teams[7].data()},
                         {names[0].data(), names[1].data(), names[2].data(), names[3].data()});
        EXPECT_EQ(std::string(teams[7].data(), 20), std::string(20, '\0'));
        EXPECT_EQ(std::string(names[3].data(), 40), std::string(40, '\0'));
    }
}

TEST(CampaignReader, DamagedDirectoryReadsNothing)
{
    const std::string sound = MakeCampaignFixture(3).Build(Layout::DirectoryLast);
    // Replaces the directory offset in the first 4 bytes and keeps the rest, so the file size does
    // not change. A count of 0 or more also overwrites the entry count stored at that offset,
    // which therefore has to lie inside the file. The cases with an offset outside it pass -1 to
    // skip that write.
    const auto withDirectory = [&](std::int32_t offset, std::int32_t count) {
        ByteWriter w;
        w.I32(offset);
        w.Bytes(sound.substr(4));
        std::string file = w.Text();
        if (count >= 0) {
            const std::size_t at = static_cast<std::size_t>(offset);
            std::memcpy(file.data() + at, &count, 4);
        }
        return file;
    };
    std::int32_t directoryOffset = 0;
    std::memcpy(&directoryOffset, sound.data(), 4);
    // A count of 2^31 - 1 goes beyond a simple size check: multiplied by an entry size of even 2
    // bytes it no longer fits a signed 32-bit integer. The last case relies on the directory being
    // at the end of the file, so dropping one byte cuts its last entry.
    const struct {
        const char* Name;
        std::string File;
    } cases[] = {
        {"empty file", ""},
        {"offset beyond the file", withDirectory(static_cast<std::int32_t>(sound.size()) + 1, -1)},
        {"negative offset", withDirectory(-8, -1)},
        {"entry count beyond the file", withDirectory(directoryOffset, 100000)},
        {"entry count 2^31 - 1", withDirectory(directoryOffset, 0x7FFFFFFF)},
        {"last entry cut short", sound.substr(0, sound.size() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const CampaignData data = Read(c.File, CampaignDamaged);
        EXPECT_TRUE(data.Directory.empty());
        EXPECT_TRUE(data.Objectives.empty());
        EXPECT_FALSE(data.HasHeader);
    }
}

TEST(CampaignReader, SectionOutsideTheFileStaysEmpty)
{
    CampaignWriter w;
    // The third argument makes this entry and the next point outside the file, one far beyond the
    // end and one negative. The read still succeeds, those two sections stay empty, and the sound
    // one after them is read.
    w.AddSection("far.uni", "UNI", 1 << 30);
    w.AddSection("neg.tea", "TEA", -1);
    w.AddSection("ok.evt", "EVT");
    const CampaignData data = Read(w.Build());
    EXPECT_TRUE(data.RawSections[static_cast<std::size_t>(CampaignSectionKind::Uni)].empty());
    EXPECT_TRUE(data.RawSections[static_cast<std::size_t>(CampaignSectionKind::Tea)].empty());
    EXPECT_EQ(data.RawSections[static_cast<std::size_t>(CampaignSectionKind::Evt)], ToBytes("EVT"));
}

TEST(CampaignReader, FileThatCannotBeOpenedLeavesTheHolderUntouched)
{
    TempHome home;
    CampaignData data;
    // A marker value: if either failed open below reset or filled the holder, 77 would be gone. A
    // missing file and a path that names a directory must give the same result code.
    data.DirectoryOffset = 77;
    EXPECT_EQ(ReadCampaignFile(data, home.Path() / "missing.tac"), CampaignCannotOpen);
    EXPECT_EQ(ReadCampaignFile(data, home.Path()), CampaignCannotOpen);
    EXPECT_EQ(data.DirectoryOffset, 77);

    const auto path = home.WriteFile("Théâtre/save.tac", MakeCampaignFixture(2).Build());
    // In C++20 u8string returns char8_t characters, so they are copied into a plain string before
    // PathFromUtf8 takes them. The accented folder name makes a wrong conversion fail to open the
    // file.
    const std::u8string u8 = path.u8string();
    const std::string utf8(u8.begin(), u8.end());
    EXPECT_EQ(ReadCampaignFile(data, PathFromUtf8(utf8.c_str())), CampaignReadOk);
    EXPECT_EQ(data.Objectives.size(), 2u);
}

// Byte i of a record as the caller sees it.
template <typename T> T At(const void* record, std::size_t offset)
{
    T v;
    // Copying the bytes avoids the alignment and aliasing rules that reading through a cast
    // pointer would break, so any offset can be read as any trivially copyable type.
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, sizeof v);
    return v;
}

TEST(CampaignExports, InterfaceRecordsCarryEachFieldAtItsOffset)
{
    const CampaignFixture f = MakeCampaignFixture();
    const CampaignData data = Read(f.Build());
    // One element more than the 50 records, prefilled with 0xCD, so that a write past the last
    // record is noticed. The same fill shows which bytes inside a record are left alone.
    std::vector<TacObjective> objectives(51);
    std::vector<ObjectiveOwnerEntry> owners(51);
    std::memset(objectives.data(), 0xCD, objectives.size() * sizeof(TacObjective));
    std::memset(owners.data(), 0xCD, owners.size() * sizeof(ObjectiveOwnerEntry));
    FillTacObjectives(data, objectives.data(), owners.data());

    for (std::size_t i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const CampaignObjectiveSpec& s = f.Objectives[i];
        const void* t = &objectives[i];
        EXPECT_EQ(At<std::int16_t>(t, 0), s.Field1);
        EXPECT_EQ(At<std::int32_t>(t, 4), s.Field2);
        EXPECT_EQ(At<std::int32_t>(t, 8), s.Field3);
        EXPECT_EQ(At<std::int16_t>(t, 14), s.Field5);
        EXPECT_EQ(At<std::int16_t>(t, 16), s.Field6);
        EXPECT_EQ(At<float>(t, 20), s.Field7);
        EXPECT_EQ(At<std::int32_t>(t, 24), s.Field8);
        EXPECT_EQ(At<std::int16_t>(t, 28), s.Field9);
        EXPECT_EQ(At<std::int16_t>(t, 30), s.Field10);
        EXPECT_EQ(At<std::uint8_t>(t, 32), s.Field11);
        EXPECT_EQ(At<std::int16_t>(t, 34), s.Field12);
        EXPECT_EQ(At<std::int32_t>(t, 36), s.Field13);
        EXPECT_EQ(At<std::int32_t>(t, 40), s.Field14);
        EXPECT_EQ(At<std::uint8_t>(t, 44), s.Field15);
        EXPECT_EQ(At<std::uint8_t>(t, 45), s.Field16);
        EXPECT_EQ(At<std::uint8_t>(t, 46), s.Field17);
        EXPECT_EQ(At<std::uint8_t>(t, 47), s.ByteList.size());
        EXPECT_EQ(At<std::uint8_t>(t, 48), s.Field19);
        EXPECT_EQ(At<std::int16_t>(t, 50), s.Field20);
        EXPECT_EQ(At<std::int32_t>(t, 52), s.Field21);
        EXPECT_EQ(At<std::int32_t>(t, 56), s.Field22);
        EXPECT_EQ(At<std::uint8_t>(t, 60), s.Field23);
        EXPECT_EQ(At<std::uint8_t>(t, 61), s.Links.size());
        // These bytes must keep the caller's fill. Most are gaps in front of wider fields or at
        // the end, but 12 and 13, between Field3 and Field5, show that Field4 is not passed on.
        for (std::size_t untouched : {2, 3, 12, 13, 18, 19, 33, 49, 62, 63}) {
            EXPECT_EQ(At<std::uint8_t>(t, untouched), 0xCD) << untouched;
        }
        const void* o = &owners[i];
        EXPECT_EQ(At<std::int32_t>(o, 0), f.Owners[i].Id);
        EXPECT_EQ(At<std::uint8_t>(o, 4), f.Owners[i].Owner);
        // An owner entry has a 4-byte id and a 1-byte owner; the three bytes after them are not
        // written.
        for (std::size_t untouched : {5, 6, 7}) {
            EXPECT_EQ(At<std::uint8_t>(o, untouched), 0xCD) << untouched;
        }
    }
    // Nothing beyond the records read.
    EXPECT_EQ(At<std::uint32_t>(&objectives[50], 0), 0xCDCDCDCDu);
    EXPECT_EQ(At<std::uint32_t>(&owners[50], 0), 0xCDCDCDCDu);
}

TEST(CampaignExports, NamesAreCopiedWhole)
{
    const CampaignFixture f = MakeCampaignFixture(1);
    const CampaignData data = Read(f.Build());
    // Each buffer is one byte longer than its field. A team name of 20 letters and a header name
    // of 40 fill their fields, so a copy that added a terminator would overwrite the 'Z' behind
    // them.
    std::array<std::array<char, 21>, 8> teams;
    std::array<std::array<char, 41>, 4> names;
    for (auto& t : teams) {
        t.fill('Z');
    }
    for (auto& n : names) {
        n.fill('Z');
    }
    CopyCountryNames(data,
                     {teams[0].data(), teams[1].data(), teams[2].data(), teams[3].data(), teams[4].data(),
                      teams[5].data(), teams[6].data(), teams[7].data()},
                     {names[0].data(), names[1].data(), names[2].data(), names[3].data()});
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(std::string(teams[i].data(), 20), Padded(f.Header.TeamNames[i], 20));
        EXPECT_EQ(teams[i][20], 'Z') << "one byte past the field";
    }
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(names[i].data(), 40), Padded(f.Header.Names[i], 40));
        EXPECT_EQ(names[i][40], 'Z');
    }
}

// What the callbacks received, one line per call.
std::vector<std::string> g_calls;

// The callbacks have no context argument, so the log they share has to be a global. A test clears
// it before each report.
void OnCount(std::int32_t count)
{
    g_calls.push_back("count " + std::to_string(count));
}

// The order of the numbers must match ExpectedObjectiveLine, because the lines are compared as
// text. std::to_string prints floats with six decimals, which is exact for the fixture's multiples
// of 0.125: 0.25 becomes "0.250000".
void OnObjective(std::int32_t index, std::int32_t f1, std::int32_t f2, std::int32_t f3, std::int32_t f4,
                 std::int32_t f5, std::int32_t f6, float f7, std::int32_t f8, std::int32_t f9, std::int32_t f10,
                 std::int32_t f11, std::int32_t f12, std::int32_t f13, std::int32_t f14, std::int32_t f15,
                 std::int32_t f16, std::int32_t f17, std::int32_t f18, std::int32_t f19, std::int32_t f20,
                 std::int32_t f21, std::int32_t f22, std::int32_t f23, std::int32_t f24, std::int32_t hasValues,
                 float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7)
{
    std::string line = "objective";
    for (std::int32_t v : {index, f1, f2, f3, f4, f5, f6}) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        line += ' ' + std::to_string(v);
    }
    line += " " + std::to_string(f7);
    for (std::int32_t v :
         {f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, hasValues}) {
        line += ' ' + std::to_string(v);
    }
    for (float v : {v0, v1, v2, v3, v4, v5, v6, v7}) {
        line += ' ' + std::to_string(v);
    }
    g_calls.push_back(line);
}

// CallbacksReportEveryObjectiveByteAndLink builds its expected lines in this same format, as it
// does for OnLink, so a change here needs the same change there.
void OnByte(std::int32_t objective, std::int32_t index, std::int32_t value)
{
    g_calls.push_back("byte " + std::to_string(objective) + " " + std::to_string(index) + " " + std::to_string(value));
}

void OnLink(std::int32_t objective, std::int32_t index, std::int32_t b0, std::int32_t b1, std::int32_t b2,
            std::int32_t b3, std::int32_t b4, std::int32_t b5, std::int32_t b6, std::int32_t b7, std::int32_t value1,
            std::int32_t value2)
{
    std::string line = "link";
    for (std::int32_t v : {objective, index, b0, b1, b2, b3, b4, b5, b6, b7, value1, value2}) {
        line += ' ' + std::to_string(v);
    }
    g_calls.push_back(line);
}

std::string ExpectedObjectiveLine(std::size_t i, const CampaignObjectiveSpec& s)
{
    // The callbacks deliver 16-bit fields zero-extended, not sign-extended: Field1 of objective 0
    // is -100 and is reported as 65436. The 32-bit fields keep their sign.
    const auto w16 = [](std::int16_t v) { return static_cast<std::int32_t>(static_cast<std::uint16_t>(v)); };
    std::string line = "objective";
    for (std::int32_t v : {static_cast<std::int32_t>(i), w16(s.Field1), s.Field2, s.Field3, w16(s.Field4),
                           w16(s.Field5), w16(s.Field6)}) {
        line += ' ' + std::to_string(v);
    }
    line += " " + std::to_string(s.Field7);
    for (std::int32_t v :
         {s.Field8, w16(s.Field9), w16(s.Field10), std::int32_t{s.Field11}, w16(s.Field12), s.Field13, s.Field14,
          std::int32_t{s.Field15}, std::int32_t{s.Field16}, std::int32_t{s.Field17},
          static_cast<std::int32_t>(s.ByteList.size()), std::int32_t{s.Field19}, w16(s.Field20), s.Field21, s.Field22,
          std::int32_t{s.Field23}, static_cast<std::int32_t>(s.Links.size()), std::int32_t{s.HasValues}}) {
        line += ' ' + std::to_string(v);
    }
    for (float v : s.Values) {
        // Without stored values the callback must receive zeros, whatever the spec holds. This is
        // what makes the 99 placed in objective 3 detectable.
        line += " " + std::to_string(s.HasValues != 0 ? v : 0.0f);
    }
    return line;
}

TEST(CampaignExports, CallbacksReportEveryObjectiveByteAndLink)
{
    CampaignFixture f = MakeCampaignFixture(6);
    // Objective 3 has no values stored although the record on each side has them; its fixture entry still holds
    // values, which must not be reported.
    ASSERT_EQ(f.Objectives[3].HasValues, 0);
    ASSERT_NE(f.Objectives[2].HasValues, 0);
    ASSERT_NE(f.Objectives[4].HasValues, 0);
    f.Objectives[3].Values.fill(99.0f);
    const CampaignData data = Read(f.Build());

    // The calls must come in this order: the count, then for each objective its own line, its
    // bytes and its links. Objective 2, for instance, is followed by "byte 2 0 202", "byte 2 1
    // 203" and two link lines. Comparing whole vectors also catches extra or misplaced calls.
    std::vector<std::string> expected{"count 6"};
    for (std::size_t i = 0; i < 6; ++i) {
        const CampaignObjectiveSpec& s = f.Objectives[i];
        expected.push_back(ExpectedObjectiveLine(i, s));
        for (std::size_t j = 0; j < s.ByteList.size(); ++j) {
            expected.push_back("byte " + std::to_string(i) + " " + std::to_string(j) + " " +
                               std::to_string(s.ByteList[j]));
        }
        for (std::size_t j = 0; j < s.Links.size(); ++j) {
            std::string line = "link " + std::to_string(i) + " " + std::to_string(j);
            for (std::uint8_t b : s.Links[j].Bytes) {
                line += ' ' + std::to_string(b);
            }
            line += " " + std::to_string(s.Links[j].Value1) + " " + std::to_string(s.Links[j].Value2);
            expected.push_back(line);
        }
    }
    g_calls.clear();
    EXPECT_EQ(ReportObjectives(data, {OnCount, OnObjective, OnByte, OnLink}), 6);
    EXPECT_EQ(g_calls, expected);

    g_calls.clear();
    // A campaign without objectives still reports its count, so the receiver gets one call and the
    // return value is 0.
    EXPECT_EQ(ReportObjectives(CampaignData{}, {OnCount, OnObjective, OnByte, OnLink}), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"count 0"});
}

TEST(CampaignExports, HeaderSectionIsWrittenPackedAndExpanded)
{
    TempHome home;
    const CampaignFixture f = MakeCampaignFixture(1);
    const std::string expanded = CampaignHeaderBytes(f.Header);
    const CampaignData data = Read(f.Build());
    ASSERT_TRUE(WriteHeaderSection(data, home.Path() / "raw.bin", home.Path() / "exp.bin"));
    // The raw file holds just the packed stream, without the size and unpacked length that precede
    // it in the section.
    EXPECT_EQ(home.ReadFile("raw.bin"), LzssPack(expanded));
    EXPECT_EQ(home.ReadFile("exp.bin"), expanded);

    // Old content is put in place first to show that a campaign without a header empties both
    // files and still counts as success. The exists check tells an emptied file from a removed
    // one.
    home.WriteFile("raw.bin", "old");
    home.WriteFile("exp.bin", "old");
    ASSERT_TRUE(WriteHeaderSection(CampaignData{}, home.Path() / "raw.bin", home.Path() / "exp.bin"));
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "raw.bin"));
    EXPECT_EQ(home.ReadFile("raw.bin"), "");
    EXPECT_EQ(home.ReadFile("exp.bin"), "");

    // The parent folder is not created, so an output that cannot be opened is reported as false.
    EXPECT_FALSE(WriteHeaderSection(data, home.Path() / "missing" / "raw.bin", home.Path() / "exp.bin"));
}

} // namespace
