#include "tools/demo/DemoFolder.h"
#include "common/SimInstall.h"
#include "display/base/PictureLoader.h"
#include "display/base/SettingsFiles.h"
#include "display/radio/SimRadioPresets.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/TheaterImport.h"
#include "platform/sys/WineRegistry.h"
#include "tests/support/TempHome.h"
#include "tools/demo/DemoProgramFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DemoFolderTest, TheDisplayAndTheServerReadWhatTheGeneratorWrites)
{
    TempHome home;
    ASSERT_TRUE(WriteDemoFolder(home.Path(), 20000).Ok());
    SettingsLoad loaded = LoadSettings(home.Path());
    ASSERT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    const SettingsRecord& s = loaded.Values.Settings;
    EXPECT_EQ(s.ConnPort, 20002);
    ASSERT_EQ(loaded.Values.Phonebook.Count(), 1u);
    EXPECT_EQ(loaded.Values.Phonebook[1].IP, "127.0.0.1");
    const TheaterRecord* t = s.CurrentTheater();
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->CurrentBull, 1);
    const BullseyeRecord& b = t->Bullseyes[static_cast<std::size_t>(t->CurrentBull)];
    EXPECT_GT(b.X, 0);
    EXPECT_LT(b.X, t->Size);
    EXPECT_GT(b.Y, 0);
    EXPECT_LT(b.Y, t->Size);
    Result<QImage> picture = LoadPicture(home.Path() / "Theaters" / t->Picture);
    ASSERT_TRUE(picture.Ok()) << picture.Error();
    EXPECT_EQ(picture->width(), static_cast<int>(t->PicSize));
    const std::string server = home.ReadFile("Dunmarle.ini");
    for (const char* line :
         {"Molvy_PORT=20000", "VALIDATOR_PORT=20001", "Kestrav_PORT=20002", "SIMULATOR_PORT=20003"}) {
        EXPECT_NE(server.find(line), std::string::npos) << line;
    }

    // The simulator of the Wine prefix has one theater that the import wizard offers and can import.
    const std::filesystem::path prefix = home.Path() / DemoWinePrefix;
    std::vector<std::string> log;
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
    const TheaterImportSource source = PrepareImportSource(installs.BmsInstall, SimPaths(prefix), 1);
    EXPECT_EQ(source.TheaterSize, DemoSimTheaterPosts) << source.SizeError;
    for (const std::string* file : {&source.L2Path, &source.O2Path, &source.TexturePath, &source.CampaignPath}) {
        EXPECT_FALSE(FindSourceFile(source, *file).empty()) << *file;
    }
}

TEST(DemoFolderTest, TheDemoDataIsWhatTheGeneratorMakes)
{
    TempHome home;
    ASSERT_TRUE(WriteDemoFolder(home.Path()).Ok());
    const std::filesystem::path data = std::filesystem::path(HALVERN_SOURCE_DIR) / "data" / "demo";
    for (const char* file :
         {"Kestrav.ini", "Theaters/Demo.ini", "Dunmarle.ini", "FriendlyNames.ini", "update.txt", "common.ini",
          "gradient.act", "DefFreq.ini", "Theaters/Demo_Frequencies.dat", "Theaters/Demo_Areas.dat", DemoTapeFile}) {
        EXPECT_EQ(ReadAll(data / file), home.ReadFile(file)) << file;
    }
    EXPECT_TRUE(std::filesystem::exists(data / "Theaters" / "demo.png"));
    // The Wine prefix, file for file; the repository keeps no drive link.
    const std::filesystem::path prefix = home.Path() / DemoWinePrefix;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            const std::filesystem::path relative = std::filesystem::relative(entry.path(), home.Path());
            EXPECT_EQ(ReadAll(data / relative), ReadAll(entry.path())) << relative;
            ++files;
        }
    }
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
    EXPECT_FALSE(paths.FindFile(folders.SimCampaignDir + DemoCampaignFile).empty());
    EXPECT_FALSE(paths.FindFile(folders.SimCampaignDir + "stations+ils.dat").empty());
    EXPECT_FALSE(paths.FindFile(folders.SimObjectDir + "falcon4.ct").empty());

    // Both pilots and the configuration for the exchange of presets.
    const BmsRadioFiles radio = FindBmsRadioFiles(installs.BmsInstall, paths);
    const OneBasedList<std::string> pilots = ListPilotCallsigns(radio.PilotFolder);
    ASSERT_EQ(pilots.Count(), 2u);
    EXPECT_EQ(pilots[1], "Eagle");
    EXPECT_EQ(pilots[2], "Viper");
    const Result<std::string> team1 = ReadCfgTeamUiFreq(radio.ConfigFile, true);
    ASSERT_TRUE(team1.Ok());
    EXPECT_EQ(*team1, "251000");
    RadioData data;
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
                const int y = static_cast<int>((DemoTheaterKm - o.Y - dy) * pxPerKm);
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

} // namespace
