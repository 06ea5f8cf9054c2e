/*
 * Checks that a picture file becomes a square theater picture of at most 256 colours, and that
 * unusable files are refused with a message. Good sources are made as gradients, loaded, saved and
 * read back through Qt, while bad ones are mostly hand-built headers that claim huge sizes in tiny
 * files. The last test covers blank pictures and a save that fails, where the file already on disk
 * has to survive.
 */
#include "display/theaters/TheaterPicture.h"
#include "common/FileUtil.h"

#include "common/AtomicFile.h"
#include "tests/support/TempHome.h"
#include "tests/theaters/TheaterFixtures.h"

#include <gtest/gtest.h>

// The longer side sets the square: 2000 x 1000 becomes 2000 x 2000, and 30 x 50 becomes 50 x 50.
TEST(TheaterPicture, ConvertedToASquareOf256ColoursAndSavedAsGif)
{
    struct Case {
        const char* what;
        QImage source;
        const char* file;
        int side;
    };
    QImage indexed = GradientPicture(64, 64).convertToFormat(QImage::Format_Indexed8);
    const std::vector<Case> cases = {
        {"wide true colour", GradientPicture(2000, 1000), "wide.png", 2000},
        {"tall true colour", GradientPicture(30, 50), "tall.bmp", 50},
        {"square true colour", GradientPicture(40, 40), "square.png", 40},
        {"square palette", indexed, "palette.png", 64},
    };
    for (const Case& c : cases) {
        TempHome home;
        WritePicture(c.source, home.Path() / c.file);
        Result<TheaterPicture> picture = TheaterPicture::LoadForTheater(home.Path() / c.file);
        ASSERT_TRUE(picture) << c.what << ": " << picture.Error();
        EXPECT_EQ(picture->Width(), c.side) << c.what;
        EXPECT_EQ(picture->Height(), c.side) << c.what;
        EXPECT_LE(picture->BitsPerPixel(), 8) << c.what;
        const QImage preview = picture->ToImage();
        EXPECT_EQ(preview.size(), QSize(c.side, c.side)) << c.what;

        const auto gif = home.Path() / "out.gif";
        ASSERT_TRUE(picture->Save(gif)) << c.what;
        // "GIF8" is the common start of both GIF signatures, "GIF87a" and "GIF89a".
        EXPECT_EQ(home.ReadFile("out.gif").substr(0, 4), "GIF8") << c.what;
        const QImage back(QString::fromStdString(gif.string()));
        EXPECT_EQ(back.size(), QSize(c.side, c.side)) << c.what;
        const int colours = ColourCount(gif);
        // A source of 256 colours or fewer must keep its count, and a richer one must use the full
        // 256, so a needlessly coarse reduction fails here.
        EXPECT_EQ(colours, std::min(256, ColourCount(home.Path() / c.file))) << c.what;
    }
}

