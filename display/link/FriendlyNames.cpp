/*
 * Loads the whole file at once, up to a size limit, and cuts it into entries at each CR, LF or CR
 * LF pair.
 */
#include "display/link/FriendlyNames.h"

#include "common/FileUtil.h"

#include <system_error>

namespace {

// A list of names has no business being larger than this.
constexpr std::uintmax_t MaxFileBytes = 4 * 1024 * 1024;

} // namespace

Result<OneBasedList<std::string>> LoadFriendlyNames(const std::filesystem::path& appPath)
{
    OneBasedList<std::string> names;
    const auto path = appPath / FriendlyNamesFileName;
    std::error_code ec;
    // With ec the check reports no exception; a path whose status cannot be read counts as
    // missing.
    if (!std::filesystem::exists(path, ec)) {
        return names;
    }
    auto bytes = ReadWholeFile(path, MaxFileBytes);
    if (!bytes) {
        return Result<OneBasedList<std::string>>::Fail(bytes.Error());
    }
    const std::string& text = bytes.Value();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        names.Add(text.substr(at, end - at));
        at = end;
        // CR LF is taken as one line end, so "A\r\n\r\nB" gives "A", "" and "B"; a line end
        // closing the file adds no entry.
        if (at < text.size() && text[at] == '\r') {
            ++at;
        }
        if (at < text.size() && text[at] == '\n') {
            ++at;
        }
    }
    return names;
}
