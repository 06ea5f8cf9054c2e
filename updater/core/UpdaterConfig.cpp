/*
 * Turns "update.txt" and the command line into the values a run starts from. ReadUpdateConfig
 * cleans each line, splits it into key and value and fills the caller's UpdateConfig, stopping at
 * the first bad line. VersionPageUrl then builds on the final "/" that the reader gives the URL,
 * so it needs a config that was read first.
 */
#include "updater/core/UpdaterConfig.h"

#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/TextUtil.h"
#include "updater/core/TextPieces.h"

#include <cstdint>
#include <optional>

namespace {

// "update.txt" is a handful of lines; anything far larger is not that file.
constexpr std::uintmax_t MaxConfigBytes = 1024 * 1024;

// A whole number within 32 bits.
std::optional<std::int32_t> WholeNumber(std::string_view text)
{
    const auto value = WholeNumberText(text);
    // The range is checked before the cast narrows the value: 2147483648 gives no number instead
    // of wrapping to a negative one.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

} // namespace

std::string VersionText(const ProductVersion& version)
{
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." + std::to_string(version.Revision);
}

std::string CleanConfigLine(std::string_view line)
{
    std::string cleaned(line);
    for (char& c : cleaned) {
        if (c == '\t') {
            c = ' ';
        }
    }
    const std::size_t first = cleaned.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    // A non-blank character exists here, so the search from the end finds one too. With first at 2
    // and the last at 6, 5 characters are kept.
    cleaned = cleaned.substr(first, cleaned.find_last_not_of(' ') - first + 1);
    // Tested after trimming, so an indented "#" also makes a comment; a "#" further on stays part
    // of the value.
    if (cleaned.front() == '#') {
        return {};
    }
    return cleaned;
}

ConfigReadResult ReadUpdateConfig(const std::filesystem::path& updaterPath, UpdateConfig& config)
{
    // UpdateSiteUrl and SupportMail are not reset: they keep what the caller passed in unless the
    // file sets them.
    config.ApplicationName.clear();
    config.InstalledVersion = {};
    config.AppWindowPatterns.Clear();
    const std::filesystem::path file = updaterPath / "update.txt";
    if (!FileExists(FromFsPath(file))) {
        return {ConfigRead::Missing, {}};
    }
    auto bytes = ReadWholeFile(file, MaxConfigBytes);
    if (!bytes) {
        return {ConfigRead::Invalid, bytes.Error()};
    }
    const std::vector<std::string_view> lines = SplitLines(bytes.Value());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = CleanConfigLine(lines[n]);
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> pieces = SplitAt(line, '=');
        const std::string key = Cp1252Upper(pieces[0]);
        // MAIL is left out, so a MAIL line without a value is skipped and does not make the file
        // invalid.
        const bool known = key == "APPLICATION" || key == "VERSION" || key == "URL" || key == "APPWINDOWS";
        // Skipped lines count too, so the number matches the one an editor shows.
        const std::string where = "line " + std::to_string(n + 1) + " (" + key + ")";
        if (known && pieces.size() < 2) {
            return {ConfigRead::Invalid, where + " has no value"};
        }
        if (key == "APPLICATION") {
            config.ApplicationName = pieces[1];
        } else if (key == "VERSION") {
            const std::vector<std::string> numbers = SplitAt(pieces[1], '.');
            std::int32_t parts[3] = {0, 0, 0};
            // "2.5" gives 2.5.0, and "1.2.3.x" gives 1.2.3 because the fourth piece is never
            // converted.
            for (std::size_t i = 0; i < numbers.size() && i < 3; ++i) {
                const auto value = WholeNumber(numbers[i]);
                if (!value) {
                    // Values taken from earlier lines stay in config when this returns.
                    return {ConfigRead::Invalid, where + " is not a version of whole numbers"};
                }
                parts[i] = *value;
            }
            config.InstalledVersion = {parts[0], parts[1], parts[2]};
        } else if (key == "URL") {
            config.UpdateSiteUrl = pieces[1];
            // The empty test comes first because back() needs at least one character.
            if (config.UpdateSiteUrl.empty() || config.UpdateSiteUrl.back() != '/') {
                config.UpdateSiteUrl += '/';
            }
        } else if (key == "APPWINDOWS") {
            config.AppWindowPatterns.Clear();
            for (std::string& pattern : SplitAt(pieces[1], '|')) {
                config.AppWindowPatterns.Add(std::move(pattern));
            }
        } else if (key == "MAIL" && pieces.size() >= 2) {
            config.SupportMail = pieces[1];
        }
    }
    return {ConfigRead::Read, {}};
}

std::string VersionPageUrl(const UpdateConfig& config)
{
    return config.UpdateSiteUrl + config.ApplicationName + "/Version/Version.php";
}

bool IsSilentCommandLine(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        // One argument may hold several words: "-x -s" asks for silence, "-silent" does not.
        for (const std::string& word : SplitAt(argument, ' ')) {
            if (word == "-s") {
                return true;
            }
        }
    }
    return false;
}
