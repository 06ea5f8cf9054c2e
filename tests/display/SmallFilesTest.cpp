/*
 * Checks two loaders of small text files in a temporary program folder. Each runs first without
 * its file, which must succeed and give an empty result, and then on a sample written by the test.
 */
#include "display/link/FriendlyNames.h"
#include "display/radio/DefaultFrequencies.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

TEST(FriendlyNames, OneEntryPerLine)
{
    TempHome home;
    auto loaded = LoadFriendlyNames(home.Path());
    ASSERT_TRUE(loaded.Ok());
    EXPECT_TRUE(loaded->Empty()); // a missing file is no error

    // CR LF and a bare LF both end an entry, blanks around a name stay, and an empty line is an
    // entry of its own, so four come out.
    home.WriteFile("FriendlyNames.ini", "VIPER1\r\n EAGLE 2 \n\r\nLAST");
    loaded = LoadFriendlyNames(home.Path());
    ASSERT_TRUE(loaded.Ok());
    ASSERT_EQ(loaded->Count(), 4u);
    EXPECT_EQ((*loaded)[1], "VIPER1");
    EXPECT_EQ((*loaded)[2], " EAGLE 2 ");
    EXPECT_EQ((*loaded)[3], "");
    EXPECT_EQ((*loaded)[4], "LAST");

    // A folder under the file's name is an error, unlike a missing file.
    std::filesystem::remove(home.Path() / "FriendlyNames.ini");
    std::filesystem::create_directory(home.Path() / "FriendlyNames.ini");
    EXPECT_FALSE(LoadFriendlyNames(home.Path()).Ok());
}

TEST(DefaultFrequencies, TablesFromTheFile)
{
    TempHome home;
    auto loaded = LoadDefaultFrequencies(home.Path());
    ASSERT_TRUE(loaded.Ok());
    EXPECT_EQ(loaded.Value(), DefaultFrequencies{});

    home.WriteFile("DefFreq.ini", "[UHF]\r\nU_1=243000\r\nU_20=399975\r\n[VHF]\r\nV_2=121500\r\n[NAMES]\r\n"
                                  "N_1=Guard\r\nN_21=ignored\r\n[UI]\r\nF1=251000\r\nF2=\r\n");
    loaded = LoadDefaultFrequencies(home.Path());
    ASSERT_TRUE(loaded.Ok());
    const DefaultFrequencies& f = loaded.Value();
    EXPECT_EQ(f.DefaultUhf[1], "243000");
    EXPECT_EQ(f.DefaultUhf[20], "399975");
    EXPECT_EQ(f.DefaultUhf[2], "");
    EXPECT_EQ(f.DefaultVhf[2], "121500");
    EXPECT_EQ(f.ChannelNames[1], "Guard");
    EXPECT_EQ(f.DefaultF1Freq, "251000");
    EXPECT_EQ(f.DefaultF2Freq, "");
    // The number in a key is the index, so nothing fills slot 0.
    EXPECT_EQ(f.DefaultUhf[0], "");
}
