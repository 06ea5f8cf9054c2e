// The registry of a Wine prefix: the reader over hand-written registry files, the store over a prefix's
// files (the 32-bit view, changes on disk, damaged and missing files) and the prefix from the environment.
#include "platform/sys/WineRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "common/Registry.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/WinePrefix.h"

namespace {

using namespace std::string_literals;

// Folds each failure code into nullopt, so a caller cannot tell a missing key from a missing value
// or a refused read. Tests that care about the code itself call OpenKey on the store.
std::optional<RegValueData> Query(RegistryStore& store, std::int32_t root, const std::string& path,
                                  const std::string& name)
{
    RegValueData data;
    if (store.QueryValue(root, path, name, data) != RegSuccess) {
        return std::nullopt;
    }
    return data;
}

// Every kind of line Wine writes, by hand. The source file is UTF-8, so the raw "é" is one too.
constexpr const char* SystemReg = R"REG(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\Benchmark Sims\\Falcon BMS 4.32] 1700000000
#time=1da1b2c3d4e5f60
@="the default"
"baseDir"="C:\\Falcon BMS 4.32"
"PilotCallsign"=hex:56,49,50,00,58
"Escapes"="back\\slash \"quoted\" new\nline tab\there \x00e9\xe9z \101 \x20ac \x4e2d \xd83d\xde00 é"
"Expand"=str(2):"%ProgramFiles%\\Falcon"
"Multi"=str(7):"one\0two\0"
"Number"=dword:0000002a
"AllOnes"=dword:ffffffff
"Long"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\
  17,18,19,1a,1b,1c,1d,1e,\
  1f
"Wide"=hex(7):6f,00,6e,00,65,00,00,00,e9,00,00,00,00,00
"Big"=hex(5):00,00,01,02
"Quad"=hex(b):01,00,00,00,00,00,00,00
"Nothing"=hex(0):
"Empty"=""

[Software\\Repeated] 1700000000
"First"="1"
"Both"="old"

[Software\\Other]
"Value"="other"

[software\\REPEATED] 1700000001
"Second"="2"
"Both"="new"
)REG";

