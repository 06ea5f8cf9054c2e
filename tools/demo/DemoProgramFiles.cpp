/*
 * Builds the default channels, the demo theater's frequencies and areas files and a short tape in
 * memory, then writes them below the program folder. Apart from the default channel text, which is
 * spelled out here, the helpers fill the display's own records with fixed values and its encoders
 * turn them into bytes. The tape is computed frame by frame from formulas of the elapsed time, so
 * no state passes from one frame to the next. Positions are km east and north, except that an AI
 * plot's MapY counts down from the north edge.
 */
#include "tools/demo/DemoProgramFiles.h"

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "common/FileUtil.h"
#include "display/areas/AreaFileCodec.h"
#include "display/areas/AreaModel.h"
#include "display/link/TapeFile.h"
#include "display/radio/FrequenciesFile.h"

#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979;
// Serves both ways: Orbit multiplies knots by it to get km/h, and the tape divides a radius in km
// by it to get a range in nautical miles.
constexpr double KmPerNm = 1.852;
// Colours as the program stores them: red in the low byte.
constexpr std::int32_t Red = 0x0000FF;
constexpr std::int32_t Blue = 0xFF0000;
constexpr std::int32_t Yellow = 0x00FFFF;
constexpr std::int32_t Magenta = 0xFF00FF;
constexpr std::int32_t White = 0xFFFFFF;

// The channels step evenly, from U_1=225000 to U_20=391250 (225000 + 8750 * 19) and from
// V_1=118000 to V_20=137000. F1 and F2 have the same values in DemoFrequencies and in the
// simulator configuration of WriteDemoPilots, so change them together.
std::string DefaultFrequenciesText()
{
    std::string t;
    AppendLine(t, "[UHF]");
    for (int n = 1; n <= 20; ++n) {
        AppendLine(t, "U_" + std::to_string(n) + "=" + std::to_string(225000 + 8750 * (n - 1)));
    }
    AppendLine(t, "[VHF]");
    for (int n = 1; n <= 20; ++n) {
        AppendLine(t, "V_" + std::to_string(n) + "=" + std::to_string(118000 + 1000 * (n - 1)));
    }
    AppendLine(t, "[NAMES]");
    const char* names[] = {"Guard", "Ground", "Tower", "Approach", "Departure", "AWACS", "Tanker", "Flight"};
    for (int n = 1; n <= 20; ++n) {
        // There are only eight names, so the test also keeps names[n - 1] inside the array; from 9
        // on the name comes from the number, as in "Channel 9".
        AppendLine(t, "N_" + std::to_string(n) + "=" +
                          (n <= 8 ? std::string(names[n - 1]) : "Channel " + std::to_string(n)));
    }
    AppendLine(t, "[UI]");
    AppendLine(t, "F1=251000");
    AppendLine(t, "F2=252000");
    return t;
}

RadioData DemoFrequencies()
{
    RadioData data;
    // Channels count from 1, so slot 0 is not filled here. Channel 2, for example, gets 245000 and
    // 121500.
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        data.CustomUhf[n] = std::to_string(240000 + 5000 * static_cast<int>(n - 1));
        data.CustomVhf[n] = std::to_string(120000 + 1500 * static_cast<int>(n - 1));
    }
    data.CustomF1Freq = "251000";
    data.CustomF2Freq = "252000";
    // The three tower entries repeat the UHF values that DemoStations gives Harrow, Tolvik and
    // Skerry; keep them in step.
    const struct {
        const char* Folder;
        std::vector<std::pair<const char*, const char*>> Entries;
    } folders[] = {
        {"Package Alpha", {{"Strike common", "255500"}, {"Escort", "262750"}, {"SEAD", "271250"}}},
        {"Support", {{"AWACS Darkstar", "301000"}, {"Tanker Texaco", "311500"}, {"Guard", "243000"}}},
        {"Airfields", {{"Harrow tower", "292300"}, {"Tolvik tower", "275800"}, {"Skerry tower", "339750"}}},
    };
    for (const auto& f : folders) {
        FreqFolder folder;
        folder.Name = f.Folder;
        for (const auto& [desc, value] : f.Entries) {
            folder.Entries.Add(FreqEntry{desc, value});
        }
        data.FreqFolders.Add(std::move(folder));
    }
    data.TeamNames = {"Team #0", "Blue", "Red", "Team #3", "Team #4", "Team #5", "Team #6", "Team #7"};
    return data;
}

// Starts from NewAreaRecord, so fields that a kind does not use keep that function's values. The
// caller still has to add the position, radius, text, lines or points its kind needs.
AreaRecord Area(const char* name, std::int16_t kind, std::int32_t color)
{
    AreaRecord area = NewAreaRecord();
    area.Name = name;
    area.Kind = kind;
    area.Color = color;
    return area;
}

