/*
 * Checks cRegistry against registry stores held in memory, so no real registry is touched. A
 * cRegistry carries its address (machine, root, section, value name), value type and default from
 * call to call, and reads, writes and deletes act on whatever was set last. Read tests therefore
 * plant raw bytes straight in the store and read them through the object, while write tests go
 * through the object and inspect the raw bytes in the store. Raised errors are caught and turned
 * into plain data, so that number, text and source can be compared field by field.
 */
#include "common/Registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>

#include "common/RegistryMemoryStore.h"

namespace {

const std::string Key = "SOFTWARE\\Halvern\\Test";

// Reads past cRegistry, so a test sees the exact type and bytes that were stored. A failed query
// is reported with its path and name, but the test goes on: ASSERT macros need a void function, so
// this uses EXPECT and returns the data it has.
RegValueData Stored(RegistryStore& store, std::int32_t root, const std::string& path, const std::string& name)
{
    RegValueData data;
    EXPECT_EQ(store.QueryValue(root, path, name, data), RegSuccess) << path << " " << name;
    return data;
}

// Gives back the details of a RegistryError. An operation that throws nothing yields a
// value-initialised info, which the callers notice by comparing it with the number and text they
// expect; an exception of another type passes through and fails the test.
RegistryErrorInfo CaughtError(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const RegistryError& error) {
        return error.Info();
    }
    return {};
}

class RegistryTest : public ::testing::Test {
protected:
    // Sets the address but creates no key, so a test starts with an empty store and can check what
    // happens when the key is missing. Tests that need the value call Put first.
    RegistryTest()
    {
        registry.ClassKey(HkeyLocalMachine);
        registry.SectionKey(Key);
        registry.ValueKey("V");
    }
    // Plants type and bytes directly in the store, which allows data that a write through
    // cRegistry would not produce, such as text without its terminator. It runs once for each
    // table row, so creating a key that is already there has to succeed. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void Put(std::int32_t type, const std::string& data)
    {
        ASSERT_EQ(store.CreateKey(HkeyLocalMachine, Key), RegSuccess);
        ASSERT_EQ(store.SetValue(HkeyLocalMachine, Key, "V", RegValueData{type, data}), RegSuccess);
    }

    // Must stay above registry: members are built in the order they are declared, and registry
    // takes this store in its initializer.
    MemoryRegistryStore store;
    cRegistry registry{store, "kestrav"};
};

TEST(RegistryPropertiesTest, StartEmptyAndMachineKeepsItsLeadingBackslashes)
{
    MemoryRegistryStore store;
    cRegistry registry(store, "kestrav");
    EXPECT_EQ(registry.ClassKey(), 0);
    EXPECT_EQ(registry.ValueType(), RegNone);
    EXPECT_TRUE(registry.SectionKey().empty());
    EXPECT_TRUE(registry.ValueKey().empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(registry.Default()));

    struct Case {
        const char* Given;
        const char* Kept;
    };
    // Text of up to two characters counts as no machine at all, even two lone backslashes. Longer
    // text gets two backslashes in front unless it already begins with two, so one leading
    // backslash ends up as three.
    const Case cases[] = {
        {"", ""}, {"ab", ""}, {"\\\\", ""}, {"abc", "\\\\abc"}, {"\\\\srv", "\\\\srv"}, {"\\srv", "\\\\\\srv"},
    };
    for (const auto& c : cases) {
        // A name is set first so that an empty result shows the setter cleared the old name, not
        // that it ignored the new one.
        registry.Machine("previous");
        registry.Machine(c.Given);
        EXPECT_EQ(registry.Machine(), c.Kept) << c.Given;
    }
}

