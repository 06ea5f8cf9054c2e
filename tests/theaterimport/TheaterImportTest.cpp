/*
 * Runs the theater import against the fake installation and checks what it leaves behind: the
 * picture, the elevation file, the new settings record and the progress reports. The fixture class
 * prepares a source from the detected installation, imports it into a temporary home folder and
 * updates its own settings record, which the tests then inspect. Expected pixels and heights come
 * from the same post functions that produced the terrain. Further tests take names already in use,
 * damage one input at a time or make a file write fail, and require that settings and folder are
 * as they were before.
 */
#include "display/theaters/TheaterImport.h"
#include "display/theaters/ImportWizardModes.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/SaveGate.h"
#include "display/theaters/TheaterEditing.h"
#include "tests/theaterimport/ImportFixture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The picture as the import wrote it: palette indexes by scan line (row 0 at the bottom) and the
// palette's colours in the system's form.
struct GifPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::vector<std::uint8_t>> Lines;
    std::vector<std::int32_t> Palette;
};

GifPicture ReadGif(const std::filesystem::path& file)
{
    GifPicture picture;
    FIBITMAP* bitmap = FreeImage_Load(FIF_GIF, file.string().c_str(), 0);
    if (bitmap == nullptr) {
        // An unreadable file gives an empty picture, which the callers' size checks then report.
        return picture;
    }
    picture.Width = static_cast<int>(FreeImage_GetWidth(bitmap));
    picture.Height = static_cast<int>(FreeImage_GetHeight(bitmap));
    // With another pixel depth, Lines and Palette stay empty and only the size is filled in, so a
    // picture without a palette fails the test instead of being misread.
    if (FreeImage_GetBPP(bitmap) == 8) {
        for (int r = 0; r < picture.Height; ++r) {
            // FreeImage counts scan lines from the bottom and may pad them, so just Width bytes
            // are copied. The copy is needed because the line belongs to the bitmap, which is
            // unloaded below.
            const BYTE* line = FreeImage_GetScanLine(bitmap, r);
            picture.Lines.emplace_back(line, line + picture.Width);
        }
        const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (unsigned e = 0; e < FreeImage_GetColorsUsed(bitmap); ++e) {
            picture.Palette.push_back(RgbColour(palette[e].rgbRed, palette[e].rgbGreen, palette[e].rgbBlue));
        }
    }
    FreeImage_Unload(bitmap);
    return picture;
}

class TheaterImportTest : public ::testing::Test {
protected:
    // Theaters count from 1 here. The source is prepared anew on each call from f.installs, so a
    // test that changes the theater's size runs f.Detect() first.
    TheaterImportSource Source() const { return PrepareImportSource(f.installs.BmsInstall, SimPaths(), 1); }

    // On success the result is the index of the new record in settings.Maps. The progress callback
    // is passed even when no list is given, and then drops the values.
    Result<std::size_t> Import(const BandColours& colours, std::vector<float>* progress = nullptr)
    {
        return ImportTheater(Source(), colours, f.home.Path(), settings, [progress](float percent) {
            if (progress != nullptr) {
                progress->push_back(percent);
            }
        });
    }

