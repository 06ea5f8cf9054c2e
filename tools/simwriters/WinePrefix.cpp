/*
 * Produces Wine registry text and a prefix folder on disk for it. WineRegistryText appends to one
 * string and returns itself, so calls chain; values belong to the last key started, which makes
 * the order of calls matter. Names, paths and string values pass through Escape, while Line adds
 * its text unescaped. FakeWinePrefix creates its folders and the c: link on construction, and
 * writes registry files only when asked.
 */
#include "tools/simwriters/WinePrefix.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "common/Cp1252.h"

namespace {

constexpr std::size_t HexLineLength = 76;

std::string HexNumber(std::uint32_t value, int digits)
{
    // The width is a minimum: 10 with two digits gives "0a", while a larger value keeps all its
    // digits. Eight digits and the terminator fit in the buffer.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, static_cast<unsigned>(value));
    return buffer;
}

std::string Name(const std::string& name)
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    return name.empty() ? "@" : '"' + WineRegistryText::Escape(name) + '"';
}

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // A file that could not be opened leaves the stream failed, so this test covers the open as
    // well as the output.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace

WineRegistryText::WineRegistryText(bool win64, std::string relativeTo)
{
    text_ = "WINE REGISTRY Version 2\n;; All keys relative to " + Escape(relativeTo) +
            "\n\n#arch=" + (win64 ? "win64" : "win32") + "\n";
}

WineRegistryText& WineRegistryText::Key(const std::string& path)
{
    // The time stamps are constant, so the same calls give the same text.
    text_ += "\n[" + Escape(path) + "] 1700000000\n#time=1da1b2c3d4e5f60\n";
    return *this;
}

WineRegistryText& WineRegistryText::String(const std::string& name, const std::string& text)
{
    text_ += Name(name) + "=\"" + Escape(text) + "\"\n";
    return *this;
}

WineRegistryText& WineRegistryText::Str(const std::string& name, std::int32_t type, const std::string& text)
{
    text_ += Name(name) + "=str(" + HexNumber(static_cast<std::uint32_t>(type), 1) + "):\"" + Escape(text) + "\"\n";
    return *this;
}

WineRegistryText& WineRegistryText::Dword(const std::string& name, std::uint32_t value)
{
    text_ += Name(name) + "=dword:" + HexNumber(value, 8) + "\n";
    return *this;
}

WineRegistryText& WineRegistryText::Hex(const std::string& name, std::int32_t type, const std::string& bytes)
{
    std::string line =
        Name(name) + (type == 3 ? "=hex:" : "=hex(" + HexNumber(static_cast<std::uint32_t>(type), 1) + "):");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        line += HexNumber(static_cast<unsigned char>(bytes[i]), 2);
        if (i + 1 < bytes.size()) {
            line += ",";
            // Tested only after a comma, so a line never breaks inside a byte and the last byte
            // gets no continuation mark. For an unnamed REG_BINARY value, "@=hex:" takes 6
            // characters and each byte 3, so the first line breaks after 24 bytes, at 78
            // characters before the backslash.
            if (line.size() > HexLineLength) {
                text_ += line + "\\\n";
                line = "  ";
            }
        }
    }
    text_ += line + "\n";
    return *this;
}

WineRegistryText& WineRegistryText::Line(const std::string& line)
{
    text_ += line + "\n";
    return *this;
}

std::string WineRegistryText::Escape(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Four digits keep a following character such as "a" from being read as part of the
            // number. Byte 0x80, the euro sign, becomes \x20ac.
            escaped += "\\x" + HexNumber(static_cast<std::uint32_t>(Cp1252ToUnicode(byte)), 4);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

FakeWinePrefix::FakeWinePrefix(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(DriveC());
    std::filesystem::create_directories(folder_ / "dosdevices");
    // The relative target is resolved from dosdevices, so the link still holds when the whole
    // prefix is moved.
    LinkDrive('c', "../drive_c");
}

void FakeWinePrefix::WriteSystemReg(const WineRegistryText& text) const
{
    WriteText(folder_ / "system.reg", text.Text());
}

void FakeWinePrefix::WriteUserReg(const WineRegistryText& text) const
{
    WriteText(folder_ / "user.reg", text.Text());
}

void FakeWinePrefix::LinkDrive(char letter, const std::filesystem::path& target) const
{
    const std::filesystem::path link = folder_ / "dosdevices" / std::string{Cp1252Lower(letter), ':'};
    std::error_code ec;
    // Creating a link fails where one exists, so an earlier one is removed first; this takes the
    // link and leaves its target. A missing link is no error, and a removal that failed shows when
    // the creation throws.
    std::filesystem::remove(link, ec);
    std::filesystem::create_directory_symlink(target, link);
}
