/*
 * Produces the text of radio-related settings files and writes pilot and configuration files into
 * a FakeSimInstall. Values are kept as strings and copied unchanged, so a fixture can hold numbers
 * in a chosen format or text that is no number. SampleFrequencies supplies a filled fixture,
 * callers may alter its fields, and Text then renders the current state. Lines end in CR LF
 * through one helper.
 */
#include "tools/simwriters/RadioFixtures.h"

namespace {

void Line(std::string& text, const std::string& line)
{
    text += line + "\r\n";
}

} // namespace

// The NUM lines come from the list sizes, so adding a folder, entry or airfield keeps the counts
// right. Channels, folders, entries and airfields are numbered from 1, but runway ends and teams
// from 0.
std::string FrequenciesFixture::Text() const
{
    std::string t;
    Line(t, "[CUS_UHF]");
    for (int n = 1; n <= 20; ++n) {
        Line(t, "UHF_" + std::to_string(n) + "=" + Uhf[static_cast<std::size_t>(n - 1)]);
    }
    Line(t, "[CUS_VHF]");
    for (int n = 1; n <= 20; ++n) {
        Line(t, "VHF_" + std::to_string(n) + "=" + Vhf[static_cast<std::size_t>(n - 1)]);
    }
    Line(t, "[CUS_UI]");
    Line(t, "F1=" + F1);
    Line(t, "F2=" + F2);
    Line(t, "[CUS_FREQ]");
    Line(t, "NUM=" + std::to_string(Folders.size()));
    for (std::size_t i = 0; i < Folders.size(); ++i) {
        const FixtureFolder& f = Folders[i];
        Line(t, "[CUS_FREQ_" + std::to_string(i + 1) + "]");
        Line(t, "NAME=" + f.Name);
        // An empty folder still gets its section, with NUM=0 and no DESC or VAL lines.
        Line(t, "NUM=" + std::to_string(f.Entries.size()));
        for (std::size_t j = 0; j < f.Entries.size(); ++j) {
            Line(t, "DESC_" + std::to_string(j + 1) + "=" + f.Entries[j].first);
            Line(t, "VAL_" + std::to_string(j + 1) + "=" + f.Entries[j].second);
        }
    }
    Line(t, "[AIRFIELDS]");
    Line(t, "NUM=" + std::to_string(Airfields.size()));
    for (std::size_t i = 0; i < Airfields.size(); ++i) {
        const FixtureAirfield& a = Airfields[i];
        Line(t, "[AIRFIELD_" + std::to_string(i + 1) + "]");
        Line(t, "NAME=" + a.Name);
        Line(t, "UHF=" + a.Uhf);
        Line(t, "VHF=" + a.Vhf);
        Line(t, "TACAN=" + a.Tacan);
        Line(t, "TACANX=" + a.TacanX);
        Line(t, "TACANY=" + a.TacanY);
        Line(t, "TACANR=" + a.TacanR);
        Line(t, "TACAN_BAND=" + a.Band);
        Line(t, "TEAM_INDEX=" + a.Team);
        Line(t, "TACAN_VIS=" + a.TacanVis);
        Line(t, "VIS=" + a.Vis);
        // All four ends are written for every airfield, including those a fixture leaves at their
        // defaults.
        for (std::size_t k = 0; k < 4; ++k) {
            const FixtureRunwayEnd& e = a.Ends[k];
            const std::string n = std::to_string(k);
            Line(t, "ILS_" + n + "=" + e.Ils);
            Line(t, "ILS_DES_" + n + "=" + e.Des);
            Line(t, "ILS_RX_" + n + "=" + e.X);
            Line(t, "ILS_RY_" + n + "=" + e.Y);
            Line(t, "ILS_DRAW_HEADING_" + n + "=" + e.Heading);
            Line(t, "ILS_VIS_" + n + "=" + e.Vis);
        }
    }
    Line(t, "[TEAMS]");
    for (std::size_t n = 0; n < 8; ++n) {
        Line(t, "TEAM_" + std::to_string(n) + "=" + Teams[n]);
    }
    t += "\r\n";
    return t;
}