// A closed region through the points (km).
AreaRecord Region(const char* name, std::int32_t color, const std::vector<std::pair<double, double>>& corners)
{
    AreaRecord area = Area(name, AreaKindRegion, color);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto& a = corners[i];
        // The modulo joins the last corner to the first, so five corners give five lines and the
        // caller must not repeat the first corner.
        const auto& b = corners[(i + 1) % corners.size()];
        area.Lines.Add(AreaLine{a.first, a.second, b.first, b.second});
    }
    return area;
}

// The areas of the demo: a region, a circle, icons, a text and a flight plan, in two folders.
std::pair<OneBasedList<AreaFolder>, OneBasedList<AreaGroup>> DemoAreas()
{
    OneBasedList<AreaFolder> folders;
    folders.Add(AreaFolder{"Mission", FlagTrue});
    folders.Add(AreaFolder{"Control", FlagTrue});

    AreaGroup mission;
    mission.Name = "Strike package";
    mission.Visible = FlagTrue;
    // Folder indexes count from 1 in the order of the folders.Add calls above: 1 is "Mission", 2
    // is "Control".
    mission.FolderIndex = 1;
    AreaRecord plan = Area("Route Alpha", AreaKindFlightPlan, Yellow);
    // The fourth point lies at the same place as the "Target" icon below (470, 520); move both
    // together.
    const struct {
        double X, Y, Alt;
        std::int16_t Type;
    } route[] = {{120, 760, 15000, PointTypeNav},
                 {260, 700, 22000, PointTypeNav},
                 {420, 560, 22000, PointTypeIP},
                 {470, 520, 18000, PointTypeTarget},
                 {300, 640, 25000, PointTypeNav}};
    for (const auto& p : route) {
        plan.FlightPlanPoints.Add(FlightPlanPoint{p.X, p.Y, p.Alt, p.Type});
    }
    mission.Areas.Add(plan);
    AreaRecord target = Area("Target", AreaKindIcon, Red);
    target.X = 470;
    target.Y = 520;
    target.IconIndex = 5;
    mission.Areas.Add(target);
    AreaRecord label = Area("Front", AreaKindText, White);
    label.X = 210;
    label.Y = 505;
    label.Text = "FRONT LINE";
    mission.Areas.Add(label);

    AreaGroup control;
    control.Name = "Airspace";
    control.Visible = FlagTrue;
    control.FolderIndex = 2;
    AreaRecord cap = Area("CAP North", AreaKindCircle, Blue);
    cap.X = 330;
    cap.Y = 820;
    cap.Radius = 30;
    control.Areas.Add(cap);
    control.Areas.Add(Region("Restricted", Magenta, {{560, 700}, {660, 720}, {680, 640}, {600, 600}, {540, 640}}));
    AreaRecord tanker = Area("Tanker track", AreaKindIcon, Blue);
    tanker.X = 260;
    tanker.Y = 880;
    tanker.IconIndex = 2;
    control.Areas.Add(tanker);

    OneBasedList<AreaGroup> groups;
    groups.Add(std::move(mission));
    groups.Add(std::move(control));
    // A text's box as a 8-point Verdana line measures on the map: about 1.2 km a character, 3 km high.
    const AreaTextMeasure measure = [](const FontSpec&, const std::string& text) {
        // "FRONT LINE" has 10 characters and so measures 12 by 3 km.
        return std::pair<double, double>{1.2 * static_cast<double>(text.size()), 3.0};
    };
    // Runs last because a box depends on the finished geometry and text, and by reference so that
    // it works on the records that are returned, not on copies.
    for (AreaGroup& group : groups) {
        for (AreaRecord& area : group.Areas) {
            AreaBoundingBox(area, measure);
        }
    }
    return {std::move(folders), std::move(groups)};
}

// An orbit of radius km round (eastKm, northKm) at a constant speed, begun at its north point (clockwise)
// or its south point (anticlockwise) heading east: position (km east, km north) after seconds.
std::pair<double, double> Orbit(double eastKm, double northKm, double radiusKm, double knots, bool clockwise,
                                double seconds)
{
    // Distance flown divided by the radius is the angle in radians. At 420 knots (777.84 km/h) on
    // a 16.5 km radius that is about 0.0131 a second, or some 89 degrees by the last frame at 118
    // s.
    const double turned = knots * KmPerNm * seconds / 3600 / radiusKm;
    // The angle is measured clockwise from north, hence sine for east and cosine for north. Pi -
    // turned begins in the south and shrinks, so the sine grows at first in both cases.
    const double angle = clockwise ? turned : Pi - turned;
    return {eastKm + radiusKm * std::sin(angle), northKm + radiusKm * std::cos(angle)};
}

