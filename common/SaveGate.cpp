#include "common/SaveGate.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::vector<const SaveGate*>& Gates()
{
    static std::vector<const SaveGate*> gates;
    return gates;
}

// The absolute path with the symbolic links of its existing part resolved.
std::filesystem::path Resolved(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        absolute = path;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

} // namespace

SaveGate::SaveGate(std::filesystem::path folder, std::function<Status()> maySave)
    : folder_(std::move(folder)), maySave_(std::move(maySave))
{
    Gates().push_back(this);
}

SaveGate::~SaveGate()
{
    std::erase(Gates(), this);
}

bool SaveGate::Holds(const std::filesystem::path& path) const
{
    const std::filesystem::path name = path.filename();
    const bool plainName = !name.empty() && name != "." && name != "..";
    const std::filesystem::path file = plainName ? Resolved(path.parent_path()) / name : Resolved(path);
    const std::filesystem::path folder = Resolved(folder_);
    auto part = file.begin();
    for (const std::filesystem::path& step : folder) {
        // An empty step is a separator at the end.
        if (step.empty()) {
            continue;
        }
        if (part == file.end() || *part != step) {
            return false;
        }
        ++part;
    }
    return true;
}

Status MayWriteFile(const std::filesystem::path& path)
{
    for (const SaveGate* gate : Gates()) {
        if (gate->Holds(path)) {
            if (Status may = gate->MaySave(); !may) {
                return may;
            }
        }
    }
    return {};
}
