/*
 * Turns Windows-1252 paths into file system paths and back, and tests, creates, removes, renames,
 * reads and finds files with them. Removing and renaming ask the save gate first and note the
 * change after success, while ReadWholeFile notes its read before it looks at the file. The file
 * system is asked through the error_code overloads, so its failures come back as false, an empty
 * path or a message. ResolveSimPath combines both conversions to match names without regard to
 * case.
 */
#include "common/FileUtil.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/Cp1252.h"
#include "common/SaveGate.h"

namespace {

// The char8_t string tells path that the bytes are UTF-8; a plain char string would be taken in
// the platform's native narrow encoding.
std::filesystem::path FromUtf8(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path text without one final "\" or "/", as the existence tests take it. A path that would become
// empty (the root "/") keeps its separator.
std::string_view WithoutFinalSeparator(std::string_view path)
{
    if (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) {
        path.remove_suffix(1);
    }
    return path;
}

// Every separator ends a part, so "a//b/" gives "a", "", "b" and "". ResolveSimPath passes over
// the empty ones.
std::vector<std::string> SplitComponents(std::string_view relative)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : relative) {
        if (c == '\\' || c == '/') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

} // namespace

std::filesystem::path ToFsPath(std::string_view cp1252Path)
{
    std::string utf8 = Cp1252ToUtf8(cp1252Path);
    // In UTF-8 the byte of "\" does not occur inside a longer character, so replacing bytes after
    // the conversion changes separators only.
    if (std::filesystem::path::preferred_separator != '\\') {
        std::replace(utf8.begin(), utf8.end(), '\\', '/');
    }
    return FromUtf8(utf8);
}

std::string FromFsPath(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return Utf8ToCp1252(std::string(utf8.begin(), utf8.end()));
}

bool IsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The length 3 is given because the set ends in a NUL, which a plain literal would lose.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool FileExists(std::string_view cp1252Path)
{
    if (cp1252Path.empty()) {
        return false;
    }
    std::error_code ec;
    // Links are followed, so a link to a file counts as a file. An error, such as a folder without
    // access, gives false.
    return std::filesystem::is_regular_file(ToFsPath(WithoutFinalSeparator(cp1252Path)), ec);
}

bool FolderExists(std::string_view cp1252Path)
{
    if (cp1252Path.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_directory(ToFsPath(WithoutFinalSeparator(cp1252Path)), ec);
}

bool CreateFolder(std::string_view cp1252Path)
{
    if (cp1252Path.empty()) {
        return false;
    }
    std::error_code ec;
    const bool created = std::filesystem::create_directory(ToFsPath(WithoutFinalSeparator(cp1252Path)), ec);
    // create_directory returns false without an error when the folder is already there, so the
    // return value is needed as well as ec.
    return created && !ec;
}

Status RemoveFile(const std::filesystem::path& path)
{
    if (Status may = MayWriteFile(path); !may) {
        return may;
    }
    std::error_code ec;
    // A missing file shows in the return value of remove and not in ec, so it goes on to NoteSaved
    // and succeeds.
    std::filesystem::remove(path, ec);
    if (ec) {
        return Status::Fail(ec.message());
    }
    NoteSaved(path);
    return {};
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Both names are asked about before the rename, so a refusal of the second leaves the first
    // file where it was.
    for (const std::filesystem::path* path : {&from, &to}) {
        if (Status may = MayWriteFile(*path); !may) {
            return may;
        }
    }
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        return Status::Fail(ec.message());
    }
    NoteSaved(from);
    NoteSaved(to);
    return {};
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes)
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    const std::string name = '"' + FromFsPath(path) + '"';
    // Noted before it is read: a file that another program replaces meanwhile is taken as changed since.
    NoteRead(path);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        return Result<std::string>::Fail("The file " + name + " does not exist");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return Result<std::string>::Fail(name + " is not a file");
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return Result<std::string>::Fail("Could not read " + name + ": " + ec.message());
    }
    // The size is checked before the buffer is made, so a file known to be too large is never read
    // into memory.
    if (size > maxBytes) {
        return Result<std::string>::Fail("The file " + name + " is too large (" + std::to_string(size) +
                                         " bytes, at most " + std::to_string(maxBytes) + " allowed)");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Result<std::string>::Fail("Could not open " + name);
    }
    // Read up to one byte past the cap, so that a file that grew meanwhile is still refused.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives fewer bytes; without the cut the text
    // would end in NUL padding.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return Result<std::string>::Fail("Could not read " + name);
    }
    char more[4096];
    // A last block shorter than 4096 bytes makes read fail, but gcount is then above zero and the
    // bytes still count. The cap is tested after each block, so at most 4096 bytes beyond maxBytes
    // are held.
    while (in.read(more, sizeof more) || in.gcount() > 0) {
        bytes.append(more, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > maxBytes) {
            return Result<std::string>::Fail("The file " + name + " is too large (more than " +
                                             std::to_string(maxBytes) + " bytes)");
        }
    }
    return bytes;
}

std::filesystem::path ResolveSimPath(const std::filesystem::path& base, std::string_view cp1252Relative)
{
    std::filesystem::path current = base;
    std::error_code ec;
    for (const std::string& part : SplitComponents(cp1252Relative)) {
        if (part.empty() || part == ".") {
            continue;
        }
        // A ".." ends the search, so no component can step up out of base.
        if (part == "..") {
            return {};
        }
        // With an empty base the current folder is searched as ".", while current stays empty so
        // that the result gets no "./" in front.
        const std::filesystem::path folder = current.empty() ? std::filesystem::path(".") : current;
        if (!std::filesystem::is_directory(folder, ec)) {
            return {};
        }
        const std::filesystem::path exact = current / ToFsPath(part);
        // A link without a target is an exact match here; the existence test after the loop
        // follows it and gives an empty path.
        if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) {
            current = exact;
            continue;
        }
        std::vector<std::filesystem::path> matches;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path name = it->path().filename();
            if (EqualsNoCase(FromFsPath(name), part)) {
                matches.push_back(name);
            }
        }
        if (matches.empty()) {
            return {};
        }
        // The order of a directory listing is not fixed, so sorting makes the choice repeatable.
        // If "nav.dat" and "NAV.DAT" both match "Nav.dat", "NAV.DAT" is taken, as capitals sort
        // first.
        std::sort(matches.begin(), matches.end());
        current /= matches.front();
    }
    std::error_code existsError;
    if (!std::filesystem::exists(current, existsError)) {
        return {};
    }
    return current;
}
