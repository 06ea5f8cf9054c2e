#include "common/SimPaths.h"

#include <string>
#include <system_error>

#include "common/Cp1252.h"
#include "common/FileUtil.h"

namespace {

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

SimPaths::SimPaths(std::filesystem::path winePrefix) : prefix_(std::move(winePrefix)) {}

std::filesystem::path SimPaths::ToFsPath(std::string_view simPath) const
{
    if (simPath.size() >= 2 && IsDriveLetter(simPath[0]) && simPath[1] == ':') {
        if (prefix_.empty()) {
            return {};
        }
        // Wine names the links in lower case; another case is found as any other name is.
        const std::string drive{Cp1252Lower(simPath[0]), ':'};
        std::filesystem::path root = ResolveSimPath(prefix_ / "dosdevices", drive);
        std::error_code error;
        if (root.empty() && drive == "c:" && !std::filesystem::is_symlink(prefix_ / "dosdevices" / drive, error)) {
            // A prefix copied without its links (or kept where a name with ":" cannot be) still holds
            // drive C as the folder that Wine links it to.
            root = ResolveSimPath(prefix_, "drive_c");
        }
        if (root.empty()) {
            return {};
        }
        return ResolveSimPath(root, simPath.substr(2));
    }
    if (!simPath.empty() && simPath[0] == '/') {
        return ResolveSimPath("/", simPath.substr(1));
    }
    return {};
}

std::filesystem::path SimPaths::FindFile(std::string_view simPath) const
{
    std::filesystem::path found = ToFsPath(simPath);
    std::error_code error;
    if (found.empty() || !std::filesystem::is_regular_file(found, error)) {
        return {};
    }
    return found;
}