// Parses SystemReg into an in-memory store and compares the type and raw bytes of each value. Text
// comes out as single bytes of the code page with its terminating null, whatever form the file
// used to spell it.
TEST(WineRegistryReader, ReadsEveryKindOfValueAsTheRegistryClassSeesIt)
{
    MemoryRegistryStore store;
    const WineRegistryRead read = ReadWineRegistry(SystemReg, HkeyLocalMachine, store);
    ASSERT_TRUE(read.Usable) << read.Damage;
    // The text says #arch=win32, so the reader must not report a 64-bit prefix.
    EXPECT_FALSE(read.Win64);
    EXPECT_EQ(read.DamagedLines, 0u) << read.FirstDamage;

    // The 32 bytes that "Long" spells over three lines: 00 to 16 on the first, 17 to 1e on the
    // second and 1f on the third. A trailing backslash joins each line to the next, and the indent
    // of the next line is not data.
    std::string longBytes;
    for (int i = 0; i < 32; ++i) {
        longBytes.push_back(static_cast<char>(i));
    }
    const std::string bms = "Software\\Benchmark Sims\\Falcon BMS 4.32";
    struct Case {
        std::string Path;
        std::string Name;
        std::int32_t Type;
        // Raw bytes, nulls included. The literals need the s suffix, because a plain C string
        // would end at its first null: "1\0"s is two bytes long.
        std::string Data;
    };
    // Dwords are stored low byte first, so 0000002a becomes 2A 00 00 00, while hex(5) data keeps
    // the order of the file. The hex(7) data of "Wide" is UTF-16: its 14 bytes are seven units,
    // which become the seven bytes "one", null, E9, null, null. The str(7) text of "Multi" spells
    // the null after each string, and the reader adds the one that ends the list.
    const Case cases[] = {
        {bms, "", RegSz, "the default\0"s},
        {bms, "baseDir", RegSz, "C:\\Falcon BMS 4.32\0"s},
        // Key and value names are found in any letter case.
        {"SOFTWARE\\BENCHMARK SIMS\\falcon bms 4.32", "BASEDIR", RegSz, "C:\\Falcon BMS 4.32\0"s},
        {bms, "PilotCallsign", RegBinary, "VIP\0X"s},
        // \x takes up to four digits, octal up to three; the euro sign is in the code page, a Chinese
        // character is not, a surrogate pair is one character.
        {bms, "Escapes", RegSz, "back\\slash \"quoted\" new\nline tab\there \xE9\xE9"s + "z A \x80 ? ? \xE9\0"s},
        {bms, "Expand", RegExpandSz, "%ProgramFiles%\\Falcon\0"s},
        {bms, "Multi", RegMultiSz, "one\0two\0\0"s},
        {bms, "Number", RegDword, "\x2A\0\0\0"s},
        {bms, "AllOnes", RegDword, "\xFF\xFF\xFF\xFF"s},
        {bms, "Long", RegBinary, longBytes},
        {bms, "Wide", RegMultiSz, "one\0\xE9\0\0"s},
        {bms, "Big", RegDwordBigEndian, "\0\0\x01\x02"s},
        {bms, "Quad", RegQword, "\x01\0\0\0\0\0\0\0"s},
        {bms, "Nothing", RegNone, ""},
        {bms, "Empty", RegSz, "\0"s},
        // A key that appears twice has the values of both; the later value of a name wins.
        {"Software\\Repeated", "First", RegSz, "1\0"s},
        {"Software\\Repeated", "Second", RegSz, "2\0"s},
        {"Software\\Repeated", "Both", RegSz, "new\0"s},
        {"Software\\Other", "Value", RegSz, "other\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path + " / " + c.Name);
        const std::optional<RegValueData> found = Query(store, HkeyLocalMachine, c.Path, c.Name);
        // An ASSERT, since the next lines dereference the result.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->Type, c.Type);
        EXPECT_EQ(found->Data, c.Data);
    }
    RegKeyInfo info;
    ASSERT_EQ(store.QueryInfoKey(HkeyLocalMachine, "Software\\Repeated", info), RegSuccess);
    // First, Second and Both: a name set in both sections of the repeated key counts once.
    EXPECT_EQ(info.ValueCount, 3u);
    ASSERT_EQ(store.QueryInfoKey(HkeyLocalMachine, "Software", info), RegSuccess);
    // Benchmark Sims, Repeated and Other. The second spelling of Repeated adds no subkey, and
    // Software has no section of its own: it exists as the parent of the others.
    EXPECT_EQ(info.SubKeyCount, 3u);
}

// Good values stand before and after the bad ones, and a good key after the broken ones, to show
// that the reader picks up again after damage. A line added to the text changes the expected
// count, and one added above "Orphan" changes the line number in FirstDamage too.
TEST(WineRegistryReader, DamagedLinesAreSkippedAndCounted)
{
    const char* text = R"REG(WINE REGISTRY Version 2
;; All keys relative to \\Machine

"Orphan"="before any key"
[Software\\Damaged] 1
"Good1"="1"
"Open"="no end
"Dword"=dword:12345678a
"Word"=dword:xyz
"Hex"=hex:1,zz
"Odd"=hex(
just some words
"BadEscape"="ends with \x"
"Good2"="2"
[Software\\Broken
"Lost"="with the broken key"
[Software\\\\Empty name]
[Software\\After] 1
"NoEquals" "x"
"Good3"="3"
)REG";
    MemoryRegistryStore store;
    const WineRegistryRead read = ReadWineRegistry(text, HkeyLocalMachine, store);
    ASSERT_TRUE(read.Usable);
    EXPECT_EQ(read.DamagedLines, 11u);
    EXPECT_EQ(read.FirstDamage, "line 4: a value before the first key");
    for (const char* name : {"Good1", "Good2"}) {
        EXPECT_TRUE(Query(store, HkeyLocalMachine, "Software\\Damaged", name).has_value()) << name;
    }
    // A damaged value is dropped whole and not cut down to the part that parses: 12345678a has
    // nine digits and does not become 12345678, and hex:1,zz does not leave a single byte.
    for (const char* name : {"Open", "Dword", "Word", "Hex", "Odd", "BadEscape"}) {
        EXPECT_FALSE(Query(store, HkeyLocalMachine, "Software\\Damaged", name).has_value()) << name;
    }
    // A header without its closing bracket makes no key. OpenKey is asked here because its code
    // shows that the key itself is absent, not merely a value in it.
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, "Software\\Broken", KeyQueryValue), RegFileNotFound);
    EXPECT_TRUE(Query(store, HkeyLocalMachine, "Software\\After", "Good3").has_value());
    EXPECT_FALSE(Query(store, HkeyLocalMachine, "Software\\After", "NoEquals").has_value());
}