    std::vector<std::string> TheaterFolder() const
    {
        std::vector<std::string> names;
        // With the error code, a Theaters path that is missing or is a plain file gives an empty
        // list instead of an exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(f.Theaters(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before lists are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    ImportFixture f;
    SettingsRecord settings;
};

TEST_F(TheaterImportTest, SourceComesFromTheChosenTheater)
{
    const TheaterImportSource source = Source();
    EXPECT_EQ(source.TheaterName, "Korea");
    EXPECT_EQ(source.TheaterSize, 32);
    EXPECT_EQ(source.L2Path, "Data\\Terrdata\\korea\\terrain\\theater.L2");
    EXPECT_EQ(source.TexturePath, "Data\\Terrdata\\korea\\texture\\texture.bin");
    EXPECT_EQ(source.CampaignPath, "Data\\campaign\\te_new.tac");
    // The lookup has to ignore letter case: the path is given in capitals, unlike the one the
    // source holds.
    EXPECT_FALSE(FindSourceFile(source, "DATA\\TERRDATA\\KOREA\\TERRAIN\\THEATER.O2").empty());
    // The last post is the highest: 31 * 40 + 31 = 1271, above the edge elevations, which end at
    // 1000.
    EXPECT_EQ(SourceMaxHeight(source), ImportFixture::Elevation(31, 31));
    // The list holds one theater, so number 2 must come back with an error text instead of a
    // usable size.
    EXPECT_FALSE(PrepareImportSource(f.installs.BmsInstall, SimPaths(), 2).SizeError.empty());

    const SimImportFolders folders = MakeSimImportFolders(f.installs.BmsInstall, SimPaths(), 1);
    const std::string data = f.installs.BmsInstall.BaseDir + "Data\\";
    EXPECT_EQ(folders.SimCampaignDir, data + "campaign\\");
    EXPECT_EQ(folders.SimObjectDir, data + "objects\\");
    // The definition gives this folder with a trailing backslash and the other two without; the
    // three results all end in exactly one.
    EXPECT_EQ(folders.Sim3dDataDir, data + "3ddata\\") << "no second backslash";
    EXPECT_EQ(folders.SimTheaterName, "Korea");
    // Index 0 stands for no theater and gives empty folders.
    EXPECT_EQ(MakeSimImportFolders(f.installs.BmsInstall, SimPaths(), 0), SimImportFolders{});
}

TEST(TheaterSizeTest, OnlyWholeBlocksWithinTheLimitAreAccepted)
{
    struct Case {
        const char* Text;
        std::int32_t Want; // 0: refused
    };
    // Sizes are multiples of 16 up to 4096: 20 is no multiple, and 4112 = 4096 + 16 is the first
    // multiple too large. The whole text must be the number, so a blank in front or a letter
    // behind refuses it, and a value too big for 32 bits must not wrap into range.
    const Case cases[] = {{"32", 32},  {"16", 16}, {"4096", 4096}, {"0", 0},   {"-16", 0},         {"20", 0},
                          {"4112", 0}, {"", 0},    {"32x", 0},     {" 32", 0}, {"99999999999", 0}, {"1.6e1", 0}};
    for (const Case& c : cases) {
        const Result<std::int32_t> size = CheckTheaterSize(c.Text);
        EXPECT_EQ(size ? *size : 0, c.Want) << c.Text;
        // An error text is present exactly when the size is refused.
        EXPECT_EQ(size.Error().empty(), c.Want != 0) << c.Text;
    }
    // Progress counts block rows of 16 posts: 16 rows are 256 of 1024 posts, 25 percent. A size of
    // 0 must give 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(ImportProgressPercent(16, 1024), 25.0F);
    EXPECT_FLOAT_EQ(ImportProgressPercent(64, 1024), 100.0F);
    EXPECT_FLOAT_EQ(ImportProgressPercent(1, 0), 0.0F);
}

TEST_F(TheaterImportTest, MultiColoursGivePictureElevationsAndTheaterRecord)
{
    // Three limits go with four colours: palette entry 0 is the water, and entry i + 1 belongs to
    // limits[i].
    const std::vector<std::int16_t> limits = {100, 500, 1000};
    const BandColours colours{limits, {0xFFC821, 0x0000FF, 0x00FF00, 0xFF0000}};
    std::vector<float> progress;
    const Result<std::size_t> imported = Import(colours, &progress);
    ASSERT_TRUE(imported) << imported.Error();
    EXPECT_EQ(*imported, 1u);
    EXPECT_TRUE(progress.empty()) << "a 32-post theater has too few block rows to report";

    const int n = ImportFixture::Size;
    const GifPicture picture = ReadGif(f.Theaters() / "Korea.gif");
    ASSERT_EQ(picture.Width, n);
    ASSERT_EQ(picture.Height, n);
    ASSERT_EQ(picture.Lines.size(), static_cast<std::size_t>(n));
    // The file may carry more palette entries than the import uses, so just the first four are
    // compared.
    ASSERT_GE(picture.Palette.size(), 4u);
    EXPECT_EQ(std::vector<std::int32_t>(picture.Palette.begin(), picture.Palette.begin() + 4), colours.Palette);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Scan line r must hold post row r. Since elevations rise with the row, a picture
            // written upside down fails here.
            ASSERT_EQ(picture.Lines[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
                      ImportFixture::Band(c, r, limits))
                << "post row " << r << " column " << c;
        }
    }
    // The edge elevations: water, 0, 99 -> band 1, 100 and 499 -> 2, 500 and 999 -> 3, 1000 -> 3.
    const std::vector<std::uint8_t> edges(picture.Lines[5].begin(), picture.Lines[5].begin() + 8);
    EXPECT_EQ(edges, (std::vector<std::uint8_t>{0, 1, 1, 2, 2, 3, 3, 3}));

