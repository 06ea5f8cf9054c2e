/*
 * Checks a registry kept in one file: RegistryFileStore loads a tree of keys and values, answers
 * queries with registry status codes and saves after each successful change. Most tests open a
 * second store on the same path or compare the raw bytes, so they judge what reached the disk and
 * not what one object remembers. The samples are written and checked by a pair of helpers that the
 * tests share. Damaged files, read-only stores and failed saves must leave the file's bytes as
 * they were.
 */
#include "platform/sys/RegistryFileStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "common/Registry.h"
#include "common/SimInstall.h"
#include "tests/support/FakeSimInstall.h"
#include "tests/support/TempHome.h"

namespace {

// Returns the 256 byte values in order, so a store that treats NUL, line ends or high bytes
// specially would alter the result.
std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

// One value of every kind the store must keep byte for byte.
struct Sample {
    std::int32_t Root;
    std::string Path;
    std::string Name;
    RegValueData Value;
};

// Lengths are given explicitly because a literal alone would end at its first NUL, and closing
// NULs are part of the stored data. The list also holds a value without a name, an empty value, a
// type number outside the named ones and non-ASCII key paths. The order within a key matters: the
// enumeration test relies on Expand coming before Bytes.
std::vector<Sample> Samples()
{
    return {
        {HkeyLocalMachine, "SOFTWARE\\Caf\xE9 \x80\\Sub", "Text", {RegSz, std::string("\xC0\xE9\xFF\x80 text\0", 10)}},
        {HkeyLocalMachine, "SOFTWARE\\Caf\xE9 \x80\\Sub", "", {RegSz, std::string("default\0", 8)}},
        {HkeyLocalMachine, "SOFTWARE\\Caf\xE9 \x80", "Expand", {RegExpandSz, std::string("%TEMP%\\x\0", 9)}},
        {HkeyLocalMachine, "SOFTWARE\\Caf\xE9 \x80", "Bytes", {RegBinary, AllBytes()}},
        {HkeyLocalMachine, "SOFTWARE\\Caf\xE9 \x80", "Empty", {RegBinary, ""}},
        {HkeyCurrentUser, "Software\\A", "Number", {RegDword, std::string("\x01\x00\xFF\x80", 4)}},
        {HkeyCurrentUser, "Software\\A", "Big", {RegDwordBigEndian, std::string("\x00\x00\x01\x02", 4)}},
        {HkeyCurrentUser, "Software\\A", "Multi", {RegMultiSz, std::string("a\0b\0\0", 5)}},
        {HkeyCurrentUser, "Software\\A", "None", {RegNone, std::string("\0\0", 2)}},
        {HkeyCurrentUser, "Software\\A", "Link", {RegLink, "L"}},
        {HkeyClassesRoot, ".ktp", "Wide", {RegQword, std::string(8, '\xAB')}},
        {HkeyUsers, "S-1\\Deep\\er", "Odd type", {0x12345, "odd"}},
    };
}

void WriteSamples(RegistryStore& store)
{
    for (const auto& s : Samples()) {
        // Several samples share a path, so creating a key that exists must succeed too. The first
        // path also needs its parent keys made on the way.
        ASSERT_EQ(store.CreateKey(s.Root, s.Path), RegSuccess);
        ASSERT_EQ(store.SetValue(s.Root, s.Path, s.Name, s.Value), RegSuccess);
    }
}

void ExpectSamples(RegistryStore& store)
{
    for (const auto& s : Samples()) {
        RegValueData data;
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
        // statement.
        ASSERT_EQ(store.QueryValue(s.Root, s.Path, s.Name, data), RegSuccess) << s.Path << " " << s.Name;
        EXPECT_EQ(data, s.Value) << s.Path << " " << s.Name;
    }
}

class RegistryFileStoreTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return home.Path() / "registry.dat"; }

    TempHome home;
};

