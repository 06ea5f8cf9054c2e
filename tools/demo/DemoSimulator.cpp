/*
 * Builds a Wine prefix with a small simulator installation: one theater with terrain, object
 * database, campaign and stations, two pilots and a mission briefing. WriteDemoSimulator clears
 * the prefix, creates the installation and passes it to the helpers, which fill spec records and
 * hand the encoded files to it. The tables refer to each other by position (objective to class,
 * class to features and point headers, objective to name string), so the order in which entries
 * are appended is part of the data. The helpers that write return nothing, so their failures can
 * reach the caller only as exceptions, which WriteDemoSimulator turns into a Status.
 */
#include "tools/demo/DemoSimulator.h"

#include "common/NumberText.h"
#include "tools/simwriters/CampaignWriter.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/ObjectDatabaseWriter.h"
#include "tools/simwriters/RadioFixtures.h"
#include "tools/simwriters/WinePrefix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <system_error>
#include <utility>

namespace {

// Both folders must match the objectdir and 3ddatadir lines that WriteDemoSimulator puts in the
// theater definition, which leave out the leading "Data".
constexpr const char* ObjectFolder = "Data\\Terrdata\\Islands\\Objects\\";
constexpr const char* Data3dFolder = "Data\\Terrdata\\Islands\\3dData\\";

// The elevation of the land at (x, y) km: hills on the mainland and the islands, in steps of 500 feet, so
// that the many blocks of the terrain that lie within one step are alike and stored once.
int LandElevation(int x, int y)
{
    struct Hill {
        double X;
        double Y;
        double Radius;
        double Top;
    };
    // The last four hills stand on the islands of DemoPicture, with y counted from the south: the
    // island drawn at (700, 250) is the hill at (700, 774), since 1024 - 250 = 774.
    constexpr Hill hills[] = {{100, 850, 80, 3000}, {180, 620, 60, 2000}, {90, 420, 90, 3500}, {160, 180, 70, 2500},
                              {700, 774, 25, 900},  {820, 424, 30, 1100}, {640, 204, 25, 700}, {900, 864, 25, 800}};
    // Each hill adds its top at its centre and about 37 percent of it one radius away, on a base
    // of 100 feet.
    double height = 100;
    for (const Hill& h : hills) {
        const double d2 = ((x - h.X) * (x - h.X) + (y - h.Y) * (y - h.Y)) / (h.Radius * h.Radius);
        height += h.Top * std::exp(-d2);
    }
    // The integer division rounds down to a step of 500: the centre of the first hill has 3100
    // feet and becomes 3000. Anything below 500 would become 0, so the lower bound lifts it back
    // to 100.
    return std::max(100, static_cast<int>(height) / 500 * 500);
}

// Feet from a runway's middle to its threshold, and from the threshold to the inner point of its end.
constexpr double HalfRunwayFt = 4000;
constexpr double ThresholdToInnerFt = 1000;

// The point headers and points of one runway whose first end lands on heading (the second on the
// opposite one), its headers from firstHeader on and its points from firstPoint on: the runway's outline,
// then each end with its inner point (type 1) and its threshold (type 2), along the approach.
void AddRunway(std::vector<PointHeaderSpec>& headers, std::vector<PointRecordSpec>& points, std::int16_t heading)
{
    // The outline header is about to take index headers.size(), so the header after it has that
    // index plus one.
    const auto next = static_cast<std::int16_t>(headers.size() + 1);
    headers.push_back({8, 0, 0, 0, 0, next});
    for (int end = 0; end < 2; ++end) {
        // The other end lands the opposite way: 90 gives 270, and 360 gives 180 through the
        // modulo.
        const auto landing = static_cast<std::int16_t>(end == 0 ? heading : (heading + 180) % 360);
        const double radians = landing * 3.14159265358979 / 180;
        // The landing direction, east and north; the threshold lies against it.
        const double east = std::sin(radians);
        const double north = std::cos(radians);
        // Must be read before the two points are added, as it is the index of this end's first
        // point.
        const auto first = static_cast<std::int16_t>(points.size());
        // The first end links to the header of the second, and the second closes the chain with 0.
        // For the first airbase the outline is header 1 and the ends are 2 and 3, chained 1, 2, 3,
        // 0.
        const std::int16_t chain = end == 0 ? static_cast<std::int16_t>(headers.size() + 1) : 0;
        // A landing heading of 0 is stored as 360, so north has one spelling.
        headers.push_back({1, 2, landing == 0 ? std::int16_t{360} : landing, first, 0, chain});
        const double inner = HalfRunwayFt - ThresholdToInnerFt;
        // Points are east, then north, in feet from the runway's middle. Landing on 90 puts the
        // inner point 3000 feet west and the threshold 4000 feet west.
        points.push_back({static_cast<float>(-inner * east), static_cast<float>(-inner * north), 1});
        points.push_back({static_cast<float>(-HalfRunwayFt * east), static_cast<float>(-HalfRunwayFt * north), 2});
    }
}

std::string StationsText()
{
    std::string text = "# Stations of the Islands theater: number, TACAN channel and band, range (nm), tower UHF "
                       "and VHF, ILS of the four runway ends\r\n";
    for (const DemoStation& s : DemoStations()) {
        // The first station gives "1 22 X 0 40 0 292300 138050 10990 11030 0 0". The columns are
        // known by position only, so every ILS entry is written, even a "0".
        text += std::to_string(s.Station) + " " + std::to_string(s.TacanChannel) + " " + s.Band + " 0 " +
                std::to_string(s.RangeNm) + " 0 " + s.Uhf + " " + s.Vhf;
        for (const char* ils : s.Ils) {
            text += std::string(" ") + ils;
        }
        text += "\r\n";
    }
    return text;
}

// The object database, the theater strings, the campaign and the point and station files.
void WriteDemoCampaign(const FakeSimInstall& bms, std::int16_t bullX, std::int16_t bullY)
{
    const std::vector<DemoObjective>& objectives = DemoObjectives();
    // One objective class per type (and per runway for airbases), in the order of first use.
    // Classes 0 and 1 are the hangar and the tower that stand on every airbase, 3D objects 1 and 2.
    std::vector<ClassEntrySpec> classes{{0, 0, 1, -1}, {0, 0, 2, -1}};
    // The first number of an entry is the class of the building, so the hangar and the tower have
    // to stay classes 0 and 1.
    const std::vector<FeatureEntrySpec> features{{0, 0.0F, 1500.0F, 0.0F, 90}, {1, 600.0F, -1500.0F, 0.0F, 0}};
    std::vector<ObjectiveClassSpec> classData;
    std::vector<PointHeaderSpec> headers{{}}; // header 0 ends a chain
    std::vector<PointRecordSpec> points;
    std::map<std::pair<int, int>, std::int16_t> classOf;
    std::vector<std::string> strings{"Nowhere"};
    std::vector<CampaignObjectiveSpec> scenario;
    for (std::size_t i = 0; i < objectives.size(); ++i) {
        const DemoObjective& o = objectives[i];
        // The heading is part of the key for airbases only. Harrow and Skerry, both on 90, share
        // one class and one runway, while Tolvik and Marsh get their own.
        const std::pair<int, int> key{o.Type, o.Type == 1 ? o.Heading : 0};
        auto found = classOf.find(key);
        if (found == classOf.end()) {
            // Taken before classData grows, so that the new class entry points at the data pushed
            // below.
            const auto dataIndex = static_cast<std::int32_t>(classData.size());
            ObjectiveClassSpec data;
            data.Name = o.Type == 1 ? "Airbase " + std::to_string(o.Heading) : "Class " + std::to_string(o.Type);
            if (o.Type == 1) {
                data.FeatureCount = static_cast<std::uint8_t>(features.size());
                data.FirstFeature = 0;
                // Has to be read before AddRunway appends, because it is the index of the outline
                // header that starts the runway's chain.
                data.FirstPointHeader = static_cast<std::int16_t>(headers.size());
                AddRunway(headers, points, o.Heading);
            }
            classData.push_back(data);
            classes.push_back({o.Type, 0, 0, dataIndex});
            // The two building classes come first, so the first objective gets class 2.
            found = classOf.emplace(key, static_cast<std::int16_t>(classes.size() - 1)).first;
        }
        CampaignObjectiveSpec record;
        // The class index is stored with 100 added: class 2 becomes 102.
        record.Field1 = static_cast<std::int16_t>(100 + found->second);
        record.Field2 = static_cast<std::int32_t>(1000 + i);
        record.Field5 = o.X;
        record.Field6 = o.Y;
        record.Field11 = o.Team;
        record.Field12 = o.Station;
        // The index the name gets in the next line. "Nowhere" holds index 0, so the first
        // objective's name is 1.
        record.Field20 = static_cast<std::int16_t>(strings.size());
        strings.emplace_back(o.Name);
        scenario.push_back(record);
    }
    // The 3D object header: object 0 without a model, the hangar and the tower with one model each.
    ObjectHeaderSpec header;
    header.LodFileOffsets = {0, 0};
    // The position in this list is the 3D object number that classes 0 and 1 carry, so the empty
    // object 0 must stay in front.
    header.Parents = {{0, 0, {}}, {0, 0, {1}}, {0, 0, {3}}};

    bms.WriteFile(std::string(ObjectFolder) + "Falcon4.ct", ClassTableFile(classes));
    bms.WriteFile(std::string(ObjectFolder) + "Falcon4.ocd", ObjectiveClassFile(classData));
    bms.WriteFile(std::string(ObjectFolder) + "Falcon4.fed", FeatureEntryFile(features));
    bms.WriteFile(std::string(ObjectFolder) + "Falcon4.phd", PointHeaderFile(headers));
    bms.WriteFile(std::string(ObjectFolder) + "Falcon4.pd", PointDataFile(points));
    bms.WriteFile(std::string(Data3dFolder) + "KoreaObj.HDR", ObjectHeaderFile(header));

    const std::string campaign = DemoCampaignFolder();
    const TheaterStringFiles names = MakeTheaterStrings(strings);
    bms.WriteFile(campaign + DemoSimTheater + ".idx", names.Idx);
    bms.WriteFile(campaign + DemoSimTheater + ".wch", names.Wch);

    CampaignHeaderSpec top;
    // DemoTeamNames needs at least as many entries as the header has team slots, or the index runs
    // past its end.
    for (std::size_t k = 0; k < top.TeamNames.size(); ++k) {
        top.TeamNames[k] = DemoTeamNames()[k];
    }
    top.Names = {DemoSimTheater, DemoScenarioName, DemoScenarioName, ""};
    top.BullseyeX = bullX;
    top.BullseyeY = bullY;
    // The campaign file holds only the header, which names the scenario; the objectives go into
    // the scenario's own file below, under the same header.
    CampaignWriter chosen;
    chosen.AddHeader("te_new.cmp", top);
    bms.WriteFile(campaign + DemoCampaignFile, chosen.Build());
    CampaignWriter scenarioFile;
    scenarioFile.AddHeader(std::string(DemoScenarioName) + ".cmp", top);
    scenarioFile.AddObjectives(std::string(DemoScenarioName) + ".obj", scenario);
    bms.WriteFile(campaign + DemoScenarioName + ".tac", scenarioFile.Build());
    bms.WriteFile(campaign + "stations+ils.dat", StationsText());
}

// Two pilots with their presets, and the configuration with the team frequencies.
void WriteDemoPilots(const FakeSimInstall& bms)
{
    for (std::size_t p = 0; p < std::size(DemoPilots); ++p) {
        std::array<std::string, 20> uhf;
        std::array<std::string, 20> vhf;
        for (std::size_t n = 0; n < 20; ++n) {
            // Pilot 0 has 250000 to 297500 and pilot 1 has 251000 to 298500. The offset of 1000 is
            // no multiple of the 2500 step, so the two share no UHF preset and show which pilot
            // was read.
            uhf[n] = std::to_string(250000 + 1000 * static_cast<int>(p) + 2500 * static_cast<int>(n));
            vhf[n] = std::to_string(120000 + 1000 * static_cast<int>(p) + 500 * static_cast<int>(n));
        }
        const std::string ini = PilotIniText(uhf, vhf);
        WritePilot(bms, DemoPilots[p], &ini);
    }
    // The team frequencies equal F1 and F2 of the demo's DefFreq.ini.
    WriteBmsConfig(bms, "// Falcon BMS configuration\r\n"
                        "set g_bEnableVoice 1\r\n"
                        "set g_nF1TeamUiFreq 251000\r\n"
                        "set g_nF2TeamUiFreq 252000\r\n");
}

std::string FormatFeet(double feet)
{
    // Adding 0.0 turns a negative zero into a plain one. MissionText negates altitudes, so a point
    // on the ground would otherwise come here as -0.0.
    return FormatNumberDot(feet + 0.0, "0.0");
}

// A mission briefing as the simulator writes it: a strike from Tolvik on the airbase of Marsh, three
// threats round it and the front line, in feet north and east of the map's south-west corner.
std::string MissionText()
{
    constexpr double FeetPerKm = 3279.98;
    constexpr double FeetPerNm = 6076.11549;
    const auto feet = [](double km) { return FormatFeet(km * FeetPerKm); };
    std::string text = "[MISSION]\r\ntitle=" + std::string(DemoMissionTitle) + "\r\n[STPT]\r\n";
    // The route starts and ends at Tolvik (150, 560). The fourth point lies on Marsh (110, 300)
    // and is the only one of type 10; keep these in step with DemoObjectives.
    const struct {
        double X, Y, AltitudeFt;
        int Type;
    } steerpoints[] = {{150, 560, 0, 1},      {230, 500, 22000, 1}, {220, 380, 18000, 1},
                       {110, 300, 12000, 10}, {250, 420, 25000, 1}, {150, 560, 0, 1}};
    for (std::size_t i = 0; i < std::size(steerpoints); ++i) {
        const auto& p = steerpoints[i];
        // North comes before east, and the altitude is negated: 22000 feet is written as a
        // negative number.
        text += "target_" + std::to_string(i) + "=" + feet(p.Y) + ", " + feet(p.X) + ", " + FormatFeet(-p.AltitudeFt) +
                ", " + std::to_string(p.Type) + "\r\n";
    }
    // Centres are in km but radii in nautical miles, so they take different factors; 15 nm is
    // about 91142 feet.
    const struct {
        double X, Y, RadiusNm;
    } threats[] = {{125, 320, 15}, {200, 250, 10}, {60, 400, 12}};
    for (std::size_t i = 0; i < std::size(threats); ++i) {
        const auto& t = threats[i];
        text += "ppt_" + std::to_string(i) + "=" + feet(t.Y) + ", " + feet(t.X) + ", 0.0, " +
                FormatFeet(t.RadiusNm * FeetPerNm) + "\r\n";
    }
    // Pairs are east, north from west to east, so second is written first here too.
    const std::pair<double, double> front[] = {{20, 500}, {120, 512}, {220, 498}, {300, 506}, {380, 500}};
    for (std::size_t i = 0; i < std::size(front); ++i) {
        text += "lineSTPT_" + std::to_string(i) + "=" + feet(front[i].second) + ", " + feet(front[i].first) +
                ", 0.0, 0\r\n";
    }
    return text;
}

} // namespace