    const std::string elevation = f.home.ReadFile("Theaters/Korea_Elevation.dat");
    // Each post takes two bytes, without a header: 2 * 32 * 32 = 2048. The rows come in the same
    // order as the picture's scan lines, starting with row 0.
    ASSERT_EQ(elevation.size(), static_cast<std::size_t>(2 * n * n));
    ByteReader in(elevation);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            ASSERT_EQ(in.I16(), ImportFixture::Elevation(c, r)) << r << "," << c;
        }
    }

    ASSERT_EQ(settings.Maps.Count(), 1u);
    const TheaterRecord& theater = settings.Maps[1];
    EXPECT_EQ(theater.Name, "Korea");
    EXPECT_EQ(theater.DisplayName, "Korea");
    EXPECT_EQ(theater.IniFile, "Korea.ini");
    EXPECT_EQ(theater.Picture, "Korea.gif");
    EXPECT_EQ(theater.Size, n);
    EXPECT_EQ(theater.PicSize, n);
    // The stored double must equal the widened float exactly; both origin values, 33.25 and 124.5,
    // are exact in binary.
    EXPECT_EQ(theater.Lat0, static_cast<double>(ImportFixture::Lat0));
    EXPECT_EQ(theater.Lon0, static_cast<double>(ImportFixture::Lon0));
    ASSERT_EQ(theater.Bullseyes.Count(), 1u);
    EXPECT_EQ(theater.Bullseyes[1], (BullseyeRecord{"Default", -5, 740}));
    EXPECT_EQ(theater.CurrentBull, 1);
    EXPECT_EQ(settings.CurrentMap, 0) << "the new theater does not become current";
}