TEST_F(RegistryFileStoreTest, EveryValueSurvivesTheFileByteForByte)
{
    {
        // The first store is gone before the file is opened again, so the second one can know the
        // samples just from disk.
        RegistryFileStore store(File());
        // The file does not exist yet, and that is a good state: the store starts as an empty
        // registry.
        EXPECT_TRUE(store.LoadStatus());
        WriteSamples(store);
    }
    RegistryFileStore again(File());
    ASSERT_TRUE(again.LoadStatus()) << again.LoadStatus().Error();
    ExpectSamples(again);

    // Names keep their case; subkeys list in name order, values in creation order.
    std::string name;
    // "software" finds the key written as "SOFTWARE": lookup ignores case, and the name returned
    // is in its stored spelling.
    EXPECT_EQ(again.EnumKey(HkeyLocalMachine, "software", 0, name), RegSuccess);
    EXPECT_EQ(name, "Caf\xE9 \x80");
    // Indexes start at 0. In creation order the values are Expand, Bytes, Empty, so index 1 is
    // Bytes; in name order it would be Empty.
    EXPECT_EQ(again.EnumValue(HkeyLocalMachine, "SOFTWARE\\CAF\xC9 \x80", 1, name), RegSuccess);
    EXPECT_EQ(name, "Bytes");

    // Parsing and writing again gives the same bytes.
    const std::string bytes = home.ReadFile("registry.dat");
    // Equal bytes after a round trip mean that the layout has one form for a given tree and that
    // Parse drops nothing.
    Result<RegistryTree> tree = RegistryFileStore::Parse(bytes);
    ASSERT_TRUE(tree) << tree.Error();
    EXPECT_EQ(RegistryFileStore::Serialize(tree.Value()), bytes);
}

TEST_F(RegistryFileStoreTest, EachChangeIsSavedAndOtherWritersAreSeen)
{
    // Both stores are opened before the file exists, so what one writes can reach the other just
    // by a fresh look at the file.
    RegistryFileStore first(File());
    RegistryFileStore second(File());
    ASSERT_EQ(first.CreateKey(HkeyCurrentUser, "K"), RegSuccess);
    ASSERT_EQ(first.SetValue(HkeyCurrentUser, "K", "v", RegValueData{RegDword, std::string(4, '\x01')}), RegSuccess);

    RegValueData data;
    EXPECT_EQ(second.QueryValue(HkeyCurrentUser, "K", "v", data), RegSuccess);
    EXPECT_EQ(data.Data, std::string(4, '\x01'));
    // The same size of file, written right after: still seen.
    ASSERT_EQ(second.SetValue(HkeyCurrentUser, "K", "v", RegValueData{RegDword, std::string(4, '\x02')}), RegSuccess);
    EXPECT_EQ(first.QueryValue(HkeyCurrentUser, "K", "v", data), RegSuccess);
    EXPECT_EQ(data.Data, std::string(4, '\x02'));

    // The value goes first and then the empty key, and the other store must see the key gone.
    ASSERT_EQ(first.DeleteValue(HkeyCurrentUser, "K", "v"), RegSuccess);
    ASSERT_EQ(first.DeleteKey(HkeyCurrentUser, "K"), RegSuccess);
    EXPECT_EQ(second.OpenKey(HkeyCurrentUser, "K", KeyQueryValue), RegFileNotFound);

    // A file removed on disk is an empty registry again.
    std::filesystem::remove(File());
    ASSERT_EQ(first.CreateKey(HkeyCurrentUser, "New"), RegSuccess);
    EXPECT_EQ(first.OpenKey(HkeyCurrentUser, "K", KeyQueryValue), RegFileNotFound);
    EXPECT_TRUE(std::filesystem::exists(File()));
}

