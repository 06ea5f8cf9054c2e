/*
 * Decides which names may become paths, finds and deletes files and folders, and copies a file
 * over another. Names and paths are compared in lower-cased Windows-1252, so that files differing
 * only in letter case count as one. Errors of the file system are returned as results or lead to
 * an entry being passed over.
 */
#include "updater/core/UpdateFiles.h"

#include "common/Cp1252.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

// A file whose status cannot be read does not count as read-only; the removal that follows then
// decides.
bool IsReadOnly(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto perms = std::filesystem::status(file, ec).permissions();
    using std::filesystem::perms;
    return !ec && (perms & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

} // namespace

bool IsUpdateFileName(std::string_view name)
{
    if (!IsPlainName(name) || name.find(':') != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        // Without the cast, a signed char would make letters from 0x80 up negative, and accented
        // names would be refused.
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    std::string_view core = name;
    // ".. " and "..." shrink to nothing and are refused, while "a.txt." keeps "a.txt" and passes.
    while (!core.empty() && (core.back() == '.' || core.back() == ' ')) {
        core.remove_suffix(1);
    }
    return !core.empty() && core != "." && core != "..";
}

std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, std::string_view name)
{
    const std::filesystem::path found = ResolveSimPath(folder, name);
    return found.empty() ? folder / ToFsPath(name) : found;
}

bool DeleteFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return false;
    }
    bool ok = true;
    // The entries are collected first, because deleting while iterating leaves it unspecified what
    // the iterator still sees.
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        return false;
    }
    for (const auto& entry : entries) {
        // symlink_status does not follow links, so a link to a folder is removed itself and the
        // folder behind it is left alone.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, ec))) {
            // The call stands left of && so that it runs even after an earlier failure; the
            // remaining entries are still deleted.
            ok = DeleteFolder(entry) && ok;
        } else if (IsReadOnly(entry)) {
            ok = false;
        } else if (!std::filesystem::remove(entry, ec)) {
            ok = false;
        }
    }
    if (!ok) {
        return false;
    }
    return std::filesystem::remove(folder, ec);
}

int RemoveCopyLeftovers(const std::filesystem::path& programFolder)
{
    constexpr std::string_view OthersSaves[] = {"kestrav.ini", "dunmarle.ini", "common.ini"};
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!IsSaveLeftoverName(path)) {
            continue;
        }
        const std::string name = FromFsPath(path.filename());
        // "Common.ini.tmp1-2-3" gives "common.ini", which is in the list above and is therefore
        // left alone.
        const std::string target = Cp1252Lower(name.substr(0, name.rfind(".tmp")));
        // Kept apart from ec, which the loop condition tests: trouble with one entry must not end
        // the walk.
        std::error_code entryError;
        // The link test is needed because is_regular_file follows links and would accept one that
        // points to a file.
        if (std::ranges::find(OthersSaves, std::string_view(target)) != std::end(OthersSaves) ||
            it->is_symlink(entryError) || !it->is_regular_file(entryError)) {
            continue;
        }
        removed += std::filesystem::remove(path, entryError) ? 1 : 0;
    }
    return removed;
}

Status CopyIfDifferent(const std::filesystem::path& source, const std::filesystem::path& target, FileWriter& writer,
                       const std::function<void()>& afterBlock)
{
    // Works on the path text alone, so "x/../a.ini" and "A.INI" have the same key and a file is
    // not copied onto itself.
    const auto key = [](const std::filesystem::path& p) {
        return Cp1252Lower(FromFsPath(std::filesystem::absolute(p).lexically_normal()));
    };
    if (key(source) == key(target)) {
        return {};
    }
    std::error_code ec;
    // Read before the copy, which replaces the target and with it the old permissions.
    const auto oldStatus = std::filesystem::status(target, ec);
    const bool replacing = !ec && std::filesystem::is_regular_file(oldStatus);
    if (Status copied = CopyFileAtomic(source, target, afterBlock, writer); !copied) {
        return copied;
    }
    if (replacing) {
        // A failure here is not reported: the content is already copied.
        std::filesystem::permissions(target, oldStatus.permissions(), ec);
    }
    return {};
}
