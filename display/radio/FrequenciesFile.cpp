/*
 * Turns the radio data into ini text and back. Reading goes from the document through an index to
 * ReadFrequencies, which caps each count before it makes records; saving builds the whole text in
 * memory and hands it to an atomic write. Reader and writer share section and key names only by
 * spelling, so they must change together. FrequenciesFault uses the writer as its measure: it
 * writes out the data just read and looks for keys the file lacks.
 */
#include "display/radio/FrequenciesFile.h"

#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <system_error>

namespace {

// Five decimals: 12.345678 is written as 12.34568.
constexpr const char* NumberPattern = "0.00000";

std::string Num(std::size_t n)
{
    return std::to_string(n);
}

// A count or whole number of the file: its leading number to the nearest integer, halves to even.
double WholeNumber(const IniIndex& doc, std::string_view section, std::string_view key)
{
    return RoundHalfEven(ParseLeadingNumber(doc.Read(section, key, "0")));
}

// The NUM of a section as a list size from 0 to cap.
std::size_t Count(const IniIndex& doc, std::string_view section, std::size_t cap)
{
    const double n = WholeNumber(doc, section, "NUM");
    // The negated comparison also sends a NaN to 0.
    if (!(n > 0)) {
        return 0;
    }
    // The cap is compared as a double before the cast, because converting a double too large for
    // size_t is undefined. With a cap of 2000, a NUM of 5000 gives 2000.
    return n >= static_cast<double>(cap) ? cap : static_cast<std::size_t>(n);
}

double Real(const IniIndex& doc, std::string_view section, std::string_view key)
{
    std::string text = doc.Read(section, key, "0");
    return ParseNumber(text);
}

bool Flag(const IniIndex& doc, std::string_view section, std::string_view key)
{
    return doc.Read(section, key, "") == "1";
}

void ReadAirfield(const IniIndex& doc, const std::string& section, AirfieldRecord& a)
{
    a.Name = doc.Read(section, "NAME", "");
    a.Uhf = doc.Read(section, "UHF", "");
    a.Vhf = doc.Read(section, "VHF", "");
    a.Tacan = doc.Read(section, "TACAN", "");
    a.TacanX = Real(doc, section, "TACANX");
    a.TacanY = Real(doc, section, "TACANY");
    a.TacanRange = RoundToInt32(Real(doc, section, "TACANR"));
    a.TacanBand = doc.Read(section, "TACAN_BAND", "");
    // The range is tested before the narrowing cast, which is undefined for values that do not
    // fit. A 300 becomes team 0 and not a wrapped number.
    const double team = WholeNumber(doc, section, "TEAM_INDEX");
    a.TeamIndex = team >= 0 && team <= 255 ? static_cast<std::uint8_t>(team) : 0;
    a.TacanVis = Flag(doc, section, "TACAN_VIS");
    a.Vis = Flag(doc, section, "VIS");
    for (std::size_t k = 0; k < RunwayEndCount; ++k) {
        const std::string end = Num(k);
        a.Ils[k] = doc.Read(section, "ILS_" + end, "");
        a.IlsDes[k] = doc.Read(section, "ILS_DES_" + end, "");
        a.IlsR[k].X = Real(doc, section, "ILS_RX_" + end);
        a.IlsR[k].Y = Real(doc, section, "ILS_RY_" + end);
        a.IlsDrawHeading[k] = Real(doc, section, "ILS_DRAW_HEADING_" + end);
        a.IlsVis[k] = Flag(doc, section, "ILS_VIS_" + end);
    }
}

// One "KEY=value" line. A line end inside a value would start a line of its own (a section header, a
// count) when the file is read again, so it is written as a blank.
void AppendKey(std::string& buffer, std::string_view key, std::string_view value)
{
    AppendLine(buffer, std::string(key) + "=" + OneLine(value));
}

// The counterpart of the reading overload above, which takes "1" as true and other text as false.
std::string Flag(bool on)
{
    return on ? "1" : "0";
}

} // namespace