TEST_F(RegistryFileStoreTest, ReadOnlyStoreReadsButNeverWrites)
{
    {
        RegistryFileStore missing(File(), RegistryFileStore::Mode::ReadOnly);
        // Reading through a read-only store acts like an empty registry when the file is missing,
        // and the refused CreateKey must not bring the file into being.
        EXPECT_EQ(missing.OpenKey(HkeyLocalMachine, "SOFTWARE", KeyQueryValue), RegFileNotFound);
        EXPECT_EQ(missing.CreateKey(HkeyLocalMachine, "SOFTWARE"), RegAccessDenied);
        EXPECT_FALSE(std::filesystem::exists(File()));
    }
    FakeSimInstall bms(home.Path() / "BMS", FakeSimInstall::Flavour::Bms);
    bms.WriteTheaterList({"Korea/korea.tdf"});
    bms.WriteTheaterDefinition("Korea/korea.tdf", {"NAME Korea"});
    {
        // A store that may write fills the file first. The read-only store is opened after this
        // scope has ended.
        RegistryFileStore writer(File());
        bms.Register(writer, "Korea");
        WriteSamples(writer);
    }
    const std::string before = home.ReadFile("registry.dat");
    // The time is kept beside the bytes, because a rewrite with the same content would pass a
    // comparison of bytes alone.
    const auto stamp = std::filesystem::last_write_time(File());

    RegistryFileStore store(File(), RegistryFileStore::Mode::ReadOnly);
    ExpectSamples(store);
    const Sample first = Samples().front();
    // The refusal depends on the rights asked for: query and enumerate are granted, while the full
    // set on the same key is denied.
    EXPECT_EQ(store.OpenKey(first.Root, first.Path, KeyQueryValue | KeyEnumerateSubKeys), RegSuccess);
    EXPECT_EQ(store.OpenKey(first.Root, first.Path, KeyAllBasic), RegAccessDenied);
    EXPECT_EQ(store.SetValue(first.Root, first.Path, "x", RegValueData{RegSz, "x"}), RegAccessDenied);
    EXPECT_EQ(store.DeleteValue(first.Root, first.Path, first.Name), RegAccessDenied);
    EXPECT_EQ(store.DeleteKey(first.Root, first.Path), RegAccessDenied);
    EXPECT_EQ(store.CreateKey(first.Root, first.Path), RegAccessDenied);

    // The installation is found through a store that may only be read.
    SimInstalls installs;
    DetectSimInstalls(installs, store, nullptr);
    EXPECT_EQ(installs.BmsInstall.Kind, SimKindBms);
    EXPECT_EQ(installs.BmsInstall.CurTheater, "Korea");
    ASSERT_EQ(installs.BmsInstall.Theaters.Count(), 1u);
    // The theater list counts from 1, so index 1 is its single entry.
    EXPECT_EQ(installs.BmsInstall.Theaters[1].Name, "Korea");

    // A write through the registry class is refused with its error.
    cRegistry registry(store, "kestrav");
    // The registry class works on the root, section and value name set beforehand, so these calls
    // have to come before Value is used.
    registry.ClassKey(first.Root);
    registry.SectionKey(first.Path);
    registry.ValueKey("x");
    registry.ValueType(RegSz);
    EXPECT_THROW(registry.Value(std::string("y")), RegistryError);
    // After the refused write the value still does not exist, and reading it gives an empty
    // variant, not an exception.
    EXPECT_EQ(registry.Value(), RegVariant{});

    EXPECT_EQ(home.ReadFile("registry.dat"), before);
    EXPECT_EQ(std::filesystem::last_write_time(File()), stamp);
}

TEST_F(RegistryFileStoreTest, DamagedFileIsRefusedAndKeptAsItIs)
{
    std::string good;
    {
        RegistryFileStore writer(File());
        WriteSamples(writer);
        good = home.ReadFile("registry.dat");
    }
    // A body with a valid checksum whose counts lie.
    auto withChecksum = [&](const std::string& body) {
        // The checksum is 64-bit FNV-1a over the body: for each byte first the exclusive or, then
        // the multiplication. The cast to unsigned char matters, since a negative char would be
        // widened with ones and change the upper bits as well.
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : body) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        // The file starts with an 8-byte tag, its NUL included, followed by the checksum and then
        // the body it covers.
        ByteWriter out;
        out.Bytes(std::string("HLVREG1\0", 8));
        out.U64(hash);
        out.Bytes(body);
        return out.Text();
    };
    // Builds a body for one root record, whatever number of roots it claims. Keeping the claimed
    // counts apart from the real content lets a case lie about just one thing.
    auto body = [](std::uint32_t roots, std::int32_t root, std::uint16_t nameLength, std::uint32_t values) {
        ByteWriter out;
        out.U32(roots);
        out.I32(root);
        out.U16(nameLength);
        out.Bytes(std::string(nameLength, 'n'));
        out.U32(values);
        out.U32(0);
        return out.Text();
    };
    std::string flipped = good;
    // One changed bit in the middle leaves the length and the tag intact, so the checksum has to
    // catch it.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
    struct Case {
        const char* What;
        std::string Bytes;
    };
    // The cases built with withChecksum pass the checksum, so the checks on counts, root numbers
    // and the end of data must refuse them. The last one claims a million values with no bytes to
    // hold them.
    const std::vector<Case> cases = {
        {"not a registry file", "[Settings]\r\nA=1\r\n"},
        {"a changed byte", flipped},
        {"bytes after the end", withChecksum(body(1, HkeyCurrentUser, 0, 0) + "x")},
        {"too many roots", withChecksum(body(9, HkeyCurrentUser, 0, 0))},
        {"an unknown root", withChecksum(body(1, 7, 0, 0))},
        {"too many values", withChecksum(body(1, HkeyCurrentUser, 0, 1000000))},
    };
    for (const auto& c : cases) {
        home.WriteFile("registry.dat", c.Bytes);
        RegistryFileStore store(File());
        EXPECT_FALSE(store.LoadStatus()) << c.What;
        EXPECT_NE(store.LoadStatus().Error().find("is damaged"), std::string::npos) << store.LoadStatus().Error();
        RegValueData data;
        // A damaged file must not look like an empty registry: reads and writes both report
        // RegBadDb, since a save from an empty tree would wipe what could still be mended.
        EXPECT_EQ(store.QueryValue(HkeyCurrentUser, "Software\\A", "Number", data), RegBadDb) << c.What;
        EXPECT_EQ(store.CreateKey(HkeyCurrentUser, "X"), RegBadDb) << c.What;
        EXPECT_EQ(store.SetValue(HkeyCurrentUser, "", "v", RegValueData{RegSz, "v"}), RegBadDb) << c.What;
        EXPECT_EQ(home.ReadFile("registry.dat"), c.Bytes) << c.What;
    }

    // Every cut of a good file is refused.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(RegistryFileStore::Parse(good.substr(0, length))) << length;
    }

    // A store whose file is mended on disk works again.
    home.WriteFile("registry.dat", "damaged");
    RegistryFileStore store(File());
    EXPECT_FALSE(store.LoadStatus());
    home.WriteFile("registry.dat", good);
    // The same store object reads the samples, so it must look at the file again after its failed
    // load and not keep the error.
    ExpectSamples(store);
    EXPECT_TRUE(store.LoadStatus());
}