TEST_F(RegistryTest, ReadConvertsEachStoredType)
{
    ASSERT_EQ(setenv("HALVERN_REG_TEST_DIR", "/opt/sim", 1), 0);
    // Makes sure the name is not inherited from the environment of the test run, since the table
    // expects it to stay unexpanded.
    unsetenv("HALVERN_REG_TEST_UNSET");
    struct Case {
        std::int32_t Type;
        std::string Data;
        RegVariant Expected;
    };
    // Data with zero bytes is given with an explicit length, because a std::string built from a
    // plain literal stops at the first zero. Text loses one terminator: the five bytes of the
    // multi-string become four, keeping the zero after b. Little-endian 02 01 00 00 is 2 + 1 * 256
    // = 258, and the big-endian row holds the same number reversed. An unset variable and a lone
    // percent sign stay as written. Types without a conversion of their own come back as byte
    // arrays.
    const Case cases[] = {
        {RegSz, std::string("abc\0", 4), std::string("abc")},
        {RegSz, "", std::string()},
        {RegSz, "abc", std::string("abc")}, // stored without its terminator: nothing is cut
        {RegSz, std::string("Caf\xE9\0", 5), std::string("Caf\xE9")},
        {RegMultiSz, std::string("a\0b\0\0", 5), std::string("a\0b\0", 4)},
        {RegExpandSz, std::string("%HALVERN_REG_TEST_DIR%\\x\0", 25), std::string("/opt/sim\\x")},
        {RegExpandSz, std::string("%HALVERN_REG_TEST_UNSET%\\%HALVERN_REG_TEST_DIR%\0", 48),
         std::string("%HALVERN_REG_TEST_UNSET%\\/opt/sim")},
        {RegExpandSz, std::string("100%\0", 5), std::string("100%")},
        {RegDword, std::string("\x02\x01\x00\x00", 4), std::int32_t{258}},
        {RegDword, "\xFF\xFF\xFF\xFF", std::int32_t{-1}},
        {RegDwordBigEndian, std::string("\x00\x00\x01\x02", 4), std::int32_t{258}},
        {RegDwordBigEndian, std::string("\x80\x00\x00\x00", 4), std::int32_t{INT32_MIN}},
        {RegBinary, std::string("\x01\x00\xFF", 3), RegByteArray{1, 0, 255}},
        {RegBinary, "", RegByteArray{}},
        {RegNone, "xy", RegByteArray{'x', 'y'}},
        {RegLink, "L", RegByteArray{'L'}},
        {RegQword, std::string(8, '\x01'), RegByteArray(8, 1)},
    };
    for (const auto& c : cases) {
        Put(c.Type, c.Data);
        // No row stores this type, so the check after the read proves that reading sets ValueType
        // from the store and that nothing is left over from the previous row.
        registry.ValueType(-7);
        EXPECT_EQ(registry.Value(), c.Expected) << "type " << c.Type;
        EXPECT_EQ(registry.ValueType(), c.Type);
    }
}

TEST_F(RegistryTest, MissingValueGivesDefaultAndKeepsValueType)
{
    // The value does exist at the fixture's address, so each row below misses because of the one
    // part it changes: value name, section or root.
    Put(RegSz, std::string("x\0", 2));
    struct Case {
        std::int32_t Root;
        std::string Section;
        std::string Value;
    };
    const Case cases[] = {
        {HkeyLocalMachine, Key, "Other"},
        {HkeyLocalMachine, Key + "\\Missing", "V"},
        {HkeyCurrentUser, Key, "V"},
        {0, Key, "V"},
    };
    for (const auto& c : cases) {
        registry.ClassKey(c.Root);
        registry.SectionKey(c.Section);
        registry.ValueKey(c.Value);
        // Differs from the stored RegSz, so a read that finds nothing but still changed the type
        // would show up.
        registry.ValueType(RegBinary);
        // With no default set, a missing value reads as the empty variant; with 7 set below, the
        // same read gives 7. Neither read throws.
        registry.Default(RegVariant{});
        EXPECT_TRUE(std::holds_alternative<std::monostate>(registry.Value()));
        registry.Default(std::int32_t{7});
        EXPECT_EQ(registry.Value(), RegVariant{std::int32_t{7}});
        EXPECT_EQ(registry.ValueType(), RegBinary);
    }
}