// Writes with the helper that the store tests below build their files with, then reads the text
// back. If the two disagreed about escapes, code page or line breaks, those tests would fail for
// reasons that have nothing to do with the store.
TEST(WineRegistryReader, TheWriterOfTheTestsWritesWhatTheReaderReads)
{
    // The bytes i * 7 modulo 256 are 200 different values, because 7 and 256 share no factor. They
    // include null and bytes above 7F, and there are enough of them to make the writer break the
    // line.
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
        bytes.push_back(static_cast<char>(i * 7));
    }
    WineRegistryText text(true);
    text.Key("Software\\Caf\xE9 \x80\\Sub")
        .String("", "default")
        .String("Quote \"and\" back\\slash", "line\none \x80\xFF\x01")
        .Str("Expand", RegExpandSz, "%TEMP%\\x")
        .Dword("Number", 0x80000001u)
        .Hex("Bytes", RegBinary, bytes)
        .Hex("Big", RegDwordBigEndian, "\0\0\x01\x02"s);
    MemoryRegistryStore store;
    const WineRegistryRead read = ReadWineRegistry(text.Text(), HkeyCurrentUser, store);
    ASSERT_TRUE(read.Usable);
    EXPECT_TRUE(read.Win64);
    EXPECT_EQ(read.DamagedLines, 0u) << read.FirstDamage;
    // Looks at the text itself, since data written on one long line would pass the comparison of
    // values below just as well.
    EXPECT_NE(text.Text().find("\\\n  "), std::string::npos) << "long data goes on over lines";
    const std::string key = "Software\\Caf\xE9 \x80\\Sub";
    // The strings here end in a null that the String and Str calls did not pass. The dword
    // 0x80000001 is expected as 01 00 00 80, low byte first.
    const struct {
        const char* Name;
        RegValueData Value;
    } values[] = {
        {"", {RegSz, "default\0"s}},
        {"Quote \"and\" back\\slash", {RegSz, "line\none \x80\xFF\x01\0"s}},
        {"Expand", {RegExpandSz, "%TEMP%\\x\0"s}},
        {"Number", {RegDword, "\x01\0\0\x80"s}},
        {"Bytes", {RegBinary, bytes}},
        {"Big", {RegDwordBigEndian, "\0\0\x01\x02"s}},
    };
    for (const auto& v : values) {
        // The optional is compared directly with the value: a missing value is nullopt, which
        // equals no value, so the check fails without a dereference.
        EXPECT_EQ(Query(store, HkeyCurrentUser, key, v.Name), v.Value) << v.Name;
    }
}