TEST_F(TheaterImportTest, TwoColoursAndASingleRowColourAllLandAlike)
{
    struct Case {
        const char* Name;
        BandColours Colours;
    };
    // A single limit gives one land band whatever its value. With 500, elevation 499 is below it
    // and gives 1, and 1000 lies above the last limit and gives 1 as well.
    const Case cases[] = {
        {"two colours", {{0}, {0x4E4E4F, 0x41861A}}},
        {"one row at 500", {{500}, {0xFFC821, 0x00FF00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Settings and folder are both emptied, or the second case would find the name taken and
        // write Korea(1).gif.
        settings = {};
        std::filesystem::remove_all(f.Theaters());
        ASSERT_TRUE(Import(c.Colours));
        const GifPicture picture = ReadGif(f.Theaters() / "Korea.gif");
        ASSERT_EQ(picture.Lines.size(), 32u);
        for (int r = 0; r < 32; ++r) {
            for (int col = 0; col < 32; ++col) {
                const std::uint8_t want = ImportFixture::IsWater(col, r) ? 0 : 1;
                ASSERT_EQ(picture.Lines[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)], want);
            }
        }
        EXPECT_EQ(std::vector<std::int32_t>(picture.Palette.begin(), picture.Palette.begin() + 2), c.Colours.Palette);
    }
}

TEST_F(TheaterImportTest, NewTheaterNameIsSafeAndFreeOfEveryTheatersFiles)
{
    struct Case {
        const char* Name;
        std::string SimName;
        std::vector<std::string> Existing; // files in Theaters/
        bool Installed;                    // a theater named Korea is already installed
        std::string Want;
    };
    // A name is taken if a picture, elevation or settings file uses it, in any letter case, or if
    // an installed record has it even without files. The number goes up until the name is free of
    // them all. Slashes, backslashes and colons are dropped and dots kept; if nothing is left, the
    // name is New.
    const std::vector<Case> cases = {
        {"free", "Korea", {}, false, "Korea"},
        {"picture taken", "Korea", {"Korea.gif"}, false, "Korea(1)"},
        {"elevation file taken", "Korea", {"korea_elevation.dat"}, false, "Korea(1)"},
        {"two settings files taken", "Korea", {"Korea.ini", "Korea(1).ini"}, false, "Korea(2)"},
        {"installed theater", "Korea", {}, true, "Korea(1)"},
        {"separators and dots", "..\\Ko/re:a", {}, false, "..Korea"},
        {"nothing usable", "/\\", {}, false, "New"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The folder is cleared before the case's own files are written, since leftovers of the
        // previous case would shift the number.
        std::filesystem::remove_all(f.Theaters());
        for (const std::string& file : c.Existing) {
            f.home.WriteFile("Theaters/" + file, "x");
        }
        settings = {};
        if (c.Installed) {
            TheaterRecord korea;
            korea.Name = "Korea";
            korea.IniFile = "Korea.ini";
            korea.Picture = "Korea.gif";
            settings.Maps.Add(korea);
        }
        TheaterImportSource source = Source();
        // Just the name is replaced; the terrain still comes from the Korea files.
        source.TheaterName = c.SimName;
        const Result<std::size_t> imported = ImportTheater(source, {{0}, {0, 1}}, f.home.Path(), settings, {});
        ASSERT_TRUE(imported) << imported.Error();
        // The returned index is used because the new record is the second one when a theater was
        // already installed.
        const TheaterRecord& theater = settings.Maps[*imported];
        EXPECT_EQ(theater.Name, c.Want);
        EXPECT_EQ(theater.IniFile, c.Want + ".ini");
        EXPECT_EQ(theater.Picture, c.Want + ".gif");
        EXPECT_FALSE(f.home.ReadFile("Theaters/" + c.Want + ".gif").empty());
        EXPECT_EQ(f.home.ReadFile("Theaters/" + c.Want + "_Elevation.dat").size(), 2u * 32 * 32);
        for (const std::string& file : c.Existing) {
            EXPECT_EQ(f.home.ReadFile("Theaters/" + file), "x") << "an existing file is never replaced";
        }
    }
}

// Fails the second file written: the picture is written, the elevation file is not.
class SecondWriteFails : public FileWriter {
public:
    Status WriteNew(const std::filesystem::path& path, std::string_view bytes) override
    {
        // The count belongs to the object and just the second call fails, so every import that is
        // to fail needs a new SecondWriteFails.
        if (++calls_ == 2) {
            return Status::Fail("Injected write failure");
        }
        return FileWriter::WriteNew(path, bytes);
    }

private:
    int calls_ = 0;
};

TEST_F(TheaterImportTest, FailuresLeaveTheTheaterListAndFolderUnchanged)
{
    TheaterRecord existing;
    existing.Name = "Other";
    settings.Maps.Add(existing);
    // Settings already hold one theater, so the comparison with this copy also shows that an
    // existing record survives a failure.
    const SettingsRecord before = settings;
    const std::string terrain = "Data\\Terrdata\\korea\\";

    struct Case {
        const char* Name;
        std::function<void()> Damage;
        std::string Message; // part of the error
    };
    // Each case breaks one input and gives a word the message must contain. The map header of 1111
    // bytes is one short of 1112, where the latitude at 1108 ends.
    const std::vector<Case> cases = {
        {"missing posts", [&] { std::filesystem::remove(f.sim.Base() / "Data/Terrdata/korea/terrain/theater.L2"); },
         "theater.L2"},
        {"damaged offsets", [&] { f.sim.WriteFile(terrain + "terrain\\theater.O2", std::string(16, '\xFF')); },
         "cannot be read"},
        {"short map header",
         [&] { f.sim.WriteFile(terrain + "terrain\\theater.map", ImportFixture::MapHeader(2, 1111)); }, "too short"},
        {"missing texture set",
         [&] { std::filesystem::remove(f.sim.Base() / "Data/Terrdata/korea/texture/texture.bin"); }, "texture.bin"},
        {"damaged texture set", [&] { f.sim.WriteFile(terrain + "texture\\texture.bin", std::string(5, '\x01')); },
         "texture.bin"},
        {"file where the theater folder goes", [&] { f.home.WriteFile("Theaters", "x"); }, "Korea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(f.Theaters());
        // The previous case's damage is undone before the next is done, so that each failure has a
        // single cause.
        f.WriteTheaterFiles();
        c.Damage();
        // Listed after the damage, so that what the case itself put there does not count as a
        // change.
        const std::vector<std::string> folder = TheaterFolder();
        const Result<std::size_t> imported = Import({{0}, {0, 1}});
        ASSERT_FALSE(imported);
        EXPECT_NE(imported.Error().find(c.Message), std::string::npos) << imported.Error();
        EXPECT_EQ(settings, before);
        EXPECT_EQ(TheaterFolder(), folder);
    }

    // Also removes the plain file the last case left under the folder's name, which would block
    // the import before its second write.
    std::filesystem::remove_all(f.Theaters());
    f.WriteTheaterFiles();
    {
        // The block ends the override, so the checks below run with the normal writer.
        SecondWriteFails failing;
        FileWriterOverride use(failing);
        const Result<std::size_t> imported = Import({{0}, {0, 1}});
        ASSERT_FALSE(imported);
        EXPECT_NE(imported.Error().find("Injected write failure"), std::string::npos) << imported.Error();
    }
    EXPECT_EQ(settings, before);
    EXPECT_TRUE(TheaterFolder().empty()) << "the picture already written is removed again";

    // A size that is not whole blocks and a table the palette cannot hold are refused before any reading.
    TheaterImportSource odd = Source();
    odd.TheaterSize = 0;
    odd.SizeError = "size";
    EXPECT_FALSE(ImportTheater(odd, {{0}, {0, 1}}, f.home.Path(), settings, {}));
    // The two tables are wrong at either end: no limit at all, and 256 limits with 257 colours,
    // whose last index 256 does not fit into the picture's one byte per post.
    EXPECT_FALSE(ImportTheater(Source(), {{}, {0}}, f.home.Path(), settings, {}));
    EXPECT_FALSE(ImportTheater(Source(), {std::vector<std::int16_t>(256, 0), std::vector<std::int32_t>(257, 0)},
                               f.home.Path(), settings, {}));
    EXPECT_EQ(settings, before);
}

// A display without its lock (a full disk) whose import fails at the elevation file removes the picture it had
// written through the save gate: the import retried once room is back takes the same names and is not refused
// as though another program had removed the picture.
TEST_F(TheaterImportTest, AnImportRetriedAfterAFailedOneSavesWithoutItsLock)
{
    const SaveGate gate(
        f.home.Path(), [] { return Status(); }, "Kestrav");
    // Taken before the failure, so the retry is held to the names that were free at the start. A
    // picture left behind would push it on to Korea(1).
    const NewTheaterNames names = UniqueTheaterNames(f.home.Path(), settings, Source().TheaterName);
    {
        SecondWriteFails failing;
        FileWriterOverride use(failing);
        const Result<std::size_t> failed = Import({{0}, {0, 1}});
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.Error().find("Injected write failure"), std::string::npos) << failed.Error();
    }
    EXPECT_TRUE(TheaterFolder().empty()) << "the picture already written is removed again";

    const Result<std::size_t> imported = Import({{0}, {0, 1}});
    ASSERT_TRUE(imported) << imported.Error();
    EXPECT_EQ(settings.Maps[*imported].Picture, names.Picture);
    // The list is in sorted order: the dot in the picture's name comes before the underscore.
    EXPECT_EQ(TheaterFolder(), (std::vector<std::string>{names.Picture, names.Name + "_Elevation.dat"}));
}

TEST_F(TheaterImportTest, SizeFromTheaterMapIsChecked)
{
    // 300 blocks are 300 * 16 = 4800 posts, above the limit of 4096. The error has to give the
    // size in posts, not in blocks.
    f.sim.WriteFile("Data\\Terrdata\\korea\\terrain\\theater.map", ImportFixture::MapHeader(300));
    f.Detect();
    const TheaterImportSource source = Source();
    EXPECT_EQ(source.TheaterSize, 0);
    EXPECT_NE(source.SizeError.find("4800"), std::string::npos) << source.SizeError;
    // The size error stops the import, and no record may be added.
    EXPECT_FALSE(ImportTheater(source, {{0}, {0, 1}}, f.home.Path(), settings, {}));
    EXPECT_TRUE(settings.Maps.Empty());
}

TEST_F(TheaterImportTest, ProgressClimbsDuringReadingAndColouring)
{
    // 256 posts are 16 block rows: each of the two terrain calls reports once, when all are done.
    f.WriteTheaterFiles(256);
    // The size is taken over by detection, so it must run again after the larger terrain is
    // written.
    f.Detect();
    std::vector<float> progress;
    ASSERT_TRUE(Import({{0}, {0, 1}}, &progress));
    // 16 block rows of 16 posts are 256 of 256, so both reports are 100. The value starts again
    // for the second call, and a reader of it must not expect one climb over the whole import.
    EXPECT_EQ(progress, (std::vector<float>{100.0F, 100.0F}));
    EXPECT_EQ(settings.Maps[1].Size, 256);
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea_Elevation.dat").size(), 2u * 256 * 256);
}

} // namespace
