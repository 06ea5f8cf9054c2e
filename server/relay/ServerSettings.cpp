#include "server/relay/ServerSettings.h"

#include "common/Cp1252.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <map>
#include <string>
#include <system_error>

namespace {

// The most setup entries a list is read with.
constexpr std::int64_t MaxSetupEntries = 100000;

// The private-profile read: the value cut to 749 characters, or def when empty or missing.
std::string Read(const IniDocument& doc, const char* section, const char* key, const char* def)
{
    std::optional<std::string> value = doc.Get(section, key);
    if (!value || value->empty()) {
        return def;
    }
    return value->substr(0, 749);
}

std::int64_t ReadWhole(const IniDocument& doc, const char* section, const char* key, const char* def)
{
    return RoundToInt32(ParseLeadingNumber(Read(doc, section, key, def)));
}

// The port of key (found in any letter case; given as the server writes it), or def where the file does not give
// one; a port not given is noted in defaulted, with the value as the file holds it.
std::int32_t ReadPort(const IniDocument& doc, const char* key, std::int32_t def,
                      std::vector<std::pair<std::string, std::string>>& defaulted)
{
    const std::string text = Read(doc, "OPTIONS", key, "");
    const std::int64_t port = RoundToInt32(ParseLeadingNumber(text));
    if (text.empty() || !ValidPort(port)) {
        defaulted.emplace_back(key, text);
        return def;
    }
    return static_cast<std::int32_t>(port);
}

std::string Whole(std::int64_t value)
{
    return FormatNumberDot(static_cast<double>(value), "0");
}

std::string Flag(bool on)
{
    return on ? "-1" : "0";
}

std::string EntrySection(std::int64_t i)
{
    return "SETUPLIST" + std::to_string(i);
}

// One [SETUPLISTn] section as the file holds it (its first occurrence).
struct EntryLayout {
    bool HasFileName = false;
    bool HasEnabled = false;
    std::string RawFileName; // FNAME as written after "=", blanks included
};

// What the lines of the file show of its layout.
struct FileLayout {
    std::string Problem;  // the first line the layout does not allow; empty when there is none
    bool HasText = false; // a line that is not blank
    std::map<std::int64_t, EntryLayout> Entries;
};

// The number n of a section named "SETUPLIST" and n (in decimal, without leading zeros), or 0.
std::int64_t EntryNumber(std::string_view section)
{
    constexpr std::string_view prefix = "SETUPLIST";
    if (section.size() <= prefix.size() || !EqualsNoCase(section.substr(0, prefix.size()), prefix)) {
        return 0;
    }
    const std::string_view digits = section.substr(prefix.size());
    if (digits.size() > 9 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return std::stoll(std::string(digits));
}

// Walks the lines as the ini reader sees them: blank lines and ";" comments, "[section]" headers and
// "key=value" lines. Anything else (a line cut short, binary bytes, a key before the first section) is
// what a file written by the server never holds.
FileLayout ReadLayout(std::string_view bytes)
{
    FileLayout layout;
    std::int64_t entry = 0;
    bool inSection = false;
    std::size_t number = 0;
    for (const std::string_view line : SplitLines(bytes)) {
        ++number;
        const std::string where = "line " + std::to_string(number);
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 32 && c != '\t') || byte == 127) {
                layout.Problem = where + " holds a character that is not text";
                return layout;
            }
        }
        const std::string trimmed = TrimBlanks(line);
        layout.HasText = layout.HasText || !trimmed.empty();
        if (trimmed.empty() || trimmed.front() == ';') {
            continue;
        }
        if (trimmed.front() == '[' && trimmed.find(']') != std::string::npos) {
            const std::string name = TrimBlanks(std::string_view(trimmed).substr(1, trimmed.find(']') - 1));
            entry = EntryNumber(name);
            // Only the first section of a name is read.
            if (entry != 0 && !layout.Entries.emplace(entry, EntryLayout{}).second) {
                entry = -1;
            }
            inSection = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)).empty()) {
            layout.Problem = where + " is neither a section nor a key";
            return layout;
        }
        if (!inSection) {
            layout.Problem = where + " is a key outside any section";
            return layout;
        }
        if (entry > 0) {
            EntryLayout& e = layout.Entries[entry];
            const std::string key = TrimBlanks(line.substr(0, equals));
            if (EqualsNoCase(key, "FNAME") && !e.HasFileName) {
                e.HasFileName = true;
                e.RawFileName = std::string(line.substr(equals + 1));
            } else if (EqualsNoCase(key, "ENABLED")) {
                e.HasEnabled = true;
            }
        }
    }
    return layout;
}