// Gives each test its own home folder with a Wine prefix in it. A test writes registry files
// through prefix, makes a store over that folder with Store() and then looks in log for what the
// store reported.
class WineRegistryStoreTest : public ::testing::Test {
protected:
    // Each call makes a new store that has read nothing yet. Its log callback captures this, so
    // the store must not outlive the fixture; the stores made here share one log.
    WineRegistryStore Store()
    {
        return WineRegistryStore(prefix.Folder(), [this](const std::string& line) { log.push_back(line); });
    }
    // Counts only lines that name the file, so that a message about another file of the prefix
    // does not upset the count.
    std::size_t LogLinesAbout(const std::string& file) const
    {
        std::size_t count = 0;
        for (const std::string& line : log) {
            count += line.find(file) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // Must stay declared before prefix, whose initializer asks it for the folder.
    TempHome home;
    FakeWinePrefix prefix{home.WinePrefix()};
    std::vector<std::string> log;
};

// The files hold the same keys in each case, and each key has a different baseDir, so the value
// found tells which key answered. The redirected key is also written in the 32-bit prefix, where
// it must be ignored.
TEST_F(WineRegistryStoreTest, ThirtyTwoBitViewOfSoftwareInA64BitPrefix)
{
    const std::string bms = "Software\\Benchmark Sims\\Falcon BMS 4.32";
    struct Case {
        const char* What;
        bool Win64;
        std::int32_t Root;
        std::string Path;
        const char* Expected; // baseDir, nullptr when none
    };
    const Case cases[] = {
        {"64-bit prefix: the redirected key first", true, HkeyLocalMachine, "SOFTWARE\\Benchmark Sims\\Falcon BMS 4.32",
         "C:\\Wow"},
        {"in any letter case", true, HkeyLocalMachine, "software\\benchmark sims\\FALCON BMS 4.32", "C:\\Wow"},
        {"a key only at the plain path", true, HkeyLocalMachine, "SOFTWARE\\Microprose\\Falcon\\4.0", "C:\\Plain F4"},
        {"the redirected key asked for itself", true, HkeyLocalMachine,
         "SOFTWARE\\Wow6432Node\\Benchmark Sims\\Falcon BMS 4.32", "C:\\Wow"},
        {"HKEY_CURRENT_USER is not redirected", true, HkeyCurrentUser, "Software\\Benchmark Sims\\Falcon BMS 4.32",
         "C:\\User"},
        {"32-bit prefix: the plain key", false, HkeyLocalMachine, "SOFTWARE\\Benchmark Sims\\Falcon BMS 4.32",
         "C:\\Plain"},
        {"no such key", true, HkeyLocalMachine, "SOFTWARE\\Benchmark Sims\\Falcon BMS 4.33", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The files are rewritten and a new store is made for each case, because the architecture
        // is part of the file's text.
        WineRegistryText system(c.Win64);
        system.Key(bms).String("baseDir", "C:\\Plain");
        system.Key("Software\\Microprose\\Falcon\\4.0").String("baseDir", "C:\\Plain F4");
        system.Key("Software\\Wow6432Node\\Benchmark Sims\\Falcon BMS 4.32").String("baseDir", "C:\\Wow");
        prefix.WriteSystemReg(system);
        WineRegistryText user(c.Win64, "\\User\\S-1-5-21-0-0-0-1000");
        user.Key(bms).String("baseDir", "C:\\User");
        prefix.WriteUserReg(user);

        WineRegistryStore store = Store();
        const std::optional<RegValueData> found = Query(store, c.Root, c.Path, "baseDir");
        // Has to be decided first: the other branch appends to Expected, which must not be a null
        // pointer.
        if (c.Expected == nullptr) {
            EXPECT_FALSE(found.has_value());
            EXPECT_EQ(store.OpenKey(c.Root, c.Path, KeyQueryValue), RegFileNotFound);
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->Data, c.Expected + "\0"s);
            // OpenKey and EnumValue must settle on the same key as QueryValue. If they looked at
            // the plain path alone, a key could have a readable value and yet fail to open.
            EXPECT_EQ(store.OpenKey(c.Root, c.Path, KeyQueryValue), RegSuccess);
            std::string name;
            EXPECT_EQ(store.EnumValue(c.Root, c.Path, 0, name), RegSuccess);
            EXPECT_EQ(name, "baseDir");
        }
    }
    EXPECT_TRUE(log.empty());
}

// Each case puts something unusable where system.reg belongs, asks several times, then mends the
// file under the same store.
TEST_F(WineRegistryStoreTest, DamagedOrUnreadableFilesHoldNoKeyAndAreLoggedOnce)
{
    const std::string key = "Software\\Benchmark Sims\\Falcon BMS 4.32";
    WineRegistryText good;
    good.Key(key).String("baseDir", "C:\\Falcon BMS 4.32");
    struct Case {
        const char* What;
        // Runs after the previous case's file or folder is removed, so it starts with nothing at
        // that path.
        std::function<void()> Make;
        const char* Logged;
    };
    const std::filesystem::path file = prefix.Folder() / "system.reg";
    const auto write = [this](const std::string& text) { home.WriteFile("wine/system.reg", text); };
    // The header line with its line break is 24 characters long, so substr(24) swaps the header
    // and leaves the rest intact: letter case alone makes that file unusable. In the binary case a
    // correct header is present but not at the start.
    const Case cases[] = {
        {"missing", [] {}, "does not exist"},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "cannot be read"},
        {"empty", [&] { write(""); }, "is damaged"},
        {"another registry format", [&] { write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n"); }, "is damaged"},
        {"binary bytes", [&] { write("\0\x01\xFFWINE REGISTRY Version 2\n\xC3("s + good.Text()); }, "is damaged"},
        {"header in the wrong case", [&] { write("wine registry version 2\n" + good.Text().substr(24)); },
         "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::error_code ec;
        // remove_all, because one case leaves a folder there and others leave a file.
        std::filesystem::remove_all(file, ec);
        log.clear();
        c.Make();
        WineRegistryStore store = Store();
        // Three rounds of two calls are six lookups in the same bad file, and together they may
        // add one line to the log.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(store.OpenKey(HkeyLocalMachine, key, KeyQueryValue), RegFileNotFound);
            EXPECT_FALSE(Query(store, HkeyLocalMachine, key, "baseDir").has_value());
        }
        // An ASSERT, because log.front() on an empty log would be undefined.
        ASSERT_EQ(LogLinesAbout("system.reg"), 1u);
        EXPECT_NE(log.front().find(c.Logged), std::string::npos) << log.front();

        // Once the file is mended it is read again.
        std::filesystem::remove_all(file, ec);
        // The store that found the file unusable is kept, so the value can be found only if it
        // looks at the disk again. Reading the mended file adds nothing to the log.
        prefix.WriteSystemReg(good);
        EXPECT_EQ(Query(store, HkeyLocalMachine, key, "baseDir"), (RegValueData{RegSz, "C:\\Falcon BMS 4.32\0"s}));
        EXPECT_EQ(LogLinesAbout("system.reg"), 1u);
    }

    // Damaged lines in a usable file: the rest is read, one line in the log says how many were skipped.
    log.clear();
    WineRegistryText damaged = good;
    // The good value comes after the two bad lines, so finding it shows that reading went on past
    // them.
    damaged.Line("\"Broken\"=dword:nothex").Line("not a registry line").String("curTheater", "Korea");
    prefix.WriteSystemReg(damaged);
    WineRegistryStore store = Store();
    EXPECT_TRUE(Query(store, HkeyLocalMachine, key, "baseDir").has_value());
    EXPECT_TRUE(Query(store, HkeyLocalMachine, key, "curTheater").has_value());
    ASSERT_EQ(LogLinesAbout("system.reg"), 1u);
    EXPECT_NE(log.front().find("2 damaged line(s)"), std::string::npos) << log.front();
}

// One store is used throughout: first it refuses each kind of change, then it has to notice that
// the file was replaced.
TEST_F(WineRegistryStoreTest, ReadsButNeverWritesAndSeesChangesOnDisk)
{
    const std::string key = "Software\\Benchmark Sims\\Falcon BMS 4.32";
    WineRegistryText system;
    system.Key(key).String("baseDir", "C:\\One");
    prefix.WriteSystemReg(system);
    WineRegistryText user(true, "\\User\\S-1-5-21-0-0-0-1000");
    user.Key("Software\\Wine").String("Version", "win10");
    prefix.WriteUserReg(user);
    WineRegistryStore store = Store();

    EXPECT_EQ(Query(store, HkeyCurrentUser, "Software\\Wine", "Version"), (RegValueData{RegSz, "win10\0"s}));
    // Opening for reading succeeds and asking for full access is refused at once, so a caller
    // learns at OpenKey that it cannot write.
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, key, KeyQueryValue | KeyEnumerateSubKeys), RegSuccess);
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, key, KeyAllBasic), RegAccessDenied);
    EXPECT_EQ(store.CreateKey(HkeyLocalMachine, key + "\\New"), RegAccessDenied);
    EXPECT_EQ(store.SetValue(HkeyLocalMachine, key, "x", RegValueData{RegSz, "x\0"s}), RegAccessDenied);
    EXPECT_EQ(store.DeleteValue(HkeyLocalMachine, key, "baseDir"), RegAccessDenied);
    EXPECT_EQ(store.DeleteKey(HkeyLocalMachine, key), RegAccessDenied);
    // The same refusal seen through cRegistry, which turns the failed write into an exception. The
    // value read afterwards is still C:\One, so the rejected text was not kept in the object, and
    // it comes back without its terminating null.
    cRegistry registry(store, "kestrav");
    registry.ClassKey(HkeyLocalMachine);
    registry.SectionKey(key);
    registry.ValueKey("baseDir");
    registry.ValueType(RegSz);
    EXPECT_THROW(registry.Value(std::string("C:\\Two")), RegistryError);
    EXPECT_EQ(registry.Value(), RegVariant{std::string("C:\\One")});
    // Compares the whole file, which would also catch a rewrite that kept the values but changed
    // the layout.
    EXPECT_EQ(home.ReadFile("wine/system.reg"), system.Text());

    // Wine rewrites the file: the next read sees it.
    WineRegistryText changed;
    changed.Key(key).String("baseDir", "C:\\Falcon BMS 4.32").String("curTheater", "Korea");
    prefix.WriteSystemReg(changed);
    // curTheater was not in the first file, so an answer from the earlier read could not contain
    // it.
    EXPECT_EQ(Query(store, HkeyLocalMachine, key, "curTheater"), (RegValueData{RegSz, "Korea\0"s}));
    EXPECT_TRUE(log.empty());
}

