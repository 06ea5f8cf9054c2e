/*
 * Writes the demo folder into a temporary home and reads it back through the loaders that the
 * display and the import wizard use, so that a change on one side that the other does not follow
 * fails here. The plain tests write a folder of their own or read the copy kept under the source
 * directory. The fixture tests share one folder: it is filled once before the first of them,
 * checked again before each, and dropped after the last. Land and sea are told apart by comparing
 * picture pixels with one reference pixel at the middle of the east edge.
 */
#include "tools/demo/DemoFolder.h"
#include "common/IniDocument.h"
#include "common/SimInstall.h"
#include "display/areas/MissionImport.h"
#include "display/base/PictureLoader.h"
#include "display/base/SettingsFiles.h"
#include "display/radio/SimRadioPresets.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/LibraryPath.h"
#include "display/theaters/TheaterEditing.h"
#include "display/theaters/TheaterImport.h"
#include "platform/sys/WineRegistry.h"
#include "simdata/molvy.h"
#include "tests/support/TempHome.h"
#include "tools/demo/DemoProgramFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that
    // cannot be opened gives an empty string, not an error; it then shows up as a difference from
    // a file with content.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DemoFolderTest, TheDisplayAndTheServerReadWhatTheGeneratorWrites)
{
    TempHome home;
    // The second argument is the first of four consecutive ports: 20000 gives 20000 to 20003 in
    // the server's file below, and the display has to be set to the third of them, 20002.
    ASSERT_TRUE(WriteDemoFolder(home.Path(), 20000).Ok());
    SettingsLoad loaded = LoadSettings(home.Path());
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    const SettingsRecord& s = loaded.Values.Settings;
    EXPECT_EQ(s.ConnPort, 20002);
    // The count is asserted before the element is read. These lists count from one, so the only
    // entry is number 1.
    ASSERT_EQ(loaded.Values.Phonebook.Count(), 1u);
    EXPECT_EQ(loaded.Values.Phonebook[1].IP, "127.0.0.1");
    const TheaterRecord* t = s.CurrentTheater();
    ASSERT_NE(t, nullptr);
    // The bullseye number becomes an unsigned index on the next line, where a negative value would
    // turn into a huge one; the fatal check has to come first.
    ASSERT_GE(t->CurrentBull, 1);
    const BullseyeRecord& b = t->Bullseyes[static_cast<std::size_t>(t->CurrentBull)];
    EXPECT_GT(b.X, 0);
    EXPECT_LT(b.X, t->Size);
    EXPECT_GT(b.Y, 0);
    EXPECT_LT(b.Y, t->Size);
    Result<QImage> picture = LoadPicture(home.Path() / "Theaters" / t->Picture);
    ASSERT_TRUE(picture.Ok()) << picture.Error();
    // The settings carry the picture's width as a number of their own, so it has to agree with the
    // image file that was really written.
    EXPECT_EQ(picture->width(), static_cast<int>(t->PicSize));
    const std::string server = home.ReadFile("Dunmarle.ini");
    for (const char* line :
         {"Molvy_PORT=20000", "VALIDATOR_PORT=20001", "Kestrav_PORT=20002", "SIMULATOR_PORT=20003"}) {
        EXPECT_NE(server.find(line), std::string::npos) << line;
    }

    // The simulator of the Wine prefix has one theater that the import wizard offers and can import.
    const std::filesystem::path prefix = home.Path() / DemoWinePrefix;
    std::vector<std::string> log;
    // The callback keeps what the registry reader reports, and the list has to stay empty: the
    // generated registry must be read without a single complaint, not merely yield a result.
    WineRegistryStore registry(prefix, [&log](const std::string& line) { log.push_back(line); });
    SimInstalls installs;
    std::vector<std::string> messages;
    DetectSimInstalls(installs, registry, SimPaths(prefix),
                      [&messages](const std::string&, const std::string& text) { messages.push_back(text); });
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(installs.BmsInstall.Kind, SimKindBms);
    ASSERT_EQ(installs.BmsInstall.Theaters.Count(), 1u);
    EXPECT_EQ(installs.BmsInstall.Theaters[1].Name, DemoSimTheater);
    // The last argument is the theater's number, counted from one like the list checked above.
    const TheaterImportSource source = PrepareImportSource(installs.BmsInstall, SimPaths(prefix), 1);
    EXPECT_EQ(source.TheaterSize, DemoSimTheaterPosts) << source.SizeError;
    // An empty path means that the file was not found. Pointers in the list avoid copying the four
    // strings.
    for (const std::string* file : {&source.L2Path, &source.O2Path, &source.TexturePath, &source.CampaignPath}) {
        EXPECT_FALSE(FindSourceFile(source, *file).empty()) << *file;
    }
}