// The first thing of the setup list that a saved list never holds, or empty.
std::string ListProblem(const IniDocument& doc, const FileLayout& layout)
{
    std::int64_t count = 0;
    if (const std::optional<std::string> num = doc.Get("SETUPLIST", "NUM"); num && !num->empty()) {
        const std::optional<double> n = WholeTextNumber(*num);
        if (!n || *n < 0 || *n != RoundHalfEven(*n)) {
            return "the number of setups, \"" + *num + "\", is not a whole number";
        }
        count = static_cast<std::int64_t>(*n);
    }
    std::int64_t held = 0;
    for (const auto& [n, entry] : layout.Entries) {
        if (n > count) {
            return "it holds setup entry " + std::to_string(n) + " beyond the " + std::to_string(count) +
                   " its list counts";
        }
        ++held;
        if (!entry.HasFileName || TrimBlanks(entry.RawFileName).empty()) {
            return "setup entry " + std::to_string(n) + " has no file name (FNAME)";
        }
        if (!entry.HasEnabled) {
            return "setup entry " + std::to_string(n) + " has no ENABLED value";
        }
    }
    if (held < count) {
        return "its list counts " + std::to_string(count) + " setups but holds " + std::to_string(held);
    }
    return {};
}

// A name of the settings file must survive being read back, which drops the blanks at either end: a setup
// file named with them gets the name without them when that is free (in any letter case).
std::string KeepableName(const std::filesystem::path& store, const std::string& name, SettingsFileRead* read)
{
    const std::string clean = TrimBlanks(name);
    if (clean == name || !IsPlainName(clean) || !ResolveSimPath(store, clean).empty() ||
        !RenameFile(store / ToFsPath(name), store / ToFsPath(clean))) {
        return name;
    }
    if (read != nullptr) {
        read->Renamed.emplace_back(name, clean);
    }
    return clean;
}

// The options of the file: each missing or invalid value is its default (the ports that are: in defaulted).
ServerSettings OptionsOf(const IniDocument& doc, std::vector<std::pair<std::string, std::string>>& defaulted)
{
    ServerSettings s;
    s.ServerDebug = ReadWhole(doc, "OPTIONS", "DEBUG", "0") != 0;
    s.MolvyPort = ReadPort(doc, "MOLVY_PORT", 5554, defaulted);
    s.ValidatorPort = ReadPort(doc, "VALIDATOR_PORT", 5555, defaulted);
    s.AwacsPort = ReadPort(doc, "KESTRAV_PORT", 5556, defaulted);
    s.SimulatorPort = ReadPort(doc, "SIMULATOR_PORT", 5557, defaulted);
    const std::int64_t interval = ReadWhole(doc, "OPTIONS", "TIMER_INTERVAL", "10000");
    s.TimerInterval = ValidTimerInterval(interval) ? static_cast<std::int32_t>(interval) : 10000;
    return s;
}

// Why a file that is there could not be read: what stands in its place, or the reader's error.
std::string UnreadableReason(const std::filesystem::path& path, const std::string& error)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        return "a folder of that name is in the way";
    }
    if (!ec && !std::filesystem::is_regular_file(status)) {
        return "it is not a plain file";
    }
    return error;
}

// The settings file as read: its document, the layout its lines show, and what reading it met.
struct FileRead {
    IniDocument Doc;
    FileLayout Layout;
    SettingsFileRead Outcome;
};