RadioData ReadFrequencies(const IniIndex& doc)
{
    RadioData data;
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        data.CustomUhf[n] = doc.Read("CUS_UHF", "UHF_" + Num(n), MissingFrequency);
        data.CustomVhf[n] = doc.Read("CUS_VHF", "VHF_" + Num(n), MissingFrequency);
    }
    data.CustomF1Freq = doc.Read("CUS_UI", "F1", MissingFrequency);
    data.CustomF2Freq = doc.Read("CUS_UI", "F2", MissingFrequency);

    // One budget for the entries of all folders together. Without it the two other caps would
    // allow 1000 * 1000 records; with it, twenty folders of 1000 entries use up the 20000 and
    // later folders get none.
    std::size_t entriesLeft = MaxFreqEntriesTotal;
    data.FreqFolders.Resize(Count(doc, "CUS_FREQ", MaxFreqFolders));
    for (std::size_t i = 1; i <= data.FreqFolders.Count(); ++i) {
        const std::string section = "CUS_FREQ_" + Num(i);
        FreqFolder& folder = data.FreqFolders[i];
        folder.Name = doc.Read(section, "NAME", "");
        folder.Entries.Resize(std::min(Count(doc, section, MaxFolderEntries), entriesLeft));
        // Subtracts what was really made, not what the file announced. The min above keeps this
        // from going below 0, which would wrap in an unsigned number.
        entriesLeft -= folder.Entries.Count();
        for (std::size_t j = 1; j <= folder.Entries.Count(); ++j) {
            folder.Entries[j].Desc = doc.Read(section, "DESC_" + Num(j), "");
            folder.Entries[j].Value = doc.Read(section, "VAL_" + Num(j), MissingFrequency);
        }
    }

    data.Airfields.Resize(Count(doc, "AIRFIELDS", MaxAirfields));
    for (std::size_t i = 1; i <= data.Airfields.Count(); ++i) {
        ReadAirfield(doc, "AIRFIELD_" + Num(i), data.Airfields[i]);
    }

    // Teams count from 0, unlike channels, folders, entries and airfields, so the first default
    // name is "Team #0".
    for (std::size_t t = 0; t < TeamCount; ++t) {
        data.TeamNames[t] = doc.Read("TEAMS", "TEAM_" + Num(t), "Team #" + Num(t));
    }
    return data;
}

RadioData ParseFrequenciesFile(std::string_view bytes)
{
    return ReadFrequencies(IniIndex(IniDocument::Parse(bytes)));
}

void AppendLine(std::string& buffer, std::string_view line)
{
    buffer += line;
    buffer += "\r\n";
}

// Each key written here needs its reader in ReadFrequencies or ReadAirfield, or its value is lost
// on the next load. FrequenciesFault also expects every key of this text, so a key added here
// makes files saved before report it as missing.
std::string FrequenciesFileText(const RadioData& data)
{
    std::string text;
    AppendLine(text, "[CUS_UHF]");
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        AppendKey(text, "UHF_" + Num(n), data.CustomUhf[n]);
    }
    AppendLine(text, "[CUS_VHF]");
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        AppendKey(text, "VHF_" + Num(n), data.CustomVhf[n]);
    }
    AppendLine(text, "[CUS_UI]");
    AppendKey(text, "F1", data.CustomF1Freq);
    AppendKey(text, "F2", data.CustomF2Freq);

    AppendLine(text, "[CUS_FREQ]");
    AppendKey(text, "NUM", Num(data.FreqFolders.Count()));
    for (std::size_t i = 1; i <= data.FreqFolders.Count(); ++i) {
        const FreqFolder& folder = data.FreqFolders[i];
        AppendLine(text, "[CUS_FREQ_" + Num(i) + "]");
        AppendKey(text, "NAME", folder.Name);
        AppendKey(text, "NUM", Num(folder.Entries.Count()));
        for (std::size_t j = 1; j <= folder.Entries.Count(); ++j) {
            AppendKey(text, "DESC_" + Num(j), folder.Entries[j].Desc);
            AppendKey(text, "VAL_" + Num(j), folder.Entries[j].Value);
        }
    }

    AppendLine(text, "[AIRFIELDS]");
    AppendKey(text, "NUM", Num(data.Airfields.Count()));
    for (std::size_t i = 1; i <= data.Airfields.Count(); ++i) {
        const AirfieldRecord& a = data.Airfields[i];
        AppendLine(text, "[AIRFIELD_" + Num(i) + "]");
        AppendKey(text, "NAME", a.Name);
        AppendKey(text, "UHF", a.Uhf);
        AppendKey(text, "VHF", a.Vhf);
        AppendKey(text, "TACAN", a.Tacan);
        AppendKey(text, "TACANX", FormatNumberDot(a.TacanX, NumberPattern));
        AppendKey(text, "TACANY", FormatNumberDot(a.TacanY, NumberPattern));
        // The range is a whole number but is written like the other reals, 60 as "60.00000"; the
        // reader rounds it back to an integer.
        AppendKey(text, "TACANR", FormatNumberDot(a.TacanRange, NumberPattern));
        AppendKey(text, "TACAN_BAND", a.TacanBand);
        AppendKey(text, "TEAM_INDEX", Num(a.TeamIndex));
        AppendKey(text, "TACAN_VIS", Flag(a.TacanVis));
        AppendKey(text, "VIS", Flag(a.Vis));
        for (std::size_t k = 0; k < RunwayEndCount; ++k) {
            const std::string end = Num(k);
            AppendKey(text, "ILS_" + end, a.Ils[k]);
            AppendKey(text, "ILS_DES_" + end, a.IlsDes[k]);
            AppendKey(text, "ILS_RX_" + end, FormatNumberDot(a.IlsR[k].X, NumberPattern));
            AppendKey(text, "ILS_RY_" + end, FormatNumberDot(a.IlsR[k].Y, NumberPattern));
            AppendKey(text, "ILS_DRAW_HEADING_" + end, FormatNumberDot(a.IlsDrawHeading[k], NumberPattern));
            AppendKey(text, "ILS_VIS_" + end, Flag(a.IlsVis[k]));
        }
    }

    AppendLine(text, "[TEAMS]");
    for (std::size_t t = 0; t < TeamCount; ++t) {
        AppendKey(text, "TEAM_" + Num(t), data.TeamNames[t]);
    }
    // The file ends with an empty line.
    AppendLine(text, "");
    return text;
}