TEST(DemoFolderTest, TheDemoDataIsWhatTheGeneratorMakes)
{
    TempHome home;
    // No port is given, so the generator's default applies. The copy in the repository has to be
    // made with that default too, or the files that name ports would differ.
    ASSERT_TRUE(WriteDemoFolder(home.Path()).Ok());
    const std::filesystem::path data = std::filesystem::path(HALVERN_SOURCE_DIR) / "data" / "demo";
    for (const char* file :
         {"Kestrav.ini", "Theaters/Demo.ini", "Dunmarle.ini", "FriendlyNames.ini", "update.txt", "common.ini",
          "gradient.act", "DefFreq.ini", "Theaters/Demo_Frequencies.dat", "Theaters/Demo_Areas.dat", DemoTapeFile}) {
        EXPECT_EQ(ReadAll(data / file), home.ReadFile(file)) << file;
    }
    // Only the presence of the picture is checked, not its bytes.
    EXPECT_TRUE(std::filesystem::exists(data / "Theaters" / "demo.png"));
    // The Wine prefix, file for file; the repository keeps no drive link.
    const std::filesystem::path prefix = home.Path() / DemoWinePrefix;
    std::size_t files = 0;
    // The walk runs over the freshly written prefix, so each file found there needs an equal twin
    // in the repository. Links to directories are not followed by this iterator unless asked,
    // which keeps the walk out of the drives that the prefix links to.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
        // A link to a regular file also answers true to the first question, so links are ruled out
        // separately.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            // Relative to the home, not to the prefix, so that the prefix's own folder name stays
            // in the path and it can be appended to the data folder directly.
            const std::filesystem::path relative = std::filesystem::relative(entry.path(), home.Path());
            EXPECT_EQ(ReadAll(data / relative), ReadAll(entry.path())) << relative;
            ++files;
        }
    }
    // Without a lower bound an empty prefix would pass, as the loop would have compared nothing.
    EXPECT_GE(files, 24u);
    EXPECT_FALSE(std::filesystem::exists(data / DemoWinePrefix / "dosdevices"));
}

TEST(DemoFolderTest, TheRepositorysPrefixIsFoundWithoutItsDriveLinks)
{
    // The prefix as the repository keeps it, named directly: drive C is its "drive_c".
    const std::filesystem::path prefix = std::filesystem::path(HALVERN_SOURCE_DIR) / "data" / "demo" / DemoWinePrefix;
    WineRegistryStore registry(prefix, [](const std::string&) {});
    SimInstalls installs;
    const SimPaths paths(prefix);
    DetectSimInstalls(installs, registry, paths, [](const std::string&, const std::string&) {});
    ASSERT_EQ(installs.BmsInstall.Kind, SimKindBms);
    ASSERT_EQ(installs.BmsInstall.Theaters.Count(), 1u);
    const SimImportFolders folders = MakeSimImportFolders(installs.BmsInstall, paths, 1);
    // The folder strings are joined to the file names as they are, so they have to end with a
    // separator. FindFile turns the simulator's path into a real one and gives an empty path when
    // there is no such file.
    EXPECT_FALSE(paths.FindFile(folders.SimCampaignDir + DemoCampaignFile).empty());
    EXPECT_FALSE(paths.FindFile(folders.SimCampaignDir + "stations+ils.dat").empty());
    EXPECT_FALSE(paths.FindFile(folders.SimObjectDir + "falcon4.ct").empty());

    // Both pilots and the configuration for the exchange of presets.
    const BmsRadioFiles radio = FindBmsRadioFiles(installs.BmsInstall, paths);
    const OneBasedList<std::string> pilots = ListPilotCallsigns(radio.PilotFolder);
    // Exactly two pilots, in this order; the fatal check protects the two reads that follow.
    ASSERT_EQ(pilots.Count(), 2u);
    EXPECT_EQ(pilots[1], "Eagle");
    EXPECT_EQ(pilots[2], "Viper");
    const Result<std::string> team1 = ReadCfgTeamUiFreq(radio.ConfigFile, true);
    ASSERT_TRUE(team1.Ok());
    EXPECT_EQ(*team1, "251000");
    RadioData data;
    // One RadioData is filled from two files, the pilot's own and the shared configuration, so
    // both have to be readable for the call to succeed.
    ASSERT_TRUE(LoadPilotRadioPresets(data, PilotIniPath(radio.PilotFolder, "Viper"), radio.ConfigFile).Ok());
    EXPECT_EQ(data.CustomUhf[1], "250000");
    EXPECT_EQ(data.CustomF2Freq, "252000");
}