namespace {

// Low byte first: 60000 is 0xEA60 and gives the bytes 60 EA.
std::string Le16(int v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

// The low half goes first: 100000 is 0x000186A0 and gives A0 86 01 00.
std::string Le32(long long v)
{
    return Le16(int(v & 0xFFFF)) + Le16(int((v >> 16) & 0xFFFF));
}

// A GIF header: logical screen w x h without a colour table, one comment extension, then the first
// image's descriptor of imageW x imageH.
std::string GifHeader(int w, int h, int imageW, int imageH)
{
    // "abc" is a literal of its own because a hex escape takes every hex digit that follows, and
    // a, b and c are hex digits. The 3 before it is the length of the comment text, and the zero
    // after it ends the comment.
    return "GIF89a" + Le16(w) + Le16(h) + std::string(3, '\0') +
           "\x21\xFE\x03"
           "abc" +
           std::string(1, '\0') + "\x2C" + Le16(0) + Le16(0) + Le16(imageW) + Le16(imageH) + std::string(40, '\0');
}

std::string DdsHeader(long long w, long long h)
{
    // A DDS header stores the height before the width.
    return "DDS " + Le32(124) + Le32(0x1007) + Le32(h) + Le32(w) + std::string(200, '\0');
}

} // namespace

TEST(TheaterPicture, BadFilesAreRefusedBeforeDecoding)
{
    TempHome home;
    // One pixel over the limit in width, with a height of 2 to keep the file small.
    WritePicture(GradientPicture(MaxTheaterPictureSide + 1, 2), home.Path() / "wide.png");
    home.WriteFile("text.png", "not a picture at all");
    std::string truncated = home.ReadFile("wide.png").substr(0, 60);
    home.WriteFile("cut.png", truncated);
    // These two claim 60000 x 60000 in one place each, first the logical screen and then the image
    // descriptor, so both sizes have to be checked.
    home.WriteFile("screen.gif", GifHeader(60000, 60000, 10, 10));
    home.WriteFile("frame.gif", GifHeader(10, 10, 60000, 60000));
    // The first 20 bytes end right after the comment extension (13 + 3 + 3 + 1), so no image
    // descriptor follows.
    home.WriteFile("cut.gif", GifHeader(10, 10, 10, 10).substr(0, 20));
    home.WriteFile("big.dds", DdsHeader(100000, 100000));
    for (const char* file :
         {"wide.png", "text.png", "cut.png", "missing.png", "screen.gif", "frame.gif", "cut.gif", "big.dds"}) {
        const Result<TheaterPicture> picture = TheaterPicture::LoadForTheater(home.Path() / file);
        EXPECT_FALSE(picture.Ok()) << file;
        EXPECT_NE(picture.Error(), "") << file;
    }

    // The message names the file as the user reads it: a UTF-8 name on disk comes back in the program's
    // own text, converted once.
    const std::string name = "C\xF4te d'Azur.png";
    home.WriteFile(ToFsPath(name).string(), "not a picture at all");
    // Both loaders are run through pointers, so each is held to the same rule for its message.
    for (const auto& load : {&TheaterPicture::Load, &TheaterPicture::LoadForTheater}) {
        const Result<TheaterPicture> picture = load(home.Path() / ToFsPath(name));
        ASSERT_FALSE(picture.Ok());
        EXPECT_NE(picture.Error().find(name), std::string::npos) << picture.Error();
    }
}

TEST(TheaterPicture, BlankPicturesAndAFailedSaveKeepsTheOldFile)
{
    // The flag chooses between a palette picture of 8 bits per pixel and a 32-bit one. A side of 0
    // or above the limit is refused for either kind.
    Result<TheaterPicture> palette = TheaterPicture::Black(1024, true);
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->BitsPerPixel(), 8);
    EXPECT_EQ(palette->Width(), 1024);
    Result<TheaterPicture> rgba = TheaterPicture::Black(300, false);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->BitsPerPixel(), 32);
    EXPECT_FALSE(TheaterPicture::Black(0, true).Ok());
    EXPECT_FALSE(TheaterPicture::Black(MaxTheaterPictureSide + 1, false).Ok());

    TempHome home;
    home.WriteFile("map.gif", "old");
    for (FailingFileWriter::Step step : {FailingFileWriter::Step::Write, FailingFileWriter::Step::Replace}) {
        FailingFileWriter failing(step);
        // The override ends with each pass and is destroyed before the failing writer it was
        // given, which is declared first. The save after the loop uses the normal writer again.
        FileWriterOverride use(failing);
        EXPECT_FALSE(rgba->Save(home.Path() / "map.gif").Ok());
        EXPECT_EQ(home.ReadFile("map.gif"), "old");
    }
    EXPECT_FALSE(TheaterPicture().Save(home.Path() / "map.gif").Ok());
    ASSERT_TRUE(rgba->Save(home.Path() / "map.gif"));
    EXPECT_EQ(home.ReadFile("map.gif").substr(0, 4), "GIF8");
    // A GIF of our own passes the header probe and loads as it is.
    Result<TheaterPicture> back = TheaterPicture::LoadForTheater(home.Path() / "map.gif");
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(back->Width(), 300);
    // The picture had 32 bits in memory; a GIF stores palette indexes, so it comes back with 8.
    EXPECT_EQ(back->BitsPerPixel(), 8);
}