TEST_F(RegistryTest, WriteStoresByValueType)
{
    struct Case {
        std::int32_t ValueType;
        RegVariant Value;
        std::optional<RegValueData> Expected; // nothing written when empty
    };
    // For text, the content picks the stored type, not the requested one: two percent signs with
    // something between them give RegExpandSz, so "%%x%" does while "100%%" and "50%" stay RegSz.
    // One terminator is added, making "plain" six bytes. Numbers go out as four little-endian
    // bytes, with a 16-bit -1 widened to four FF bytes, and a big-endian request is stored as
    // RegDword too. Text under RegDword writes nothing and raises nothing.
    const Case cases[] = {
        {RegSz, std::string("plain"), RegValueData{RegSz, std::string("plain\0", 6)}},
        {RegSz, std::string("%TEMP%\\x"), RegValueData{RegExpandSz, std::string("%TEMP%\\x\0", 9)}},
        {RegSz, std::string("100%%"), RegValueData{RegSz, std::string("100%%\0", 6)}},
        {RegSz, std::string("%%x%"), RegValueData{RegExpandSz, std::string("%%x%\0", 5)}},
        {RegExpandSz, std::string("50%"), RegValueData{RegSz, std::string("50%\0", 4)}},
        {RegSz, std::string("\x80\xFF"), RegValueData{RegSz, std::string("\x80\xFF\0", 3)}},
        {RegSz, std::int32_t{42}, RegValueData{RegSz, std::string("42\0", 3)}},
        {RegSz, RegVariant{}, RegValueData{RegSz, std::string("\0", 1)}},
        {RegDword, std::int32_t{-2}, RegValueData{RegDword, "\xFE\xFF\xFF\xFF"}},
        {RegDword, std::int16_t{-1}, RegValueData{RegDword, "\xFF\xFF\xFF\xFF"}},
        {RegDwordBigEndian, std::int32_t{258}, RegValueData{RegDword, std::string("\x02\x01\x00\x00", 4)}},
        {RegDword, std::string("12"), std::nullopt},
        {RegBinary, RegByteArray{0, 1, 255}, RegValueData{RegBinary, std::string("\x00\x01\xFF", 3)}},
        {RegBinary, RegByteArray{}, RegValueData{RegBinary, ""}},
    };
    for (const auto& c : cases) {
        // Removes the previous row's value, or a row that should write nothing would find that
        // one. The result is ignored because on the first pass there is no key yet; the first
        // write creates it.
        store.DeleteValue(HkeyLocalMachine, Key, "V");
        registry.ValueType(c.ValueType);
        registry.Value(c.Value);
        // The property keeps what the caller asked for, even where the store received another
        // type, as with RegSz text saved as RegExpandSz.
        EXPECT_EQ(registry.ValueType(), c.ValueType);
        RegValueData data;
        const std::int32_t code = store.QueryValue(HkeyLocalMachine, Key, "V", data);
        if (c.Expected) {
            ASSERT_EQ(code, RegSuccess) << "type " << c.ValueType;
            EXPECT_EQ(data, *c.Expected) << "type " << c.ValueType;
        } else {
            EXPECT_EQ(code, RegFileNotFound) << "type " << c.ValueType;
        }
    }
}

