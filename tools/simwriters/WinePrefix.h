// Wine prefixes for tests and the demo: the text of a registry file ("system.reg", "user.reg") as Wine
// writes it, and a prefix folder with its registry files, drive_c and the drive links of "dosdevices".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The text of one registry file: the header, the line that says what the keys are relative to, the
// architecture option, then keys with their values in the order they are added. Names and paths are
// Windows-1252 text; a key path is given with single "\" separators.
class WineRegistryText {
public:
    // relativeTo: "\\Machine" for "system.reg" (the default), the user's key for "user.reg".
    explicit WineRegistryText(bool win64 = true, std::string relativeTo = "\\Machine");

    // Starts a key (with a time stamp); the values added next belong to it. A key may be started again.
    WineRegistryText& Key(const std::string& path);
    // A string value, quoted (REG_SZ), or of another string type as str(N): ("" names the default value).
    WineRegistryText& String(const std::string& name, const std::string& text);
    WineRegistryText& Str(const std::string& name, std::int32_t type, const std::string& text);
    WineRegistryText& Dword(const std::string& name, std::uint32_t value);
    // Bytes as hex: (REG_BINARY) or hex(N):, split over continued lines as Wine does for long data.
    WineRegistryText& Hex(const std::string& name, std::int32_t type, const std::string& bytes);
    // Any line as it stands (comments, options, damaged lines).
    WineRegistryText& Line(const std::string& line);

    const std::string& Text() const { return text_; }

    // Windows-1252 text as a quoted string's content: "\" and the double quote escaped, control and
    // non-ASCII characters as \x and four hexadecimal digits.
    static std::string Escape(const std::string& text);

private:
    std::string text_;
};

// A Wine prefix in folder: drive_c, dosdevices/c: linking to ../drive_c, and the registry files.
class FakeWinePrefix {
public:
    explicit FakeWinePrefix(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path DriveC() const { return folder_ / "drive_c"; }

    void WriteSystemReg(const WineRegistryText& text) const;
    void WriteUserReg(const WineRegistryText& text) const;
    // Makes dosdevices/<letter>: (letter in lower case) a link to target.
    void LinkDrive(char letter, const std::filesystem::path& target) const;

private:
    std::filesystem::path folder_;
};
