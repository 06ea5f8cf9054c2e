/*
 * Checks how a theater's files are named and found on disk, and how its view presets, elevation
 * grid and map picture are read. The tests build most inputs byte by byte, in memory or in a
 * temporary folder, so that sizes, headers and cut-off points are exact. Bad input ends
 * differently for each reader: presets fall back to the theater's centre, the elevation grid has
 * no data to show, and the picture loader returns an error with a message.
 */
#include "common/ByteWriter.h"
#include "common/FileUtil.h"
#include "display/base/ElevationGrid.h"
#include "display/base/PictureLoader.h"
#include "display/base/TheaterFiles.h"
#include "display/base/ViewPresets.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

TEST(TheaterFiles, PathsStayInsideTheTheatersFolder)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"Korea", true}, {"Korea KTO (2)", true}, {"", false},    {".", false},
        {"..", false},   {"../Korea", false},     {"a/b", false}, {"a\\b", false},
    };
    // Nothing is created under this path: an accepted name must give its path whether or not the
    // file exists.
    const std::filesystem::path app = "/prog";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheaterRecord t;
        t.Name = c.name;
        t.IniFile = std::string(c.name) + ".ini";
        t.Picture = c.name;
        TheaterFiles files(app, t);
        // This one is an assertion that ends the test, because the paths are dereferenced below
        // and an empty optional must not be.
        ASSERT_EQ(files.ElevationPath().has_value(), c.accepted);
        EXPECT_EQ(files.PicturePath().has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*files.ElevationPath(), app / "Theaters" / (std::string(c.name) + "_Elevation.dat"));
            EXPECT_EQ(*files.ViewShortPath(), app / "Theaters" / (std::string(c.name) + "_ViewShort.dat"));
            EXPECT_EQ(*files.AreasPath(), app / "Theaters" / (std::string(c.name) + "_Areas.dat"));
            EXPECT_EQ(*files.FrequenciesPath(), app / "Theaters" / (std::string(c.name) + "_Frequencies.dat"));
            EXPECT_EQ(*files.IniPath(), app / "Theaters" / (std::string(c.name) + ".ini"));
        }
    }
    TheaterRecord accented;
    accented.Name = "K\xf6ln"; // cp1252 o-umlaut becomes UTF-8 in the path
    EXPECT_EQ(TheaterFiles(app, accented).ElevationPath()->filename().string(), "K\xc3\xb6ln_Elevation.dat");
}

// Files under more than one name in letter case by Windows-1252 rules (an accented capital too): the one
// used is the one InFolder gives (as written, else the first in name order), each file once however often
// it is named, and the user hears of each once.
TEST(TheaterFiles, NamesForOneFileInAnyCaseAreFoundAndToldOnce)
{
    TempHome home;
    const std::filesystem::path folder = home.Path() / "Theaters";
    // The test needs a file system that tells letter case apart. The areas and frequencies files
    // exist under two names each, the ini and elevation files under one. The ViewShort pair is
    // spelled with a plain "o", which is another letter than the o-umlaut, not another case of it.
    for (const char* name : {"K\xc3\xb6ln_Areas.dat", "K\xc3\x96LN_AREAS.DAT", "k\xc3\x96ln_frequencies.dat",
                             "K\xc3\x96LN_Frequencies.dat", "K\xc3\xb6ln.ini", "K\xc3\xb6ln_Elevation.dat",
                             "Koln_ViewShort.dat", "KOLN_ViewShort.dat"}) {
        home.WriteFile(std::string("Theaters/") + name, name);
    }
    TheaterRecord theater;
    theater.Name = "K\xf6ln";
    theater.IniFile = "K\xf6ln.ini";
    theater.Picture = "k\xf6ln.png";
    std::vector<std::string> names = TheaterFiles(home.Path(), theater).Names();
    names.push_back("K\xf6ln_Areas.dat"); // named again (two theaters may share a file)

    const std::vector<NameClash> clashes = TheaterFiles::NameClashes(home.Path(), names);
    // Only the areas and frequencies names clash. The areas name is pushed a second time above and
    // must still give one entry.
    ASSERT_EQ(clashes.size(), 2u);
    EXPECT_EQ(clashes[0].Name, "K\xf6ln_Areas.dat");
    // This file exists exactly as the theater names it, so it wins over the one in capitals.
    EXPECT_EQ(clashes[0].Used, folder / "K\xc3\xb6ln_Areas.dat");
    EXPECT_EQ(clashes[0].LeftAside, std::vector<std::filesystem::path>{folder / "K\xc3\x96LN_AREAS.DAT"});
    EXPECT_EQ(clashes[1].Name, "K\xf6ln_Frequencies.dat");
    // No file has the name as written here, so name order decides: "K" sorts before "k".
    EXPECT_EQ(clashes[1].Used, folder / "K\xc3\x96LN_Frequencies.dat");
    EXPECT_EQ(clashes[1].LeftAside, std::vector<std::filesystem::path>{folder / "k\xc3\x96ln_frequencies.dat"});
    for (const NameClash& clash : clashes) {
        EXPECT_EQ(TheaterFiles::InFolder(home.Path(), clash.Name), clash.Used);
    }

    NameClashNotices notices;
    const std::string told = notices.Untold(clashes);
    for (const char* name :
         {"K\xf6ln_Areas.dat", "K\xd6LN_AREAS.DAT", "k\xd6ln_frequencies.dat", "K\xd6LN_Frequencies.dat"}) {
        // The text is in Windows-1252 while the names on disk are UTF-8, so the accented letters
        // are looked for as single bytes. The closing quote makes sure that the name ends there.
        EXPECT_NE(told.find(FromFsPath(folder) + "/" + name + "\""), std::string::npos) << name << "\n" << told;
    }
    // The clashes are worked out afresh, so the notices must know them by what they say and not by
    // the objects passed in before.
    EXPECT_EQ(notices.Untold(TheaterFiles::NameClashes(home.Path(), names)), "");
}