TEST_F(RegistryTest, FailuresRaiseTheirNumbersAndTexts)
{
    MemoryRegistryStore remote;
    store.AddRemoteMachine("known", remote);
    // Serves two rows: Parent cannot be deleted while Child is below it, and Parent exists without
    // a value V, so deleting that value fails later than opening the key.
    ASSERT_EQ(store.CreateKey(HkeyLocalMachine, "SOFTWARE\\Parent\\Child"), RegSuccess);
    struct Case {
        const char* What;
        std::int32_t Root;
        std::string Section;
        std::int32_t ValueType;
        std::string Machine;
        std::function<void(cRegistry&)> Operation;
        std::int32_t Number;
        std::string Description;
    };
    // The root appears in messages as a signed 32-bit number: HKEY_LOCAL_MACHINE is 0x80000002,
    // and 2147483650 - 4294967296 = -2147483646.
    const std::string hklm = "'-2147483646',Section: '";
    // The rows share one store, so their order matters. The RegMultiSz write creates A\B before it
    // fails on the type, so the rows that need A\B to be missing have to come before it.
    const Case cases[] = {
        {"create under no root", 0, "A\\B", RegSz, "", [](cRegistry& r) { r.CreateKey(); }, 26001,
         "Failed to create registry Key: 'A\\B"},
        {"delete missing key", HkeyLocalMachine, "A\\B", RegSz, "", [](cRegistry& r) { r.DeleteKey(); }, 26001,
         "Failed to delete registry Key: " + hklm + "A\\B"},
        {"delete key with subkeys", HkeyLocalMachine, "SOFTWARE\\Parent", RegSz, "",
         [](cRegistry& r) { r.DeleteKey(); }, 26001, "Failed to delete registry Key: " + hklm + "SOFTWARE\\Parent"},
        {"delete value of missing key", HkeyLocalMachine, "A\\B", RegSz, "", [](cRegistry& r) { r.DeleteValue(); },
         26001, "Failed to open key " + hklm + "A\\B' for delete access"},
        {"delete missing value", HkeyLocalMachine, "SOFTWARE\\Parent", RegSz, "", [](cRegistry& r) { r.DeleteValue(); },
         26001, "Failed to delete registry Key: " + hklm + "SOFTWARE\\Parent',Key: 'V"},
        {"write under no root", 0, "A\\B", RegSz, "", [](cRegistry& r) { r.Value(std::string("x")); }, 26001,
         "Failed to set registry value Key: '0',Section: 'A\\B',Key: 'V' to value: 'x'"},
        {"write of a type without a writer", HkeyLocalMachine, "A\\B", RegMultiSz, "",
         [](cRegistry& r) { r.Value(std::int32_t{5}); }, -2147194455,
         "Failed to set registry value Key: " + hklm + "A\\B',Key: 'V' to value: '5'"},
        {"text as binary", HkeyLocalMachine, "A\\B", RegBinary, "", [](cRegistry& r) { r.Value(std::string("x")); },
         26001, "Application-defined or object-defined error"},
        {"write to an unknown computer", HkeyCurrentUser, "A", RegDword, "nowhere",
         [](cRegistry& r) { r.Value(std::int32_t{1}); }, -2147194455,
         "Failed to set registry value Key: '-2147483647',Section: 'A',Key: 'V' to value: '1'"},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps the address, machine and error state of one row out of
        // the next; only the store carries over.
        cRegistry r(store, "kestrav");
        r.ClassKey(c.Root);
        r.SectionKey(c.Section);
        r.ValueKey("V");
        r.ValueType(c.ValueType);
        r.Machine(c.Machine);
        const RegistryErrorInfo error = CaughtError([&] { c.Operation(r); });
        EXPECT_EQ(error.Number, c.Number) << c.What;
        EXPECT_EQ(error.Description, c.Description) << c.What;
        // The source is the name passed to the constructor followed by the class name.
        EXPECT_EQ(error.Source, "kestrav.cRegistry") << c.What;
    }
    // The failed writes left nothing behind.
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, "A\\B", KeyQueryValue), RegSuccess); // created before the type check
    RegValueData data;
    // The key opens but holds no V, neither from the RegMultiSz write nor from the text refused as
    // binary.
    EXPECT_EQ(store.QueryValue(HkeyLocalMachine, "A\\B", "V", data), RegFileNotFound);
    // The write meant for the unknown computer did not fall back to the local store.
    EXPECT_EQ(store.OpenKey(HkeyCurrentUser, "A", KeyQueryValue), RegFileNotFound);
}

TEST_F(RegistryTest, KeysAreCreatedTestedAndDeletedWithoutRegardToCase)
{
    registry.SectionKey("Software\\Halvern\\Sub");
    EXPECT_FALSE(registry.KeyExists());
    // Creates the missing parents as well: Software\Halvern is found below although it was never
    // created by itself.
    EXPECT_TRUE(registry.CreateKey());
    EXPECT_TRUE(registry.CreateKey()); // an existing key opens
    registry.SectionKey("SOFTWARE\\HALVERN");
    EXPECT_TRUE(registry.KeyExists());
    EXPECT_THROW(registry.DeleteKey(), RegistryError); // it has a subkey
    registry.SectionKey("software\\halvern\\SUB");
    registry.ValueType(RegSz);
    registry.Value(std::string("v"));
    // The value was written as "V", so deleting it as "v" shows that value names ignore case just
    // as key names do.
    registry.ValueKey("v");
    EXPECT_TRUE(registry.DeleteValue());
    // Deleting a value that is already gone throws instead of returning false.
    EXPECT_THROW(registry.DeleteValue(), RegistryError);
    EXPECT_TRUE(registry.DeleteKey());
    EXPECT_FALSE(registry.KeyExists());
    registry.SectionKey("Software\\Halvern");
    // The same key refused deletion above; with its subkey removed it now goes.
    EXPECT_TRUE(registry.DeleteKey());
    EXPECT_FALSE(registry.KeyExists());
    registry.SectionKey("");
    EXPECT_TRUE(registry.KeyExists()); // the root itself
    // A root of zero makes the test for existence answer false, whereas creating a key or writing
    // a value under it raises an error.
    registry.ClassKey(0);
    EXPECT_FALSE(registry.KeyExists());
}

