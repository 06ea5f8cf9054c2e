// The updater's start-up state: its command line, "update.txt" and the paths every step hangs on.
#pragma once

#include "common/OneBasedList.h"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A product version. Versions compare number by number (major, then minor, then revision), so a minor of
// 100 or more, or a revision of 1000 or more, orders correctly.
struct ProductVersion {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Revision = 0;
    auto operator<=>(const ProductVersion&) const = default;
};

// "1.2.3" from the three numbers, plain decimal.
std::string VersionText(const ProductVersion& version);

// The updater's own version, shown in its caption.
inline constexpr ProductVersion PellwickVersion{1, 0, 2};

// What the last version-page answer or the user decided.
enum class UpdateMode : std::int32_t {
    Undecided = 0,   // set at the start of every parse of a version page
    MajorUpdate = 1, // "#Update" answered Yes
    Patch = 2,       // "#Patch" answered Yes, or an offline update
    Unusable = 3,    // the answer was not usable, or the site holds an older version
};

// The values of "update.txt" that the updater reads (Windows-1252 text as in the file).
struct UpdateConfig {
    std::string ApplicationName;                 // APPLICATION
    ProductVersion InstalledVersion;             // VERSION
    std::string UpdateSiteUrl;                   // URL, always ending in "/" once set
    OneBasedList<std::string> AppWindowPatterns; // APPWINDOWS, items in the order written
    std::string SupportMail;                     // MAIL: where an "#OldinDB" report goes
};

// The outcome of reading "update.txt".
enum class ConfigRead : std::int32_t {
    Read = 0,
    Missing = 1,
    Invalid = 2, // a known key without a value, or a version that is not numbers; Problem says which
};

struct ConfigReadResult {
    ConfigRead Outcome = ConfigRead::Read;
    std::string Problem;
};

// Every tab becomes a blank, blanks are removed from both ends, and a line that then begins with "#"
// counts as empty.
std::string CleanConfigLine(std::string_view line);

// Reads updaterPath/"update.txt" into config. Lines end at CR LF (also LF or CR alone). Each line is
// cleaned; empty lines are skipped; the line is split at every "=": the key is the first piece, found
// whatever its case; the value is the second piece, unchanged. A key given twice takes the later value.
// VERSION holds up to three whole numbers separated by "." (missing ones are 0, further ones ignored);
// URL gets a final "/" when it has none; APPWINDOWS is split at "|" and replaces the whole list.
ConfigReadResult ReadUpdateConfig(const std::filesystem::path& updaterPath, UpdateConfig& config);

// The address of the version page: URL & APPLICATION & "/Version/Version.php".
std::string VersionPageUrl(const UpdateConfig& config);

// Whether the command line asks for a silent run: any blank-separated word of the arguments is exactly
// "-s" (case counts).
bool IsSilentCommandLine(const std::vector<std::string>& arguments);