// Goes through the real writer and parser, so the caps on counts, the blanks for line ends and the
// rounding apply just as they would after saving and loading.
RadioData AsFileHolds(const RadioData& data)
{
    return ParseFrequenciesFile(FrequenciesFileText(data));
}

// Returns the first fault found, in the order layout, counts, missing keys. The index must belong
// to doc, and data must have been read from that index, or the counts compared here mean nothing.
std::string FrequenciesFault(const IniDocument& doc, const IniIndex& index, const RadioData& data)
{
    if (std::optional<std::string> fault = doc.LayoutFault()) {
        return *fault;
    }
    // A count above what is read, or below 0, would be written back as another number.
    auto countFault = [&index](const std::string& section, std::size_t read) -> std::string {
        // The announced count, rounded but not capped, is compared with the number of records
        // made. NUM=5000 airfields against 2000 read is a fault, and so is -1 against 0. A missing
        // NUM reads as 0 and passes here; the key comparison at the end finds it.
        const double n = WholeNumber(index, section, "NUM");
        if (n == static_cast<double>(read)) {
            return {};
        }
        return "[" + section + "] NUM is " + index.Read(section, "NUM", "") + ", of which " + Num(read) + " are read";
    };
    std::string fault = countFault("CUS_FREQ", data.FreqFolders.Count());
    for (std::size_t i = 1; fault.empty() && i <= data.FreqFolders.Count(); ++i) {
        // This also catches a folder cut short by the shared entry budget, not only by its own
        // cap.
        fault = countFault("CUS_FREQ_" + Num(i), data.FreqFolders[i].Entries.Count());
    }
    if (fault.empty()) {
        fault = countFault("AIRFIELDS", data.Airfields.Count());
    }
    if (fault.empty()) {
        // The text written for data lists the sections and keys a complete file has. If NUM
        // announces three airfields and the file holds two, the third was made from defaults, its
        // section is written here, and the index lacks it.
        fault = index.FirstMissing(IniDocument::Parse(FrequenciesFileText(data))).value_or(std::string());
    }
    return fault;
}

Result<FrequenciesRead> ReadFrequenciesFile(const std::filesystem::path& path)
{
    std::error_code ec;
    // Asked separately because a missing file loads as an empty document, in which the fault check
    // would report the writer's keys as missing. The error_code form returns false instead of
    // throwing when the query fails.
    const bool exists = std::filesystem::exists(path, ec);
    auto doc = IniDocument::Load(path);
    if (!doc) {
        return Result<FrequenciesRead>::Fail(doc.Error());
    }
    const IniIndex index(doc.Value());
    FrequenciesRead read{ReadFrequencies(index), {}};
    if (exists) {
        read.Fault = FrequenciesFault(doc.Value(), index, read.Data);
    }
    return read;
}

Result<RadioData> LoadFrequenciesFile(const std::filesystem::path& path)
{
    Result<FrequenciesRead> read = ReadFrequenciesFile(path);
    if (!read) {
        return Result<RadioData>::Fail(read.Error());
    }
    return std::move(read->Data);
}

Status SaveFrequenciesFile(const std::filesystem::path& path, const RadioData& data, FileWriter& writer)
{
    return WriteFileAtomic(path, FrequenciesFileText(data), writer);
}
