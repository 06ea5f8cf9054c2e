#include "tools/demo/DemoFolder.h"
#include "common/SimInstall.h"
#include "display/base/PictureLoader.h"
#include "display/base/SettingsFiles.h"
#include "display/theaters/TheaterImport.h"
#include "platform/sys/WineRegistry.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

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
    for (const char* file : {"Kestrav.ini", "Theaters/Demo.ini", "Dunmarle.ini", "FriendlyNames.ini", "update.txt",
                             "common.ini", "gradient.act"}) {
        EXPECT_EQ(ReadAll(data / file), home.ReadFile(file)) << file;
    }
    EXPECT_TRUE(std::filesystem::exists(data / "Theaters" / "demo.png"));
    // The Wine prefix, file for file; its drive link is made by scripts/demo, as the generator makes it.
    const std::filesystem::path prefix = home.Path() / DemoWinePrefix;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            const std::filesystem::path relative = std::filesystem::relative(entry.path(), home.Path());
            EXPECT_EQ(ReadAll(data / relative), ReadAll(entry.path())) << relative;
            ++files;
        }
    }
    EXPECT_GE(files, 9u);
    const std::filesystem::path link = home.Path() / DemoWinePrefix / "dosdevices" / "c:";
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), std::filesystem::path("../drive_c"));
}

} // namespace