// The sample mixes ordinary values with edge cases: a folder without entries, a frequency of "0",
// a "-" for an ILS, a negative coordinate and runway ends left unset. Tests that compare against
// these literals depend on them.
FrequenciesFixture SampleFrequencies()
{
    FrequenciesFixture f;
    for (std::size_t n = 0; n < 20; ++n) {
        // Each channel gets its own value, so a shifted index shows up. UHF runs 225050, 227550
        // and on to 272550 in steps of 2500; VHF starts at 118025 in steps of 1000.
        f.Uhf[n] = std::to_string(225000 + 25 * static_cast<int>(n) * 100 + 50);
        f.Vhf[n] = std::to_string(118000 + 1000 * static_cast<int>(n) + 25);
    }
    // Overwrites two generated values. The indexes are zero-based, so these appear as UHF_5 and
    // VHF_20.
    f.Uhf[4] = "243000";
    f.Vhf[19] = "0";
    f.F1 = "251000";
    f.F2 = "252500";
    f.Folders = {{"Tower", {{"Osan tower", "308800"}, {"Kunsan ground", "121900"}, {"Odd", "12345"}}},
                 {"Empty folder", {}}};
    FixtureAirfield osan;
    osan.Name = "Osan AB";
    osan.Uhf = "308800";
    osan.Vhf = "126200";
    osan.Tacan = "094";
    osan.TacanX = "512.25000";
    osan.TacanY = "640.75000";
    osan.TacanR = "150.00000";
    osan.Band = "X";
    osan.Team = "2";
    osan.TacanVis = "1";
    osan.Vis = "1";
    osan.Ends[0] = {"10950", "09R", "510.00000", "640.00000", "90.00000", "1"};
    osan.Ends[1] = {"11030", "27L", "514.50000", "641.50000", "270.00000", "0"};
    osan.Ends[2] = {"-", "09L", "510.00000", "639.00000", "90.00000", "1"};
    FixtureAirfield kunsan;
    kunsan.Name = "Kunsan AB";
    kunsan.Uhf = "292300";
    kunsan.Vhf = "0";
    kunsan.Tacan = "075";
    kunsan.TacanX = "300.12346";
    kunsan.TacanY = "-12.50000";
    kunsan.TacanR = "40.00000";
    kunsan.Band = "Y";
    kunsan.Team = "1";
    kunsan.TacanVis = "0";
    kunsan.Vis = "1";
    kunsan.Ends[0] = {"10810", "36", "300.00000", "-15.00000", "359.50000", "1"};
    f.Airfields = {osan, kunsan};
    f.Teams = {"Neutral", "USA", "ROK", "Japan", "DPRK", "China", "Russia", "Team #7"};
    return f;
}

// Keeps only the first sample airfield, so its TACAN is the single one in the text. The arguments
// are inserted without parsing, so the caller chooses the number of decimals.
FrequenciesFixture SampleWithOneTacan(const std::string& x, const std::string& y, const std::string& rangeNm)
{
    FrequenciesFixture f = SampleFrequencies();
    f.Airfields.resize(1);
    f.Airfields[0].TacanX = x;
    f.Airfields[0].TacanY = y;
    f.Airfields[0].TacanR = rangeNm;
    return f;
}

// An empty string leaves its channel's line out instead of writing an empty value, so the text can
// list any subset of the 20 presets.
std::string PilotIniText(const std::array<std::string, 20>& uhf, const std::array<std::string, 20>& vhf)
{
    std::string t;
    Line(t, "[Pilot]");
    Line(t, "Name=Test Pilot");
    Line(t, "[Radio]");
    Line(t, "Volume=7");
    for (std::size_t n = 0; n < 20; ++n) {
        if (!uhf[n].empty()) {
            Line(t, "UHF_" + std::to_string(n + 1) + "=" + uhf[n]);
        }
        if (!vhf[n].empty()) {
            Line(t, "VHF_" + std::to_string(n + 1) + "=" + vhf[n]);
        }
    }
    Line(t, "[Keys]");
    // Repeats a channel key outside [Radio], so a reader that ignores section names would pick up
    // this text.
    Line(t, "UHF_1=not a channel");
    return t;
}

// A null iniText leaves out the ".ini" file, while a pointer to an empty string creates an empty
// one. The logbook file is written in both cases.
void WritePilot(const FakeSimInstall& bms, const std::string& callsign, const std::string* iniText,
                const std::string& lbkExtension)
{
    // The explicit length of 10 keeps the zero byte and the two bytes after it; without it the
    // string would stop after "LOGBOOK".
    bms.WriteFile("User\\Config\\" + callsign + lbkExtension, std::string("LOGBOOK\0\x01\x02", 10));
    if (iniText != nullptr) {
        bms.WriteFile("User\\Config\\" + callsign + ".ini", *iniText);
    }
}

// Varies how a setting can be written: commented out, with repeated spaces, a tab, a leading
// space, another letter case or a trailing comment. The values set for the two frequencies all
// differ, so a result shows which line it came from. 251000 also appears inside two trailing
// comments, where it is not the value being set.
std::string BmsConfigFixture()
{
    std::string t;
    Line(t, "// Falcon BMS configuration");
    Line(t, "// set g_nF1TeamUiFreq 100000");
    Line(t, "set g_bEnableVoice 1 // voice on");
    Line(t, "set g_nF1TeamUiFreq 251000");
    Line(t, "set g_nF2TeamUiFreq   252000   // team two, was 251000");
    Line(t, "set\tg_nF2TeamUiFreq 999999");
    Line(t, " set g_nF2TeamUiFreq 888888");
    Line(t, "set g_nf2teamuifreq 777777");
    Line(t, "");
    Line(t, "SET g_nF1TeamUiFreq 253000 // second, was 251000 in g_nF1TeamUiFreq");
    Line(t, "set g_sLastPilot Viper");
    return t;
}

// Replaces an earlier configuration of the same installation and returns the path for reading it
// back.
std::filesystem::path WriteBmsConfig(const FakeSimInstall& bms, const std::string& text)
{
    return bms.WriteFile("User\\Config\\falcon bms.cfg", text);
}