TEST(ViewPresets, SaveThenLoadIsBitExact)
{
    TempHome home;
    ViewShortcutArray presets{};
    // Values such as 1/3 have no exact short decimal form, so a detour through rounded text would
    // change their bits. Slot 0 is not used; the views are 1 to 3.
    presets[1] = {7680.123456789, 1.0 / 3.0, 1.0};
    presets[2] = {-15, 1e9, std::pow(2.0, 3.3)};
    presets[3] = {0, 0, 1024};
    const auto file = home.Path() / "Korea_ViewShort.dat";
    ASSERT_TRUE(SaveViewShortcuts(file, presets).Ok());
    const std::string bytes = home.ReadFile("Korea_ViewShort.dat");
    ASSERT_EQ(bytes.size(), ViewShortFileSize);
    // The header is 17 characters padded with 83 blanks to 100 bytes. Three views of three 8-byte
    // doubles follow, 72 bytes, which makes 172 in all.
    EXPECT_EQ(bytes.substr(0, 100), "ViewShort File v3" + std::string(83, ' '));
    // The size only matters for the defaults. Had the load fallen back to them, every view would
    // be at 512 / 2 * 15 = 3840 with zoom 1, and the comparison below would fail.
    const ViewShortcutArray back = LoadViewShortcuts(file, 512);
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(std::memcmp(&back[i], &presets[i], sizeof(ViewShortcut)), 0) << i;
    }
}

