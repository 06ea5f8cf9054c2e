// The registry files of a Wine prefix ("system.reg", "user.reg"), which anyone may edit: whatever the text,
// a file without the header gives nothing, and every key and value the reader keeps is found again through
// the registry interface by its path and name, with the counts the key's information gives.
#include "platform/sys/WineRegistry.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/WinePrefix.h"

namespace {

// Walks the stored tree depth first and asks for each node again through path lookups, so the tree
// and the lookup interface must agree. The root is checked under an empty path.
void CheckKey(MemoryRegistryStore& store, std::int32_t root, const std::string& path, const RegistryKeyNode& key)
{
    FUZZ_CHECK(store.OpenKey(root, path, KeyQueryValue) == RegSuccess);
    RegKeyInfo info;
    FUZZ_CHECK(store.QueryInfoKey(root, path, info) == RegSuccess);
    FUZZ_CHECK(info.SubKeyCount == key.SubKeys.size());
    FUZZ_CHECK(info.ValueCount == key.Values.size());
    for (const RegistryValueEntry& value : key.Values) {
        RegValueData found;
        FUZZ_CHECK(store.QueryValue(root, path, value.Name, found) == RegSuccess);
        FUZZ_CHECK(found == value.Value);
    }
    for (const RegistryKeyNode& sub : key.SubKeys) {
        // A backslash separates levels in a path, so a name holding one would be looked up as two
        // nested keys.
        FUZZ_CHECK(!sub.Name.empty() && sub.Name.find('\\') == std::string::npos);
        // Keys directly under the root get no leading backslash: "Software" first, then
        // "Software\Wine".
        CheckKey(store, root, path.empty() ? sub.Name : path + "\\" + sub.Name, sub);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    // The first byte picks the root, even for local machine and odd for current user; the seeds
    // start with "\0" or "\1" for this.
    const std::int32_t root = input.Byte() % 2 == 0 ? HkeyLocalMachine : HkeyCurrentUser;
    MemoryRegistryStore store;
    const WineRegistryRead read = ReadWineRegistry(input.Rest(), root, store);
    // A refused text must leave the store untouched and give a reason.
    if (!read.Usable) {
        FUZZ_CHECK(store.Tree().empty());
        FUZZ_CHECK(!read.Damage.empty());
        return 0;
    }
    // A usable file may still have damaged lines; the first one's description is there exactly
    // when the count is not zero.
    FUZZ_CHECK((read.DamagedLines == 0) == read.FirstDamage.empty());
    for (const auto& [treeRoot, key] : store.Tree()) {
        FUZZ_CHECK(treeRoot == root);
        CheckKey(store, root, "", key);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    using namespace std::string_literals;
    std::string bytes;
    // The product wraps at 256, so i = 20 gives 4. As 13 is odd, all 100 bytes differ, NUL among
    // them.
    for (int i = 0; i < 100; ++i) {
        bytes.push_back(static_cast<char>(i * 13));
    }
    // The last key repeats part of the first key's path in other letter case, to try how the
    // reader brings the two together.
    WineRegistryText system(true);
    system.Line(";; a comment")
        .Key("Software\\Wow6432Node\\Benchmark Sims\\Falcon BMS 4.32")
        .String("", "default")
        .String("baseDir", "C:\\Falcon BMS 4.32")
        .String("Quote \"and\" back\\slash", "line\none \x80\xFF\x01")
        .Str("Expand", RegExpandSz, "%ProgramFiles%\\Falcon")
        .Str("Multi", RegMultiSz, "one\0two\0"s)
        .Dword("Number", 0x80000001u)
        .Hex("Bytes", RegBinary, bytes)
        .Hex("Wide", RegMultiSz, "o\0n\0e\0\0\0\xE9\0\0\0\0\0"s)
        .Key("software\\WOW6432NODE\\benchmark sims")
        .String("Both", "new");
    // Ends with a string lacking its closing quote and a key lacking its bracket.
    WineRegistryText user(false, "\\User\\S-1-5-21");
    user.Key("Software\\Wine\\Direct3D").Dword("VideoMemorySize", 512).Line("\"Open\"=\"no end").Line("[Broken");
    return {
        "\0"s + system.Text(),
        "\1"s + user.Text(),
        "\0WINE REGISTRY Version 2\n[A\\\\B] 1\n\"x\"=hex(7):41,00,\\\n  00,00\n\"y\"=str(2):\"\\x20ac\\101\"\n"s,
        "\0not a registry file\n"s,
    };
}
