/*
 * Copies a file to a free name beside it and clears the temporary files of unfinished saves.
 * CopyAside takes a name from DamagedCopyName, asks the save gate about it, copies, and notes the
 * copy to the gate only once it exists. Both removal functions share one scan of a single folder,
 * which picks files by the form of their names and removes them through RemoveFile, so the gate is
 * asked there too.
 */
#include "common/DamagedFile.h"

#include <string>
#include <system_error>

#include "common/FileUtil.h"
#include "common/SaveGate.h"

namespace {

// Empty text gives false, so two dashes in a row or a dash at the end do not pass as a number in a
// leftover's name.
bool AllDigits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

Result<std::filesystem::path> DamagedCopyName(const std::filesystem::path& path)
{
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path target = path;
        target += n == 1 ? std::string(".damaged") : ".damaged" + std::to_string(n);
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a taken name. A "no such file" error means the name is free and does not end the search.
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(target, ec));
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return Result<std::filesystem::path>::Fail("The folder of \"" + FromFsPath(path.filename()) +
                                                       "\" cannot be read: " + ec.message());
        }
        if (!taken) {
            return target;
        }
    }
    return Result<std::filesystem::path>::Fail("Every name for a copy of \"" + FromFsPath(path.filename()) +
                                               "\" is taken.");
}

Result<std::filesystem::path> CopyAside(const std::filesystem::path& path)
{
    Result<std::filesystem::path> target = DamagedCopyName(path);
    if (!target) {
        return target;
    }
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    const std::string failed =
        '"' + FromFsPath(path.filename()) + "\" could not be copied to \"" + FromFsPath(target->filename()) + '"';
    // The gate is asked before the copy starts, so a refusal leaves no new file behind.
    if (const Status may = MayWriteFile(*target); !may) {
        return Result<std::filesystem::path>::Fail(failed + ": " + may.Error());
    }
    std::error_code ec;
    if (!std::filesystem::copy_file(path, *target, std::filesystem::copy_options::none, ec) || ec) {
        std::filesystem::remove(*target, ec);
        return Result<std::filesystem::path>::Fail(failed + (ec ? ": " + ec.message() : std::string()));
    }
    NoteSaved(*target);
    return target;
}

bool IsSaveLeftoverName(const std::filesystem::path& name)
{
    const std::string text = FromFsPath(name.filename());
    const std::size_t tmp = text.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0) {
        return false;
    }
    // Exactly three numbers joined by "-" after ".tmp".
    std::string_view rest = std::string_view(text).substr(tmp + 4);
    for (int part = 0; part < 3; ++part) {
        const std::size_t dash = rest.find('-');
        const bool last = part == 2;
        // The first two parts need a dash after them and the third must have none. For
        // "a.ini.tmp12-3-4" the rest is "12-3-4", then "3-4", then "4"; "12-3" and "1-2-3-4" both
        // fail here.
        if (last != (dash == std::string_view::npos) || !AllDigits(rest.substr(0, dash))) {
            return false;
        }
        rest = last ? std::string_view() : rest.substr(dash + 1);
    }
    return true;
}

namespace {

// Removes the regular files of folder (not below it) whose names are save leftovers beginning with prefix.
int RemoveLeftovers(const std::filesystem::path& folder, const std::string& prefix)
{
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code entryError;
        // is_regular_file follows links, so links are ruled out before it is asked.
        if (!FromFsPath(entry.path().filename()).starts_with(prefix) || !IsSaveLeftoverName(entry.path()) ||
            entry.is_symlink(entryError) || !entry.is_regular_file(entryError)) {
            continue;
        }
        // A file that cannot be removed is not counted, and the scan goes on.
        if (RemoveFile(entry.path())) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

int RemoveSaveLeftovers(const std::filesystem::path& folder)
{
    // The empty prefix matches every name, which leaves the choice to IsSaveLeftoverName.
    return RemoveLeftovers(folder, {});
}

int RemoveSaveLeftoversOf(const std::filesystem::path& file)
{
    // With ".tmp" in the prefix, the leftovers of "a.ini" do not take in those of "a.ini2".
    return RemoveLeftovers(file.parent_path(), FromFsPath(file.filename()) + ".tmp");
}