TEST(DemoFolderTest, ObjectivesLieOnTheLandOfTheDemoMap)
{
    TempHome home;
    ASSERT_TRUE(WriteDemoFolder(home.Path()).Ok());
    Result<QImage> picture = LoadPicture(home.Path() / "Theaters" / "demo.png");
    ASSERT_TRUE(picture.Ok()) << picture.Error();
    const double pxPerKm = picture->width() / DemoTheaterKm;
    // The pixel at the right edge, half way down, serves as the colour of the sea. This needs a
    // map whose east edge is sea at that height and whose sea has one flat colour; a shaded sea
    // would count as land.
    const QRgb sea = picture->pixel(picture->width() - 1, picture->height() / 2);
    const std::vector<DemoObjective>& objectives = DemoObjectives();
    EXPECT_GE(objectives.size(), 24u);
    int airbases = 0;
    for (const DemoObjective& o : objectives) {
        SCOPED_TRACE(o.Name);
        airbases += o.Type == 1 ? 1 : 0;
        // The objective's square kilometre and, round an airbase, its runway's 2.4 km.
        const int reach = o.Type == 1 ? 2 : 0;
        for (int dx = -reach; dx <= reach + 1; ++dx) {
            for (int dy = -reach; dy <= reach + 1; ++dy) {
                const int x = static_cast<int>((o.X + dx) * pxPerKm);
                // Rows of the picture count downwards while Y counts northwards, so Y is taken
                // from the map's height: a point one kilometre further north lies pxPerKm rows
                // higher.
                const int y = static_cast<int>((DemoTheaterKm - o.Y - dy) * pxPerKm);
                // Fatal, because reading a pixel outside the image gives no meaningful colour for
                // the comparison below.
                ASSERT_TRUE(picture->rect().contains(x, y));
                EXPECT_NE(picture->pixel(x, y), sea) << "at " << o.X + dx << ", " << o.Y + dy << " km";
            }
        }
    }
    EXPECT_GE(airbases, 3);
    // Every airbase has its station line; there are objectives of both teams.
    for (const DemoObjective& o : objectives) {
        if (o.Type == 1) {
            EXPECT_TRUE(std::any_of(DemoStations().begin(), DemoStations().end(), [&o](const DemoStation& s) {
                return s.Station == o.Station;
            })) << o.Name;
        }
    }
    EXPECT_TRUE(std::any_of(objectives.begin(), objectives.end(), [](const DemoObjective& o) { return o.Team == 2; }));
}

// The demo folder (written once for these tests: its terrain takes a while), its display settings and
// theater, and its simulator's first theater as the import wizard finds it.
struct DemoFolderFixture : ::testing::Test {
    // What the fixture's tests share. Home is the first member and so is destroyed last, after
    // everything that was read from it.
    struct Folder {
        TempHome Home;
        bool Written = false;
        DisplaySettings Settings;
        TheaterImportSource Source;
        QImage Picture;
    };
    // A pointer, so that the folder is made when the suite starts and not when the program does,
    // and can be removed as soon as the suite ends.
    static inline std::unique_ptr<Folder> folder;

