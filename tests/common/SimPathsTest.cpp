// The simulator's Windows paths on this machine: drives through the Wine prefix's "dosdevices", the rest
// in any letter case; and the installation found through a prefix's registry file and drives.
#include "common/SimPaths.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/FileUtil.h"
#include "common/SimInstall.h"
#include "platform/sys/WineRegistry.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/WinePrefix.h"

namespace {

namespace fs = std::filesystem;

// Each row goes through both lookups: ToFsPath, which resolves files and folders alike, and
// FindFile, which must give a path only where the row names a file. Rows that expect nothing must
// come back as an empty path.
TEST(SimPathsTest, DrivesGoThroughTheLinksOfThePrefix)
{
    TempHome home;
    FakeWinePrefix prefix(home.WinePrefix());
    const fs::path list = home.WriteFile("wine/drive_c/Falcon BMS 4.32/Data/Terrdata/theater.lst", "x");
    const fs::path other = home.WriteFile("elsewhere/Stuff/file.txt", "x");
    prefix.LinkDrive('d', home.Path() / "elsewhere");
    // The target "gone" is never created, so the e: link exists but can't be followed.
    prefix.LinkDrive('e', home.Path() / "gone");
    // Made by hand with an upper-case name: the "g:" row passes only if the drive letter matches
    // the link's name in any letter case.
    fs::create_directory_symlink(home.Path() / "elsewhere", prefix.Folder() / "dosdevices" / "G:");
    const std::string native = FromFsPath(home.Path());

    const SimPaths paths(prefix.Folder());
    struct Case {
        std::string SimPath;
        fs::path Expected; // empty when not found
        // Kept apart from Expected because a folder resolves without being a file: "C:\Falcon BMS
        // 4.32\" has an expected path and is still false here.
        bool IsFile;
    };
    // The row with ".." would end at a folder that exists, so its empty result comes from the
    // refusal to go up and not from a missing name.
    const Case cases[] = {
        {"C:\\Falcon BMS 4.32\\Data\\Terrdata\\theater.lst", list, true},
        {"c:\\falcon bms 4.32\\DATA\\terrdata\\THEATER.LST", list, true},
        {"C:/Falcon BMS 4.32/Data/Terrdata/theater.lst", list, true},
        {"C:\\Falcon BMS 4.32\\\\Data\\Terrdata\\theater.lst", list, true},
        {"C:\\Falcon BMS 4.32\\", prefix.DriveC() / "Falcon BMS 4.32", false},
        {"D:\\stuff\\FILE.TXT", home.Path() / "elsewhere" / "Stuff" / "file.txt", true},
        {"g:\\Stuff\\file.txt", home.Path() / "elsewhere" / "Stuff" / "file.txt", true},
        {native + "/wine/DRIVE_C/falcon bms 4.32/data/terrdata/theater.lst", list, true},
        {"E:\\x", {}, false},                                          // a link that leads nowhere
        {"F:\\Stuff\\file.txt", {}, false},                            // a drive the prefix lacks
        {"C:\\Falcon BMS 4.32\\..\\Falcon BMS 4.32\\Data", {}, false}, // no way up
        {"C:\\Falcon BMS 4.32\\Data\\nothing.lst", {}, false},
        {"Falcon BMS 4.32\\Data", {}, false}, // relative
        {"\\Falcon BMS 4.32\\Data", {}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SimPath);
        const fs::path found = paths.ToFsPath(c.SimPath);
        if (c.Expected.empty()) {
            EXPECT_TRUE(found.empty()) << found;
        } else {
            // Compares what the two paths lead to, not their text, since a result may run through
            // a drive link while the expected path names the target directly.
            EXPECT_TRUE(fs::equivalent(found, c.Expected)) << found;
        }
        EXPECT_EQ(!paths.FindFile(c.SimPath).empty(), c.IsFile);
    }
    // The table only asks whether FindFile finds something; this checks that it is the right file.
    EXPECT_TRUE(fs::equivalent(paths.FindFile("D:\\Stuff\\file.txt"), other));

    // Without a prefix no drive is known; this machine's own paths still are.
    const SimPaths none;
    EXPECT_TRUE(none.ToFsPath("C:\\Falcon BMS 4.32\\Data\\Terrdata\\theater.lst").empty());
    // "THEATER.lst" is stored as "theater.lst", so ignoring letter case doesn't depend on having a
    // prefix.
    EXPECT_TRUE(
        fs::equivalent(none.FindFile(native + "/wine/drive_c/Falcon BMS 4.32/Data/Terrdata/THEATER.lst"), list));
}

// Drive C falls back to "drive_c" only while there is no "c:" entry at all. An entry that exists
// decides, even when its target is missing.
TEST(SimPathsTest, DriveCWithoutItsLinkIsThePrefixsDriveFolder)
{
    // A prefix copied without its links: "dosdevices" empty, or missing, or with another drive only. A link
    // "c:" that leads nowhere is what the prefix says and finds nothing.
    struct Case {
        const char* What;
        // Reshapes the links of the row's own prefix; the second argument is the temporary home
        // that holds the link targets.
        std::function<void(const FakeWinePrefix&, const fs::path&)> Links;
        bool Found;
    };
    const Case cases[] = {
        {"no c: link", [](const FakeWinePrefix& p, const fs::path&) { fs::remove(p.Folder() / "dosdevices" / "c:"); },
         true},
        {"no dosdevices", [](const FakeWinePrefix& p, const fs::path&) { fs::remove_all(p.Folder() / "dosdevices"); },
         true},
        {"another drive only",
         [](const FakeWinePrefix& p, const fs::path& home) {
             // The d: link added next keeps "dosdevices" from being empty, so the fallback has to
             // depend on the missing c: entry alone.
             fs::remove(p.Folder() / "dosdevices" / "c:");
             p.LinkDrive('d', home / "elsewhere");
         },
         true},
        {"a c: link to nowhere", [](const FakeWinePrefix& p, const fs::path& home) { p.LinkDrive('c', home / "gone"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each row needs a new home, because Links deletes or redirects links that the next row
        // expects to find.
        TempHome home;
        FakeWinePrefix prefix(home.WinePrefix());
        const fs::path list = home.WriteFile("wine/drive_c/Falcon BMS 4.32/Data/Terrdata/theater.lst", "x");
        // No row links e: to this folder, so "E:\file.txt" must find nothing below although the
        // file exists.
        home.WriteFile("elsewhere/file.txt", "x");
        c.Links(prefix, home.Path());
        const SimPaths paths(prefix.Folder());
        const fs::path found = paths.FindFile("c:\\FALCON BMS 4.32\\Data\\Terrdata\\theater.lst");
        if (c.Found) {
            // The empty check comes first because fs::equivalent throws for a path that doesn't
            // exist, which would hide the plain failure message.
            EXPECT_TRUE(!found.empty() && fs::equivalent(found, list)) << found;
        } else {
            EXPECT_TRUE(found.empty()) << found;
        }
        // Other drives still need their links.
        EXPECT_TRUE(paths.FindFile("E:\\file.txt").empty());
    }
}

// Runs detection from end to end: the registry text gives the base folder, SimPaths turns it into
// a real one, and the theater list there leads to the definition and its map.
TEST(SimPathsTest, InstallationIsFoundThroughThePrefix)
{
    TempHome home;
    FakeWinePrefix prefix(home.WinePrefix());
    FakeSimInstall bms(prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms);
    // One comment, one theater that gets its definition below, and one whose definition is never
    // written and must be dropped with a message.
    bms.WriteTheaterList({"# theaters", "Korea/korea.tdf", "Missing/missing.tdf"});
    bms.WriteTheaterDefinition("Korea/korea.tdf", {"NAME Korea KTO", "TERRAINDIR terrdata/KOREA"});
    // The definition says "terrdata/KOREA" and the folder is "Terrdata\Korea", so the map is found
    // only if slashes and letter case don't matter.
    bms.WriteTheaterMap("Terrdata\\Korea", 64);
    WineRegistryText system;
    // The callsign is given with its length of 5 so that the zero inside it survives; detection
    // must stop at that zero and yield "VIP", without the "X".
    system.Key("Software\\Wow6432Node\\Benchmark Sims\\Falcon BMS 4.32")
        .String("baseDir", "c:\\falcon bms 4.32")
        .String("curTheater", "Korea KTO")
        .Hex("PilotCallsign", RegBinary, std::string("VIP\0X", 5));
    prefix.WriteSystemReg(system);

    std::vector<std::string> log;
    WineRegistryStore store(prefix.Folder(), [&log](const std::string& line) { log.push_back(line); });
    SimInstalls installs;
    std::vector<std::string> messages;
    DetectSimInstalls(installs, store, SimPaths(prefix.Folder()),
                      [&messages](const std::string&, const std::string& text) { messages.push_back(text); });

    const SimInstall& found = installs.BmsInstall;
    EXPECT_EQ(found.Kind, SimKindBms);
    // The registry value keeps its letter case and gains a closing backslash.
    EXPECT_EQ(found.BaseDir, "c:\\falcon bms 4.32\\");
    EXPECT_EQ(found.CurTheater, "Korea KTO");
    EXPECT_EQ(found.PilotCallsign, "VIP");
    // Must stop the test on failure, since the lines below read entry 1, the first one in this
    // list.
    ASSERT_EQ(found.Theaters.Count(), 1u);
    EXPECT_EQ(found.Theaters[1].Name, "Korea KTO");
    EXPECT_EQ(found.Theaters[1].TdfFile, "Korea\\korea.tdf");
    // The map written with 64 above is reported as 1024, sixteen times that number.
    EXPECT_EQ(found.Theaters[1].SizeText, "1024");
    EXPECT_EQ(messages, (std::vector<std::string>{"The theaters.lst entry \"Missing/missing.tdf\" doesn't exist on "
                                                  "your system. It will be discarded."}));
    EXPECT_EQ(installs.Falcon4Install.Kind, SimKindNone);
    // Only the missing "user.reg" is worth a line.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.front().find("user.reg"), std::string::npos);
}

} // namespace