TEST(ViewPresets, DamagedFilesGiveDefaults)
{
    const double size = 1024;
    // The default view is the middle of the theater at 15 units per km: 1024 / 2 * 15 = 7680 both
    // ways.
    const ViewShortcut centre{size / 2 * 15, size / 2 * 15, 1.0};
    // Builds a preset file with view i at (100 * i, 200 * i) and zoom 4, except that view 2 takes
    // the zoom given. The result is cut to the first "keep" bytes; a larger value adds nothing.
    auto file = [](const std::string& header, double zoom2, std::size_t keep) {
        ByteWriter w;
        std::string h = header;
        h.resize(100, ' ');
        w.Bytes(h);
        for (int i = 1; i <= 3; ++i) {
            w.F64(100.0 * i);
            w.F64(200.0 * i);
            w.F64(i == 2 ? zoom2 : 4.0);
        }
        std::string bytes = w.Text();
        bytes.resize(std::min(keep, bytes.size()));
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool firstKept; // preset 1 comes from the file
        bool secondKept;
        std::string fault; // what the user is told the file holds that its layout does not allow
    };
    const std::string otherHeader = "it does not start with \"ViewShort File v3\"";
    const std::string noView = "its view 2 is not a place and a zoom";
    // A wrong header or a short file loses all views, since none can be trusted to be in its
    // place. A bad zoom costs only its own view, and surplus bytes cost none, though both are
    // still reported as a fault.
    const Case cases[] = {
        {"valid", file("ViewShort File v3", 8, 172), true, true, ""},
        {"header with a tab", file("ViewShort File v3\t", 8, 172), false, false, otherHeader},
        {"other letter case", file("viewshort file v3", 8, 172), false, false, otherHeader},
        {"older version", file("ViewShort File v2", 8, 172), false, false, otherHeader},
        {"short by one byte", file("ViewShort File v3", 8, 171), false, false, "it holds 171 bytes, not 172"},
        {"header only", file("ViewShort File v3", 8, 100), false, false, "it holds 100 bytes, not 172"},
        {"empty", std::string(), false, false, "it holds 0 bytes, not 172"},
        {"longer", file("ViewShort File v3", 8, 172) + "x", true, true, "it holds 173 bytes, not 172"},
        {"zoom of zero", file("ViewShort File v3", 0, 172), true, false, noView},
        {"negative zoom", file("ViewShort File v3", -2, 172), true, false, noView},
        {"zoom not a number", file("ViewShort File v3", std::numeric_limits<double>::quiet_NaN(), 172), true, false,
         noView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewShortcutArray p = ParseViewShortcuts(c.bytes, size);
        EXPECT_EQ(p[1], (c.firstKept ? ViewShortcut{100, 200, 4} : centre));
        EXPECT_EQ(p[2], (c.secondKept ? ViewShortcut{200, 400, 8} : centre));
        EXPECT_EQ(p[0], ViewShortcut{});
        EXPECT_EQ(ViewShortcutsFault(c.bytes), c.fault);
    }
    EXPECT_EQ(LoadViewShortcuts("/nonexistent/x.dat", size)[3], centre);
}

// A file that is no file (a folder, a pipe) is an error and is not read, so that nothing waits on a pipe
// and nothing is saved over what could not be read; a missing file gives the defaults without a word.
TEST(ViewPresets, ReadingSaysWhatCouldNotBeReadAndWhatIsDamaged)
{
    TempHome home;
    const auto file = home.Path() / "Korea_ViewShort.dat";
    const ViewShortcutArray defaults = DefaultViewShortcuts(64);
    ViewShortcutArray presets = defaults;
    presets[2] = {1, 2, 3};

    ViewShortcutsRead read = ReadViewShortcuts(file, 64);
    EXPECT_EQ(read.Presets, defaults);
    EXPECT_TRUE(read.Error.empty() && read.Fault.empty());

    ASSERT_TRUE(SaveViewShortcuts(file, presets).Ok());
    read = ReadViewShortcuts(file, 64);
    EXPECT_EQ(read.Presets, presets);
    EXPECT_TRUE(read.Error.empty() && read.Fault.empty());

    // The first two views end at byte 148, so 150 bytes hold both whole. They are dropped all the
    // same: a short file gives defaults throughout.
    home.WriteFile("Korea_ViewShort.dat", SerializeViewShortcuts(presets).substr(0, 150));
    read = ReadViewShortcuts(file, 64);
    EXPECT_EQ(read.Presets, defaults);
    EXPECT_EQ(read.Fault, "it holds 150 bytes, not 172");

    std::filesystem::remove(file);
    // Nobody writes to this pipe, so a reader that opened it in the ordinary way would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    read = ReadViewShortcuts(file, 64);
    EXPECT_EQ(read.Presets, defaults);
    EXPECT_EQ(read.Error, "\"" + file.string() + "\" is not a file");
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(ReadViewShortcuts(file, 64).Error, "\"" + file.string() + "\" is not a file");
}

TEST(ElevationGrid, ReadOutFollowsTheGrid)
{
    // A 4 km theater: entry k = 4 * row + column holds k * 10 - 12.
    ByteWriter w;
    for (int k = 0; k < 16; ++k) {
        w.I16(static_cast<std::int16_t>(k * 10 - 12));
    }
    const std::string full = w.Text();
    const ElevationGrid grid = ElevationGrid::FromBytes(full, 4);
    struct Case {
        double x, y;
        const char* text;
    };
    // x picks the column and y the row, both rounded down: (0.5, 1.5) is row 1, column 0, so k = 4
    // and 4 * 10 - 12 = 28. The slightly negative -0.01 must count as outside, although cutting
    // off its decimals would give column 0.
    const Case cases[] = {
        {0.9, 0.9, "-12 ft"}, {1.0, 0.0, "-2 ft"}, {0.5, 1.5, "28 ft"}, {3.99, 3.99, "138 ft"},
        {4.0, 1.0, " "},      {1.0, 4.0, " "},     {-0.01, 1.0, " "},   {1.0, -0.5, " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.ReadOut(c.x, c.y), c.text) << c.x << "," << c.y;
    }
    // A file that ends early has no data beyond its end; a longer one has its surplus ignored.
    const ElevationGrid shortGrid = ElevationGrid::FromBytes(full.substr(0, 11), 4);
    // Eleven bytes hold entries 0 to 4 and half of entry 5. Entry 4 still reads 28 ft, while (1.5,
    // 1.5) needs entry 5 and shows a blank.
    EXPECT_EQ(shortGrid.ReadOut(0.5, 1.5), "28 ft");
    EXPECT_EQ(shortGrid.ReadOut(1.5, 1.5), " ");
    EXPECT_EQ(ElevationGrid::FromBytes(full + full, 4).ReadOut(3.5, 3.5), "138 ft");
    EXPECT_EQ(ElevationGrid().ReadOut(1, 1), " ");
    // With a size of 0 no point is inside, however much data there is.
    EXPECT_EQ(ElevationGrid::FromBytes(full, 0).ReadOut(0, 0), " ");
}

TEST(ElevationGrid, LoadsFromFileOrGivesNoData)
{
    TempHome home;
    ByteWriter w;
    for (int k = 0; k < 9; ++k) {
        w.I16(static_cast<std::int16_t>(k));
    }
    home.WriteFile("Theaters/K_Elevation.dat", w.Text());
    // The point lies in row 2, column 2 of a 3 km theater, so entry 2 * 3 + 2 = 8 is shown.
    EXPECT_EQ(ElevationGrid::Load(home.Path() / "Theaters/K_Elevation.dat", 3).ReadOut(2.5, 2.5), "8 ft");
    EXPECT_FALSE(ElevationGrid::Load(home.Path() / "Theaters/Missing_Elevation.dat", 3).HasData());
}

TEST(PictureLoader, LoadsAPictureAndRefusesBadOnes)
{
    TempHome home;
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Two differently coloured opposite corners show up a picture that is flipped or has red and
    // blue swapped; the unequal sides show up swapped width and height.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(4, 2, qRgb(0, 0, 255));
    const auto png = home.Path() / "map.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string()), "PNG"));
    Result<QImage> loaded = LoadPicture(png);
    ASSERT_TRUE(loaded.Ok()) << loaded.Error();
    EXPECT_EQ(loaded->size(), QSize(5, 3));
    EXPECT_EQ(loaded->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(loaded->pixel(4, 2), qRgb(0, 0, 255));

    // A bitmap header claiming 20000 x 20000 pixels is refused before anything is decoded.
    ByteWriter bmp;
    // The header is complete at 54 bytes, 30 written field by field and 24 zeros, but no pixels
    // follow. At 24 bits each, the claimed pixels would take about 1.2 GB.
    bmp.Bytes("BM");
    bmp.U32(54);
    bmp.U32(0);
    bmp.U32(54);
    bmp.U32(40);
    bmp.I32(20000);
    bmp.I32(20000);
    bmp.U16(1);
    bmp.U16(24);
    bmp.Zeros(24);
    home.WriteFile("huge.bmp", bmp.Text());
    home.WriteFile("garbage.png", "not a picture at all");
    // A pipe in the picture's place is refused without reading it (a read would wait for a writer).
    ASSERT_EQ(::mkfifo((home.Path() / "pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directory(home.Path() / "folder.png");
    for (const char* name : {"huge.bmp", "garbage.png", "missing.png", "pipe.png", "folder.png"}) {
        Result<QImage> bad = LoadPicture(home.Path() / name);
        EXPECT_FALSE(bad.Ok()) << name;
        EXPECT_FALSE(bad.Error().empty());
    }
    // The message must give the pipe's nature as the reason, not a failed decoding.
    EXPECT_NE(LoadPicture(home.Path() / "pipe.png").Error().find("is not a file"), std::string::npos);
    // The message names the file in the program's own text (a UTF-8 name on disk converted once).
    const std::string name = "C\xF4te d'Azur.png";
    home.WriteFile(ToFsPath(name).string(), "not a picture at all");
    const Result<QImage> bad = LoadPicture(home.Path() / ToFsPath(name));
    ASSERT_FALSE(bad.Ok());
    // The name is searched for with its single Windows-1252 byte for the accented letter. A
    // message that carried the UTF-8 form from the disk, or one converted twice, would not contain
    // it.
    EXPECT_NE(bad.Error().find(name), std::string::npos) << bad.Error();
}