TEST_F(RegistryFileStoreTest, FailedSaveUndoesTheChange)
{
    RegistryFileStore store(File());
    ASSERT_EQ(store.CreateKey(HkeyCurrentUser, "K"), RegSuccess);
    const std::string before = home.ReadFile("registry.dat");
    // Writing and replacing are separate steps of a save, and a failure in either must have the
    // same outcome.
    for (auto step : {FailingFileWriter::Step::Write, FailingFileWriter::Step::Replace}) {
        FailingFileWriter failing(step);
        // Stays in force until the end of the loop body, so the queries after the loop run with
        // the normal writer again.
        FileWriterOverride use(failing);
        EXPECT_EQ(store.SetValue(HkeyCurrentUser, "K", "v", RegValueData{RegSz, "v"}), RegCantWrite);
        EXPECT_EQ(store.CreateKey(HkeyCurrentUser, "K\\Sub"), RegCantWrite);
        // Shows that the store really reached the failing writer; otherwise the refusals could
        // have had another cause.
        EXPECT_GT(failing.Calls(), 0);
    }
    RegValueData data;
    // The change had been made in memory before the save failed, so the store has to take it back.
    // Otherwise it would report a value that the file does not hold.
    EXPECT_EQ(store.QueryValue(HkeyCurrentUser, "K", "v", data), RegFileNotFound);
    EXPECT_EQ(store.OpenKey(HkeyCurrentUser, "K\\Sub", KeyQueryValue), RegFileNotFound);
    EXPECT_EQ(home.ReadFile("registry.dat"), before);
}

TEST_F(RegistryFileStoreTest, PathComesFromTheEnvironmentElseTheProgramFolder)
{
    const char* old = std::getenv("HALVERN_REGISTRY");
    // Copied at once, because the pointer from getenv may no longer be valid after the variable is
    // set again.
    const std::string saved = old != nullptr ? old : "";
    setenv("HALVERN_REGISTRY", "/tmp/elsewhere.dat", 1);
    EXPECT_EQ(RegistryFileStore::DefaultPath("/opt/k"), std::filesystem::path("/tmp/elsewhere.dat"));
    // An empty variable counts as not set, so the path falls back to registry.dat in the given
    // program folder.
    setenv("HALVERN_REGISTRY", "", 1);
    EXPECT_EQ(RegistryFileStore::DefaultPath("/opt/k"), std::filesystem::path("/opt/k/registry.dat"));
    unsetenv("HALVERN_REGISTRY");
    EXPECT_EQ(RegistryFileStore::DefaultPath("/opt/k"), std::filesystem::path("/opt/k/registry.dat"));
    // Puts an earlier value back for the tests that follow. Without one, the variable is already
    // unset at this point.
    if (old != nullptr) {
        setenv("HALVERN_REGISTRY", saved.c_str(), 1);
    }
}

} // namespace
