// The registry that the programs read the simulator's installation from and that the updater writes to:
// an abstract store of keys and typed values with the semantics, value types and error numbers of the
// Windows registry. cRegistry stands on it; MemoryRegistryStore keeps it in memory, WineRegistryStore
// (platform) reads it from the simulator's Wine prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The predefined root keys, by their Windows numbers (as signed 32-bit values, as callers hold them).
enum RegRootKey : std::int32_t {
    HkeyClassesRoot = static_cast<std::int32_t>(0x80000000u),
    HkeyCurrentUser = static_cast<std::int32_t>(0x80000001u),
    HkeyLocalMachine = static_cast<std::int32_t>(0x80000002u),
    HkeyUsers = static_cast<std::int32_t>(0x80000003u),
    HkeyPerformanceData = static_cast<std::int32_t>(0x80000004u),
    HkeyCurrentConfig = static_cast<std::int32_t>(0x80000005u),
    HkeyDynData = static_cast<std::int32_t>(0x80000006u),
};

// Whether root is one of the predefined root keys.
bool IsRegRootKey(std::int32_t root);

// The value types by their Windows numbers. A store keeps any type number; these are the known ones.
enum RegValueType : std::int32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegDwordBigEndian = 5,
    RegLink = 6,
    RegMultiSz = 7,
    RegResourceList = 8,
    RegFullResourceDescriptor = 9,
    RegResourceRequirementsList = 10,
    RegQword = 11,
};

// The access rights of a key open, by their Windows numbers.
enum RegAccess : std::uint32_t {
    KeyQueryValue = 0x1,
    KeySetValue = 0x2,
    KeyCreateSubKey = 0x4,
    KeyEnumerateSubKeys = 0x8,
    KeyNotify = 0x10,
    KeyCreateLink = 0x20,
    // Query, set, create subkey, enumerate, notify and create link together.
    KeyAllBasic = 0x3F,
};

// The rights that change the store.
constexpr std::uint32_t RegWriteAccess = KeySetValue | KeyCreateSubKey | KeyCreateLink;

// Result codes of the store: the Windows error numbers that its operations give.
enum RegResult : std::int32_t {
    RegSuccess = 0,
    RegFileNotFound = 2,      // the key or value does not exist
    RegAccessDenied = 5,      // a change asked of a read-only store, or a key with subkeys deleted
    RegInvalidHandle = 6,     // a root key that is not a predefined one
    RegInvalidData = 13,      // a value of a type that cannot be written
    RegBadNetPath = 53,       // a remote computer's registry that cannot be reached
    RegInvalidParameter = 87, // a malformed key path or a name too long
    RegMoreData = 234,        // a name longer than the caller's buffer
    RegNoMoreItems = 259,     // the end of an enumeration
    RegBadDb = 1009,          // the store cannot be read
};

// The system's description of a result code ("The system cannot find the file specified." for 2); a
// number without one gives "Unknown error " and the number.
std::string RegErrorText(std::int32_t code);

// Longest name of one key (a path component) and of a value, and the deepest key path.
constexpr std::size_t RegMaxKeyNameLength = 255;
constexpr std::size_t RegMaxValueNameLength = 16383;
constexpr std::size_t RegMaxKeyDepth = 512;

// One stored value: its type number and its data bytes exactly as stored.
struct RegValueData {
    std::int32_t Type = RegNone;
    std::string Data;
    bool operator==(const RegValueData&) const = default;
};

// The sizes that a key's enumeration needs.
struct RegKeyInfo {
    std::uint32_t SubKeyCount = 0;
    std::uint32_t MaxSubKeyNameLength = 0;
    std::uint32_t ValueCount = 0;
    std::uint32_t MaxValueNameLength = 0;
};

// A registry. A key is addressed by its root and a path of names separated by "\" (an empty path is the
// root itself; one final "\" is allowed). Key and value names are compared without regard to case and
// kept as first written; an empty value name is the key's default value. Every operation returns a
// RegResult code. Opening a key only checks it: nothing stays open between calls.
class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // Whether the key exists and may be opened with the access rights asked (RegAccess bits).
    virtual std::int32_t OpenKey(std::int32_t root, const std::string& path, std::uint32_t access) = 0;
    // Creates the key and every missing key above it; an existing key is success.
    virtual std::int32_t CreateKey(std::int32_t root, const std::string& path) = 0;
    // Deletes a key that has no subkeys (RegAccessDenied when it has some), with its values.
    virtual std::int32_t DeleteKey(std::int32_t root, const std::string& path) = 0;

    virtual std::int32_t QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                                    RegValueData& out) = 0;
    // Creates or replaces a value of an existing key.
    virtual std::int32_t SetValue(std::int32_t root, const std::string& path, const std::string& name,
                                  const RegValueData& value) = 0;
    virtual std::int32_t DeleteValue(std::int32_t root, const std::string& path, const std::string& name) = 0;

    // The name of the subkey at index (0-based, in name order without regard to case), or RegNoMoreItems.
    virtual std::int32_t EnumKey(std::int32_t root, const std::string& path, std::uint32_t index,
                                 std::string& name) = 0;
    // The name of the value at index (0-based, in the order the values were created), or RegNoMoreItems.
    virtual std::int32_t EnumValue(std::int32_t root, const std::string& path, std::uint32_t index,
                                   std::string& name) = 0;
    virtual std::int32_t QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info) = 0;

    // The registry of another computer (machine with its leading "\\"). Gives RegBadNetPath unless the
    // store knows such a computer; remote is then the store to work on for root.
    virtual std::int32_t ConnectRegistry(const std::string& machine, std::int32_t root, RegistryStore*& remote);
};
