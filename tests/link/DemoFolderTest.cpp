#include "tools/demo/DemoFolder.h"
#include "display/base/PictureLoader.h"
#include "display/base/SettingsFiles.h"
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
}

TEST(DemoFolderTest, TheDemoDataIsWhatTheGeneratorMakes)
{
    TempHome home;
    ASSERT_TRUE(WriteDemoFolder(home.Path()).Ok());
    const std::filesystem::path data = std::filesystem::path(HALVERN_SOURCE_DIR) / "data" / "demo";
    for (const char* file :
         {"Kestrav.ini", "Theaters/Demo.ini", "Dunmarle.ini", "FriendlyNames.ini", "update.txt", "common.ini"}) {
        EXPECT_EQ(ReadAll(data / file), home.ReadFile(file)) << file;
    }
    EXPECT_TRUE(std::filesystem::exists(data / "Theaters" / "demo.png"));
}

} // namespace