// The history holds just the position of this one frame, as a new plot is built for each frame.
ClientPlot Player(std::int16_t slot, const std::string& name, std::pair<double, double> at, std::int16_t alt,
                  std::int16_t speed, std::int32_t color)
{
    ClientPlot c;
    c.Status = "OK";
    c.ID = slot;
    c.SlotId = slot;
    c.IP = "127.0.0.1";
    c.X = at.first;
    c.Y = at.second;
    c.Color = color;
    c.Alt = alt;
    c.Speed = speed;
    c.DisplayName = name;
    c.Name = name;
    c.History.Add(HistoryPoint{at.first, at.second});
    return c;
}

// The tape: the two validator players of the demo on their orbits (as scripts/demo starts them) and six
// AI aircraft circling the bullseye, one frame per cycle.
std::string DemoTape(double bullsX, double bullsY, double theaterKm)
{
    // 14 March 2026, 10:00: days since 30 December 1899.
    const double start = 46095.0 + 10.0 / 24;
    ByteWriter out;
    // The header announces the number of frames, so the loop below must encode exactly
    // DemoTapeFrames of them.
    EncodeTapeHeader(out, TapeHeader{DemoTapeFrames, DemoTapeCycleMs, start, bullsX, bullsY});
    for (int f = 0; f < DemoTapeFrames; ++f) {
        const double seconds = f * DemoTapeCycleMs / 1000.0;
        OneBasedList<ClientPlot> clients;
        clients.Add(Player(1, "Viper 1", Orbit(800, 700, 16.5, 420, true, seconds), 250, 420, Blue));
        clients.Add(Player(2, "Eagle 2", Orbit(250, 330, 18.7, 380, false, seconds), 220, 380, Red));
        OneBasedList<AIPlot> ai;
        for (int k = 0; k < 6; ++k) {
            // The six start 60 degrees apart and turn together by one radian in 120 s. This angle
            // runs anticlockwise from east, unlike the one in Orbit.
            const double angle = 2 * Pi * k / 6 + seconds / 120;
            const double radius = 60 + 15 * k;
            AIPlot plot;
            plot.Name = (k < 3 ? "BANDIT0" : "MIG29  ") + std::to_string(k + 1);
            // Pads the eight characters built above to a fixed width of ten.
            plot.Name.resize(10, ' ');
            const double east = bullsX + radius * std::cos(angle);
            const double north = bullsY + radius * std::sin(angle);
            plot.MapX = static_cast<float>(east);
            // Flips north to a distance from the north edge. With the bullseye at (480, 520) and
            // an edge of 1024, the first aircraft starts at east 540, north 520, so MapY is 504.
            plot.MapY = static_cast<float>(theaterKm - north);
            plot.Range = radius / KmPerNm;
            // Turns the angle into a compass bearing: 0 (east) gives 90. The result stays positive
            // while the angle is below 450 degrees; the last aircraft ends near 356, but a tape
            // longer than about 314 s would take it past that.
            plot.Bearing = std::fmod(450 - angle * 180 / Pi, 360);
            plot.Value = static_cast<std::int16_t>(150 + 10 * k);
            // The first three are the BANDIT0x names, which the "BANDIT0" line of
            // FriendlyNames.ini counts as friends; the flag has to agree with it.
            plot.Hostile = k < 3 ? 0 : 1;
            ai.Add(plot);
        }
        // Tape times are in days, so the seconds are divided by the 86400 of a day.
        EncodeTapeFrame(out, start + seconds / 86400, ai, clients);
    }
    return out.Text();
}

} // namespace

// Creates only "TAPES" itself; WriteDemoFolder has made "Theaters" before it calls this.
Status WriteDemoProgramFiles(const std::filesystem::path& folder, const std::string& theaterName, double bullsX,
                             double bullsY, double theaterKm)
{
    std::error_code ec;
    std::filesystem::create_directories(folder / "TAPES", ec);
    if (ec) {
        return Status::Fail("cannot create " + (folder / "TAPES").string() + ": " + ec.message());
    }
    const auto [areaFolders, areaGroups] = DemoAreas();
    const struct {
        std::filesystem::path Path;
        std::string Bytes;
    } files[] = {
        {folder / "DefFreq.ini", DefaultFrequenciesText()},
        {folder / "Theaters" / ToFsPath(theaterName + "_Frequencies.dat"), FrequenciesFileText(DemoFrequencies())},
        {folder / "Theaters" / ToFsPath(theaterName + "_Areas.dat"), EncodeAreasFile(areaFolders, areaGroups)},
        {folder / DemoTapeFile, DemoTape(bullsX, bullsY, theaterKm)},
    };
    // Stops at the first failure and leaves the files already written in place.
    for (const auto& f : files) {
        if (Status s = WriteFileAtomic(f.Path, f.Bytes); !s) {
            return s;
        }
    }
    return Status();
}