// Changes the environment of the whole process, so the old values are saved first and put back at
// the end. The checks between are EXPECTs: a failed ASSERT would return before the restore and
// leave later tests with the wrong folders.
TEST(WinePrefixTest, PrefixComesFromTheEnvironment)
{
    // Copies the text, because the pointer from getenv may stop being valid once setenv changes
    // the variable. nullopt stands for a variable that was not set at all.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> prefix = saved("WINEPREFIX");
    const std::optional<std::string> home = saved("HOME");

    setenv("WINEPREFIX", "/opt/prefix", 1);
    setenv("HOME", "/home/pilot", 1);
    EXPECT_EQ(WinePrefixFolder(), std::filesystem::path("/opt/prefix"));
    setenv("WINEPREFIX", "", 1);
    EXPECT_EQ(WinePrefixFolder(), std::filesystem::path("/home/pilot/.wine"));
    unsetenv("WINEPREFIX");
    EXPECT_EQ(WinePrefixFolder(), std::filesystem::path("/home/pilot/.wine"));
    unsetenv("HOME");
    // With neither variable to go by, the result is an empty path and not a relative ".wine" that
    // would depend on the working directory.
    EXPECT_TRUE(WinePrefixFolder().empty());

    // Without a prefix nothing is read and the log says why, once.
    std::vector<std::string> log;
    WineRegistryStore store({}, [&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, "Software", KeyQueryValue), RegFileNotFound);
    EXPECT_EQ(store.OpenKey(HkeyLocalMachine, "Software", KeyQueryValue), RegFileNotFound);
    // Two lookups, one line.
    EXPECT_EQ(log.size(), 1u);

    // A variable that was not set before is removed again, not set to an empty text, so later code
    // sees the environment as it was.
    for (const auto& [name, value] : {std::pair{"WINEPREFIX", prefix}, std::pair{"HOME", home}}) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
}

} // namespace