TEST_F(RegistryTest, EnumerationListsValuesInCreationOrderAndSectionsByName)
{
    OneBasedList<std::string> names;
    // Starts at a number no listing can give, so the zero below must have been written by the
    // call.
    std::int32_t count = -1;
    registry.SectionKey("SOFTWARE\\Missing");
    // A missing section counts as an empty one: the call succeeds with a count of zero.
    EXPECT_TRUE(registry.EnumerateValues(names, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(registry.EnumerateSections(names, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names.Count(), 0u);

    ASSERT_EQ(store.CreateKey(HkeyLocalMachine, Key), RegSuccess);
    registry.SectionKey(Key);
    EXPECT_TRUE(registry.EnumerateValues(names, count));
    EXPECT_EQ(count, 0);

    // The empty name is a key's default value, and it is listed in its turn like the named ones.
    for (const char* name : {"zeta", "", "Alpha", "a longer value name"}) {
        store.SetValue(HkeyLocalMachine, Key, name, RegValueData{RegDword, std::string(4, '\0')});
    }
    // Created out of order and in mixed case, because sections are listed by name without regard
    // to case. Plain byte order would put ALPHA2 before Alpha, since 'L' sorts below 'l'.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"}) {
        store.CreateKey(HkeyLocalMachine, Key + "\\" + name);
    }
    EXPECT_TRUE(registry.EnumerateValues(names, count));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(names[1], "zeta");
    EXPECT_EQ(names[2], "");
    EXPECT_EQ(names[3], "Alpha");
    EXPECT_EQ(names[4], "a longer value name");

    EXPECT_TRUE(registry.EnumerateSections(names, count));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(names[1], "Alpha");
    EXPECT_EQ(names[2], "ALPHA2");
    EXPECT_EQ(names[3], "beta");
    EXPECT_EQ(names[4], "gamma");

    // A subkey name that does not fit the 255-character buffer ends the list.
    store.CreateKey(HkeyLocalMachine, Key + "\\" + "c" + std::string(254, 'x'));
    // The new name has 1 + 254 = 255 characters and sorts between beta and gamma. The listing
    // stops there and still reports success, so Alpha, ALPHA2 and beta remain and gamma is not
    // reached.
    EXPECT_TRUE(registry.EnumerateSections(names, count));
    EXPECT_EQ(count, 3);
    // The list held four names before this call, so three shows that a listing replaces the old
    // content and does not add to it.
    EXPECT_EQ(names.Count(), 3u);
}

// A store whose subkey listing breaks down after the first name.
class BrokenListingStore : public MemoryRegistryStore {
public:
    std::int32_t EnumKey(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override
    {
        // Index 0 goes to the working store, so the listing is already under way when the failure
        // comes. RegBadDb is neither the end of the list nor a name that is too long, so the
        // caller must not take it for a normal finish.
        return index == 0 ? MemoryRegistryStore::EnumKey(root, path, index, name) : RegBadDb;
    }
};

TEST(RegistryEnumerationTest, StoreFailureWhileListingSectionsIsRaised)
{
    BrokenListingStore store;
    store.CreateKey(HkeyCurrentUser, "K\\A");
    store.CreateKey(HkeyCurrentUser, "K\\B");
    cRegistry registry(store, "dunmarle");
    registry.ClassKey(HkeyCurrentUser);
    registry.SectionKey("K");
    OneBasedList<std::string> names;
    std::int32_t count = 0;
    // Unlike the overlong name, which quietly shortens the list, this failure is thrown, with a
    // number of its own and the store's reason as text.
    const RegistryErrorInfo error = CaughtError([&] { registry.EnumerateSections(names, count); });
    EXPECT_EQ(error.Number, -2147194454);
    EXPECT_EQ(error.Description, "The configuration registry database is corrupt.");
    EXPECT_EQ(error.Source, "dunmarle.cRegistry");
}

TEST_F(RegistryTest, ExeAssociationWritesEveryVerbUnderBothClassRoots)
{
    // The path is trimmed and put in quotes. Empty texts take the defaults "&Open", "&Print" and
    // "&Install" with the extension, while "Make" is used as given. The final 0 is the icon index
    // that ends up after the comma in DefaultIcon.
    registry.CreateEXEAssociation("  C:\\Apps\\kestrav.exe ", "Kestrav.Tape", "Kestrav tape", "ktp", "", true, "", true,
                                  "Make", true, "", 0);
    // Each class write restores the key it was given; the root stays at HKEY_LOCAL_MACHINE.
    EXPECT_EQ(registry.SectionKey(), "Kestrav.Tape\\DefaultIcon");
    EXPECT_EQ(registry.ClassKey(), HkeyLocalMachine);
    const std::string p = "\"C:\\Apps\\kestrav.exe\"";
    struct Expected {
        std::string Section;
        std::string Text;
    };
    const Expected written[] = {
        {".ktp", "Kestrav.Tape"},
        {"Kestrav.Tape", "Kestrav tape"},
        {"Kestrav.Tape\\shell\\open", "&Open"},
        {"Kestrav.Tape\\shell\\open\\command", p + " \"%1\""},
        {"Kestrav.Tape\\shell\\print", "&Print"},
        {"Kestrav.Tape\\shell\\print\\command", p + " /p \"%1\""},
        {"Kestrav.Tape\\shell\\add", "&Install ktp"},
        {"Kestrav.Tape\\shell\\add\\command", p + " /a \"%1\""},
        {"Kestrav.Tape\\shell\\new", "Make"},
        {"Kestrav.Tape\\shell\\new\\command", p + " /n \"%1\""},
        {"Kestrav.Tape\\DefaultIcon", p + ",0"},
    };
    for (const auto& w : written) {
        // The type stays RegSz although the commands contain "%1": a single percent sign does not
        // make text expandable.
        const RegValueData expected{RegSz, w.Text + '\0'};
        EXPECT_EQ(Stored(store, HkeyClassesRoot, w.Section, ""), expected) << w.Section;
        EXPECT_EQ(Stored(store, HkeyLocalMachine, "SOFTWARE\\Classes\\" + w.Section, ""), expected) << w.Section;
    }

    // Without the optional verbs and icon, only the open verb is written; a quoted path stays as it is.
    MemoryRegistryStore plain;
    cRegistry other(plain, "kestrav");
    other.CreateEXEAssociation("\"/opt/k\"", "K.File", "K file", "kf", "Show");
    // The terminator is added as a separate string because a literal "Show\0" would be cut at its
    // zero when turned into a std::string.
    EXPECT_EQ(Stored(plain, HkeyClassesRoot, "K.File\\shell\\open", ""),
              (RegValueData{RegSz, "Show" + std::string(1, '\0')}));
    // Eight characters of quoted path, a space, four for the quoted %1 and the terminator make 14.
    // A second pair of quotes around the path would change both text and length.
    EXPECT_EQ(Stored(plain, HkeyClassesRoot, "K.File\\shell\\open\\command", "").Data,
              std::string("\"/opt/k\" \"%1\"\0", 14));
    for (const char* absent :
         {"K.File\\shell\\print", "K.File\\shell\\add", "K.File\\shell\\new", "K.File\\DefaultIcon"}) {
        EXPECT_EQ(plain.OpenKey(HkeyClassesRoot, absent, KeyQueryValue), RegFileNotFound) << absent;
    }
}

TEST_F(RegistryTest, AdditionalAssociationsLeaveTheirErrorsInTheErrorState)
{
    // One association takes three entries: the verb's key name, its menu text and its command.
    const std::vector<RegVariant> triple = {std::string("play"), std::string("&Play"), std::string("k.exe /y")};
    // Two entries do not make a full triple, so the call is refused. It does not throw; the caller
    // has to look at LastError.
    registry.CreateAdditionalEXEAssociations("K.File", {std::string("play"), std::string("&Play")});
    EXPECT_EQ(registry.LastError().Number, -2147194452);
    EXPECT_EQ(registry.LastError().Description,
              "Invalid parameter list passed to CreateAdditionalEXEAssociations - expected Name/Text/Command");
    // A full triple, but the class K.File does not exist yet, which gives a different error
    // number.
    registry.CreateAdditionalEXEAssociations("K.File", triple);
    EXPECT_EQ(registry.LastError().Number, -2147194451);
    EXPECT_EQ(registry.LastError().Description,
              "Error - attempt to create additional associations before class defined.");
    // The refused calls did not create the class key as a side effect.
    EXPECT_EQ(store.OpenKey(HkeyClassesRoot, "K.File", KeyQueryValue), RegFileNotFound);

    registry.CreateEXEAssociation("k.exe", "K.File", "K file", "kf");
    registry.CreateAdditionalEXEAssociations("K.File", triple);
    // Success leaves zero here, so the error of the refused call does not linger.
    EXPECT_EQ(registry.LastError().Number, 0);
    // An empty prefix stands for HKEY_CLASSES_ROOT and the other for the classes below
    // HKEY_LOCAL_MACHINE, since the verb has to be written in both places.
    for (const std::string prefix : {"", "SOFTWARE\\Classes\\"}) {
        const std::int32_t root = prefix.empty() ? HkeyClassesRoot : HkeyLocalMachine;
        EXPECT_EQ(Stored(store, root, prefix + "K.File\\shell\\play", "").Data, std::string("&Play\0", 6));
        // The command is stored just as it was passed: no quotes and no "%1" are added, unlike the
        // commands of CreateEXEAssociation.
        EXPECT_EQ(Stored(store, root, prefix + "K.File\\shell\\play\\command", "").Data, std::string("k.exe /y\0", 9));
    }
}

TEST_F(RegistryTest, ValueExSetsTheAddressAndUsesTheDefaultForAnEmptyText)
{
    // Without a sixth argument ValueEx reads. Nothing is stored yet, so it returns the default,
    // and the address and type it was given stay set on the object.
    EXPECT_EQ(registry.ValueEx(HkeyCurrentUser, "K", "N", RegDword, std::int32_t{3}), RegVariant{std::int32_t{3}});
    EXPECT_EQ(registry.ClassKey(), HkeyCurrentUser);
    EXPECT_EQ(registry.SectionKey(), "K");
    EXPECT_EQ(registry.ValueKey(), "N");
    EXPECT_EQ(registry.ValueType(), RegDword);

    // With a sixth argument it writes. Empty text is replaced by the default, so "fallback" and
    // its terminator are stored, nine bytes.
    registry.ValueEx(HkeyCurrentUser, "K", "N", RegSz, std::string("fallback"), std::string());
    EXPECT_EQ(Stored(store, HkeyCurrentUser, "K", "N").Data, std::string("fallback\0", 9));
    registry.ValueEx(HkeyCurrentUser, "K", "N", RegSz, std::string("fallback"), std::string("given"));
    // Reads back what was written. The RegNone passed in is overwritten by the stored type, as the
    // next check shows.
    EXPECT_EQ(registry.ValueEx(HkeyCurrentUser, "K", "N", RegNone, RegVariant{}), RegVariant{std::string("given")});
    EXPECT_EQ(registry.ValueType(), RegSz);
}

TEST_F(RegistryTest, ValuesOfAnotherComputerGoThroughItsStore)
{
    MemoryRegistryStore remote;
    // Registered with backslashes and a capital but asked for as "tower": the Machine setter adds
    // the backslashes and the lookup ignores case.
    store.AddRemoteMachine("\\\\Tower", remote);
    registry.Machine("tower");
    registry.ValueType(RegDword);
    registry.Value(std::int32_t{9});
    EXPECT_EQ(Stored(remote, HkeyLocalMachine, Key, "V").Data, std::string("\x09\x00\x00\x00", 4));
    // The write went to the other computer's store alone; the local one does not even have the
    // key.
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, Key, KeyQueryValue), RegFileNotFound);
    EXPECT_EQ(registry.Value(), RegVariant{std::int32_t{9}});

    // Reading from a computer the store does not know gives the default, while writing to one
    // raises an error.
    registry.Machine("elsewhere");
    registry.Default(std::string("none"));
    EXPECT_EQ(registry.Value(), RegVariant{std::string("none")});
}

} // namespace