// Fields are name, type, x and y in km, team and, for airbases, station number and runway heading.
// The position in the list decides the number in Field2, the name index and the order of the
// classes, so inserting an entry shifts those of the ones after it.
const std::vector<DemoObjective>& DemoObjectives()
{
    // Blue holds the north of the coast and the islands, Red the south.
    static const std::vector<DemoObjective> objectives{
        {"Harrow", 1, 120, 760, 1, 1, 90},
        {"Tolvik", 1, 150, 560, 1, 2, 360},
        {"Marsh", 1, 110, 300, 2, 3, 30},
        {"Skerry", 1, 700, 774, 1, 4, 90},
        {"Brackwater", 31, 132, 776, 1},
        {"Linhope", 31, 165, 545, 1},
        {"Sedge", 31, 95, 316, 2},
        {"Cape", 31, 190, 650, 1},
        {"North Ridge", 21, 60, 900, 1},
        {"South Ridge", 21, 60, 120, 2},
        {"Gull Island", 21, 820, 424, 1},
        {"Kestra Hall", 9, 80, 650, 1},
        {"Dunmoor Keep", 9, 70, 380, 2},
        {"Ironworks", 11, 40, 700, 1},
        {"Southmill", 11, 150, 150, 2},
        {"North Harbour", 19, 185, 840, 1},
        {"Tern Island", 19, 640, 204, 1},
        {"Kestra", 8, 100, 820, 1},
        {"Dunmoor", 8, 130, 480, 1},
        {"Vale", 8, 60, 250, 2},
        {"Elm", 29, 30, 980, 1},
        {"Ash", 29, 175, 360, 2},
        {"Fen", 29, 40, 60, 2},
        {"Orrin", 6, 120, 520, 1},
        {"Sallow", 6, 160, 420, 2},
        {"Fort North", 3, 90, 600, 1},
        {"Fort South", 3, 130, 200, 2},
        {"Corley", 10, 145, 740, 1},
        {"Wick", 10, 80, 290, 2},
        {"Northgate", 20, 20, 560, 1},
    };
    return objectives;
}