    // Runs once, before the first test object exists. It fails no test itself: a step that goes
    // wrong leaves Written false, the picture null or the source without a folder, and SetUp turns
    // each of these into a failure.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<Folder>();
        const std::filesystem::path& home = folder->Home.Path();
        const bool written = WriteDemoFolder(home).Ok();
        const SettingsLoad loaded = LoadSettings(home);
        folder->Written = written && loaded.What == SettingsLoad::Outcome::Loaded;
        folder->Settings = loaded.Values;
        const std::filesystem::path prefix = home / DemoWinePrefix;
        WineRegistryStore registry(prefix, [](const std::string&) {});
        SimInstalls installs;
        DetectSimInstalls(installs, registry, SimPaths(prefix), [](const std::string&, const std::string&) {});
        folder->Source = PrepareImportSource(installs.BmsInstall, SimPaths(prefix), 1);
        if (const TheaterRecord* t = folder->Settings.Settings.CurrentTheater()) {
            if (Result<QImage> picture = LoadPicture(home / "Theaters" / t->Picture); picture.Ok()) {
                folder->Picture = *picture;
            }
        }
    }
    static void TearDownTestSuite() { folder.reset(); }

    // GoogleTest makes a new fixture object for each test, after SetUpTestSuite, so the folder
    // exists when these references are bound. They are const because a change by one test would
    // reach the next.
    const DisplaySettings& settings = folder->Settings;
    const TheaterImportSource& source = folder->Source;
    const QImage& picture = folder->Picture;
    const TheaterRecord* theater = nullptr;

    // A fatal failure here makes GoogleTest skip the test's body, so the bodies may use the
    // theater, the picture and the source without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(folder->Written);
        theater = settings.Settings.CurrentTheater();
        ASSERT_NE(theater, nullptr);
        ASSERT_FALSE(picture.isNull());
        ASSERT_FALSE(source.BaseDir.empty());
    }
    const BullseyeRecord& Bullseye() const
    {
        return theater->Bullseyes[static_cast<std::size_t>(theater->CurrentBull)];
    }
    // Whether the map picture shows land at (x, y) km, y north.
    bool MapLand(double x, double y) const
    {
        // The scale comes from the width and serves for the rows too, which takes the picture to
        // be square. The point has to lie inside the map: y = 0 would give the row just below the
        // last one.
        const double pxPerKm = picture.width() / theater->Size;
        const QRgb sea = picture.pixel(picture.width() - 1, picture.height() / 2);
        return picture.pixel(static_cast<int>(x * pxPerKm), static_cast<int>((theater->Size - y) * pxPerKm)) != sea;
    }
};

// What the simulator's tools bring from the demo's installation lands where the demo map has it: "Get
// Bullseye from tac/cam/trn" on either campaign file gives the map's bullseye, and the theater import reads a
// terrain of the map's size and origin with land where the map has land.
TEST_F(DemoFolderFixture, TheSimulatorsTheaterAndCampaignAreTheDemoMap)
{
    for (const std::filesystem::path& found :
         {FindSourceFile(source, source.CampaignPath),
          FindSourceFile(source, DemoCampaignFolder() + DemoScenarioName + ".tac")}) {
        SCOPED_TRACE(found);
        ASSERT_FALSE(found.empty());
        const Result<BullseyeRecord> bullseye = BullseyeFromCampaign(found);
        ASSERT_TRUE(bullseye.Ok()) << bullseye.Error();
        // Compared exactly, without a tolerance: the campaign file has to give back the very
        // numbers of the settings.
        EXPECT_EQ(bullseye->X, Bullseye().X);
        EXPECT_EQ(bullseye->Y, Bullseye().Y);
    }

    // The terrain has as many posts per side as the map has kilometres, so one post stands for one
    // square kilometre. The comparison of land below relies on it.
    ASSERT_EQ(source.TheaterSize, static_cast<std::int32_t>(theater->Size)) << source.SizeError;
    const Result<MapFileOrigin> origin = ReadMapFileOrigin(FindSourceFile(source, source.MapHeaderPath));
    ASSERT_TRUE(origin.Ok()) << origin.Error();
    EXPECT_FLOAT_EQ(origin->Lat, static_cast<float>(theater->Lat0));
    EXPECT_FLOAT_EQ(origin->Lon, static_cast<float>(theater->Lon0));

    const std::int32_t n = source.TheaterSize;
    // The reader gets a bare pointer, so the buffer must already hold n times n posts. Both
    // factors are widened before they are multiplied.
    std::vector<TerrainPost> posts(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    // Here a result other than zero means success.
    ASSERT_NE(ReadLFileC(LibraryPath(FindSourceFile(source, source.L2Path)).c_str(),
                         LibraryPath(FindSourceFile(source, source.O2Path)).c_str(), n, posts.data(), nullptr),
              0);
    // Posts lie row by row from the south, so post (x, y) is at n * y + x. Texture codes from 16
    // up count as land.
    const auto terrainLand = [&](int x, int y) {
        return posts[static_cast<std::size_t>(n) * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)]
                   .TextureCode >= 16;
    };
    int differ = 0;
    std::set<std::int16_t> landHeights;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The post is compared with the middle of its square, so post (0, 0) is held against
            // the map at (0.5, 0.5) km and rounding at the borders between squares plays no part.
            // Differences are summed, which gives one failure instead of one for each post.
            differ += terrainLand(x, y) != MapLand(x + 0.5, y + 0.5) ? 1 : 0;
            if (terrainLand(x, y)) {
                landHeights.insert(posts[static_cast<std::size_t>(n * y + x)].Elevation);
            }
        }
    }
    EXPECT_EQ(differ, 0);
    // Hills, not a flat land: the import's elevation colours have bands to show.
    EXPECT_GE(landHeights.size(), 4u);
    // The set is sorted, so its first element is the lowest land; all land has to lie above zero.
    EXPECT_GT(*landHeights.begin(), 0);
    for (const DemoObjective& o : DemoObjectives()) {
        EXPECT_TRUE(terrainLand(o.X, o.Y)) << o.Name;
    }
}

