// The registry of this platform: the simulator runs under Wine, which keeps the registry of its prefix in
// text files: "system.reg" holds HKEY_LOCAL_MACHINE, "user.reg" HKEY_CURRENT_USER. The programs only read
// the simulator's keys, so the store over them is read-only.
//
// A registry file, as Wine writes it: the line "WINE REGISTRY Version 2"; comment lines beginning with
// ";"; option lines beginning with "#" ("#arch=win64" before the first key marks a 64-bit prefix); then
// per key a line with its path in brackets (each "\" written "\\"), usually followed by a time stamp,
// and its values, one per line: the name in double quotes ("@" for the key's default value), "=" and the
// data: a string in double quotes (REG_SZ), str(N): and a string (type N, hexadecimal), dword: and eight
// hexadecimal digits (REG_DWORD), hex: (REG_BINARY) or hex(N): (type N) and bytes as two hexadecimal
// digits separated by commas, continued over lines that end with "\". Strings and names escape "\" and
// the double quote with a "\", know \n, \r, \t, \a, \b, \e, \f, \v, octal \ooo and \x with up to four
// hexadecimal digits (one UTF-16 unit); other characters are UTF-8.
//
// The store holds text the Windows-1252 way of the registry class: a string type (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) gives its characters in Windows-1252 ('?' for a character the code page lacks) with its
// terminating zero byte, key and value names the same; other types give their bytes as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/RegistryMemoryStore.h"

// What reading one registry file found.
struct WineRegistryRead {
    bool Usable = false;          // the file has the header; else it is damaged and gave nothing
    std::string Damage;           // why the file is not usable
    bool Win64 = false;           // "#arch=win64": the file of a 64-bit prefix
    std::size_t DamagedLines = 0; // lines that could not be read and were skipped
    std::string FirstDamage;      // the first of them, "line N: " and what is wrong
};

// Reads the text of a registry file into the keys below root of into, which is expected to hold nothing
// there yet. A key that appears twice gets the values of both appearances (a later value of the same name
// replaces the earlier one). A line that cannot be read is skipped (the values after a damaged key line
// with it); a file without the header gives nothing.
WineRegistryRead ReadWineRegistry(std::string_view text, std::int32_t root, MemoryRegistryStore& into);

// The Wine prefix the simulator runs in: WINEPREFIX when set and not empty, else ".wine" in the home
// folder (HOME); an empty path when neither is known.
std::filesystem::path WinePrefixFolder();

// The registry of a Wine prefix, read-only. Each operation first reads a file again when it has changed
// on disk (its size or time), so a simulator installed while a program runs is found. A file that is
// missing, cannot be read or is damaged holds no key; what is wrong goes to the log once per change of
// the file. Every change, and opening a key with write rights, gives RegAccessDenied.
//
// HKEY_LOCAL_MACHINE is seen as a 32-bit Windows program sees it: in a 64-bit prefix a key below
// "SOFTWARE" is looked for below "Software\Wow6432Node" first, and only when that key does not exist at
// the plain path.
class WineRegistryStore : public RegistryStore {
public:
    using LogFn = std::function<void(const std::string& line)>;

    // prefix: the prefix folder (see WinePrefixFolder); log receives one line per problem.
    WineRegistryStore(std::filesystem::path prefix, LogFn log);

    const std::filesystem::path& Prefix() const { return prefix_; }

    std::int32_t OpenKey(std::int32_t root, const std::string& path, std::uint32_t access) override;
    std::int32_t CreateKey(std::int32_t root, const std::string& path) override;
    std::int32_t DeleteKey(std::int32_t root, const std::string& path) override;
    std::int32_t QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                            RegValueData& out) override;
    std::int32_t SetValue(std::int32_t root, const std::string& path, const std::string& name,
                          const RegValueData& value) override;
    std::int32_t DeleteValue(std::int32_t root, const std::string& path, const std::string& name) override;
    std::int32_t EnumKey(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override;
    std::int32_t EnumValue(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override;
    std::int32_t QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info) override;

private:
    // What was last seen of one file on disk.
    struct Stamp {
        bool Exists = false;
        std::uintmax_t Size = 0;
        std::filesystem::file_time_type Time{};
        bool operator==(const Stamp&) const = default;
    };
    struct Hive {
        const char* FileName;
        std::int32_t Root;
        std::optional<Stamp> Seen;
        RegistryKeyNode Keys;
        bool Win64 = false;
    };

    // Reads the files that changed since the last call.
    void Refresh();
    void Load(Hive& hive, const Stamp& stamp);
    // The path that a key of root is read at (the 32-bit view of HKEY_LOCAL_MACHINE\SOFTWARE).
    std::string View(std::int32_t root, const std::string& path);

    std::filesystem::path prefix_;
    LogFn log_;
    Hive hives_[2];
    bool toldNoPrefix_ = false;
    MemoryRegistryStore memory_;
};