// The index is the team number used by DemoObjectives: 1 is Blue, 2 is Red.
const std::vector<std::string>& DemoTeamNames()
{
    static const std::vector<std::string> teams{"", "Blue", "Red", "", "", "", "", ""};
    return teams;
}

// The first number is what an airbase in DemoObjectives names as its station: 1 Harrow, 2 Tolvik,
// 3 Marsh, 4 Skerry.
const std::vector<DemoStation>& DemoStations()
{
    static const std::vector<DemoStation> stations{
        {1, 22, "X", 40, "292300", "138050", {"10990", "11030", "0", "0"}},
        {2, 35, "X", 40, "275800", "134250", {"10950", "0", "0", "0"}},
        {3, 41, "X", 40, "317650", "126200", {"0", "11150", "0", "0"}},
        {4, 75, "Y", 25, "339750", "122100", {"10870", "11110", "0", "0"}},
    };
    return stations;
}

// Ends with a backslash because callers append file names directly.
std::string DemoCampaignFolder()
{
    return std::string("Data\\Campaign\\") + DemoSimTheater + "\\";
}

Status WriteDemoSimulator(const std::filesystem::path& prefixFolder, const DemoSimMap& map)
{
    try {
        std::error_code ec;
        // Deletes everything under prefixFolder, so that no file of an earlier run mixes with the
        // new installation; nothing else may be kept there.
        std::filesystem::remove_all(prefixFolder, ec);
        FakeWinePrefix prefix(prefixFolder);
        FakeSimInstall bms(prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms);
        bms.WriteTheaterList({"# Theaters of the demo", "Islands/islands.tdf"});
        bms.WriteTheaterDefinition("Islands/islands.tdf",
                                   {std::string("name ") + DemoSimTheater, "desc Islands of the demo",
                                    "terraindir Terrdata\\Islands", "campaigndir Campaign\\Islands",
                                    "objectdir Terrdata\\Islands\\Objects", "3ddatadir Terrdata\\Islands\\3dData"});
        TheaterTerrainSpec terrain;
        terrain.TerrainDir = "Terrdata\\Islands";
        terrain.CampaignDir = "Campaign\\Islands";
        terrain.Size = DemoSimTheaterPosts;
        terrain.Lon0 = map.Lon0;
        terrain.Lat0 = map.Lat0;
        terrain.BullX = map.BullX;
        terrain.BullY = map.BullY;
        // Posts are counted from the south-west corner, one per km. A post at sea keeps the
        // default TerrainPostValue. The map is captured by reference, which holds because the
        // terrain is written before this function returns.
        terrain.Post = [&map](int x, int y) {
            TerrainPostValue post;
            if (map.IsLand(x, y)) {
                post.TextureCode = 16;
                post.Elevation = static_cast<std::int16_t>(LandElevation(x, y));
            }
            return post;
        };
        // Works together with the 500-foot steps of LandElevation, which make many blocks equal.
        terrain.Blocks = EqualBlocks::Shared;
        bms.WriteTheaterTerrain(terrain);
        WriteDemoCampaign(bms, terrain.BullX, terrain.BullY);
        WriteDemoPilots(bms);
        bms.WriteFile(DemoMissionFile, MissionText());
        WineRegistryText system;
        // Fills the system registry text with the installation and its theater, so it has to come
        // before that text is written.
        bms.Register(system, DemoSimTheater);
        prefix.WriteSystemReg(system);
        prefix.WriteUserReg(WineRegistryText(true, "\\User\\S-1-5-21-0-0-0-1000"));
    } catch (const std::exception& error) {
        return Status::Fail(std::string("cannot write the demo's Wine prefix: ") + error.what());
    }
    return Status();
}