// The mission file of the demo's simulator imports (Import Areas from Falcon INI files) as a strike on the map:
// its steerpoints, threats and front line all lie on the demo map, the target on land.
TEST_F(DemoFolderFixture, TheMissionFileBringsAreasOntoTheMap)
{
    const std::filesystem::path file = FindSourceFile(source, DemoMissionFile);
    ASSERT_FALSE(file.empty());
    const Result<IniDocument> ini = IniDocument::Load(file);
    ASSERT_TRUE(ini.Ok()) << ini.Error();
    const MissionAreas mission = ReadMissionAreas(ini.Value());
    ASSERT_EQ(mission.What, MissionAreas::Outcome::Read) << mission.Error;
    EXPECT_EQ(mission.Folder.Name, DemoMissionTitle);
    std::vector<std::string> groups;
    for (const AreaGroup& group : mission.Groups) {
        groups.push_back(group.Name);
    }
    // The whole list is compared, so a missing, additional or reordered group fails as well.
    EXPECT_EQ(groups, (std::vector<std::string>{"STPs", "PPT_0", "PPT_1", "PPT_2", "STP Lines"}));
    const auto onMap = [this](double x, double y) { return x > 0 && x < theater->Size && y > 0 && y < theater->Size; };
    int targets = 0;
    for (const AreaGroup& group : mission.Groups) {
        for (const AreaRecord& area : group.Areas) {
            SCOPED_TRACE(area.Name);
            // A flight plan keeps its position in its points, at least two of them; the other
            // kinds have a single position of their own.
            if (area.Kind == AreaKindFlightPlan) {
                ASSERT_GE(area.FlightPlanPoints.Count(), 2u);
                for (const FlightPlanPoint& p : area.FlightPlanPoints) {
                    EXPECT_TRUE(onMap(p.X, p.Y)) << p.X << ", " << p.Y;
                    if (p.PointType == PointTypeTarget) {
                        ++targets;
                        EXPECT_TRUE(MapLand(p.X, p.Y));
                        EXPECT_GT(p.Alt, 0);
                    }
                }
            } else {
                EXPECT_TRUE(onMap(area.X, area.Y)) << area.X << ", " << area.Y;
            }
        }
    }
    // Counted over all groups and flight plans together: exactly one target point in the whole
    // mission.
    EXPECT_EQ(targets, 1);
}

// The tool windows that the demo does not show at start open whole from the tool bar, not rolled up to
// their title strip.
TEST_F(DemoFolderFixture, ToolWindowsOpenUnrolled)
{
    const SettingsRecord& s = settings.Settings;
    for (const ToolWindowState* state : {&s.ClientsFormState, &s.BullFormState, &s.FreqFormState, &s.ViewFormState,
                                         &s.AreasFormState, &s.RecFormState, &s.CursorFormState, &s.MiniMapFormState}) {
        EXPECT_FALSE(state->Minimized);
    }
    // Hidden is checked for these two windows only; the others may start hidden as long as they
    // are not rolled up.
    EXPECT_FALSE(s.ClientsFormState.Hidden);
    EXPECT_FALSE(s.BullFormState.Hidden);
}

} // namespace