FileRead ReadSettingsFile(const std::filesystem::path& iniPath)
{
    FileRead file;
    SettingsFileRead& outcome = file.Outcome;
    std::error_code ec;
    if (std::filesystem::status(iniPath, ec).type() != std::filesystem::file_type::not_found) {
        Result<std::string> bytes = ReadWholeFile(iniPath, IniDocument::MaxFileBytes);
        if (!bytes) {
            outcome.What = SettingsFileRead::Outcome::Unreadable;
            outcome.Problem = UnreadableReason(iniPath, bytes.Error());
        } else {
            file.Doc = IniDocument::Parse(*bytes);
            file.Layout = ReadLayout(*bytes);
            outcome.Problem = file.Layout.Problem.empty() ? ListProblem(file.Doc, file.Layout) : file.Layout.Problem;
            if (!outcome.Problem.empty()) {
                outcome.What = SettingsFileRead::Outcome::Damaged;
            } else if (!file.Layout.HasText) {
                outcome.What = SettingsFileRead::Outcome::Empty;
            }
        }
    }
    return file;
}

} // namespace

ServerSettings LoadServerSettings(const std::filesystem::path& iniPath, const std::filesystem::path& setupStore,
                                  OneBasedList<SetupInfo>& setups, SettingsFileRead* read)
{
    FileRead file = ReadSettingsFile(iniPath);
    const IniDocument& doc = file.Doc;
    const FileLayout& layout = file.Layout;
    SettingsFileRead& outcome = file.Outcome;

    setups.Clear();
    const std::int64_t count = ReadWhole(doc, "SETUPLIST", "NUM", "0");
    for (std::int64_t i = 1; i <= count && i <= MaxSetupEntries; ++i) {
        const std::string section = EntrySection(i);
        const std::string name = Read(doc, section.c_str(), "FNAME", "");
        const auto entry = layout.Entries.find(i);
        const std::string found =
            FindSetupFile(setupStore, name, entry == layout.Entries.end() ? std::string() : entry->second.RawFileName);
        if (found.empty()) {
            continue;
        }
        SetupInfo setup;
        setup.FileName = KeepableName(setupStore, found, &outcome);
        setup.Enabled = ReadWhole(doc, section.c_str(), "ENABLED", "0") != 0;
        setups.Add(std::move(setup));
    }

    const ServerSettings options = OptionsOf(doc, outcome.DefaultedPorts);
    if (read != nullptr) {
        *read = std::move(outcome);
    }
    return options;
}

ServerSettings LoadServerOptions(const std::filesystem::path& iniPath, SettingsFileRead* read)
{
    FileRead file = ReadSettingsFile(iniPath);
    const ServerSettings options = OptionsOf(file.Doc, file.Outcome.DefaultedPorts);
    if (read != nullptr) {
        *read = std::move(file.Outcome);
    }
    return options;
}

Status SaveServerSettings(const std::filesystem::path& iniPath, const ServerSettings& settings,
                          const OneBasedList<SetupInfo>& setups)
{
    // The whole file is written anew (so it holds exactly these keys) and replaces the old one in one step.
    IniDocument doc;
    doc.Set("OPTIONS", "DEBUG", Flag(settings.ServerDebug));
    doc.Set("OPTIONS", "MOLVY_PORT", Whole(settings.MolvyPort));
    doc.Set("OPTIONS", "KESTRAV_PORT", Whole(settings.AwacsPort));
    doc.Set("OPTIONS", "SIMULATOR_PORT", Whole(settings.SimulatorPort));
    doc.Set("OPTIONS", "VALIDATOR_PORT", Whole(settings.ValidatorPort));
    doc.Set("OPTIONS", "TIMER_INTERVAL", Whole(settings.TimerInterval));
    doc.Set("SETUPLIST", "NUM", Whole(static_cast<std::int64_t>(setups.Count())));
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        const std::string section = EntrySection(static_cast<std::int64_t>(i));
        doc.Set(section, "FNAME", setups[i].FileName);
        doc.Set(section, "ENABLED", Flag(setups[i].Enabled));
    }
    return doc.Save(iniPath);
}
