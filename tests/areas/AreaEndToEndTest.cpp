// The real program with a theater's areas file made by the test writer: it draws the areas at start-up,
// writes them back at a graceful close, and sets aside a file it cannot load, saying where it went. Runs
// under its own X server, so that the drawn map can be taken from the screen.
#include "tests/areas/AreaFixtures.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/PixelCount.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

// Colours no other part of the window uses (red in the low byte, as the file stores them).
constexpr QRgb RegionRgb = qRgb(200, 30, 170);
constexpr QRgb CircleRgb = qRgb(20, 180, 120);

std::int32_t FileColor(QRgb rgb)
{
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

// The sample program folder with every tool window closed, so that nothing covers the map.
DisplaySettings OpenMapSettings()
{
    DisplaySettings d = SampleProgramSettings();
    for (int id = 0; id < ToolWindowCount; ++id) {
        d.Settings.State(static_cast<ToolWindowId>(id)).Hidden = true;
    }
    return d;
}

// On the theater of 64 km: a cross of two lines and a circle of 8 nm (about 15 km) around its centre, and
// a hidden group with every kind of area and every field, which is not drawn but must come back.
std::string AreasFile()
{
    const AreasFileArea region = WriterRegion("Cross", {{8, 8, 56, 56}, {8, 56, 56, 8}}, FileColor(RegionRgb));
    AreasFileArea circle = region;
    circle.Name = "Ring";
    circle.Kind = 2;
    circle.Lines.clear();
    circle.X = 32;
    circle.Y = 32;
    circle.Radius = 8;
    circle.Color = FileColor(CircleRgb);
    circle.MinX = circle.MinY = 32 - 8 * 1.852;
    circle.MaxX = circle.MaxY = 32 + 8 * 1.852;
    return AreasFileWriter::V3(
        {WriterGroup("Shown", {region, circle}, 1), WriterGroup("Kept", EveryKindOfArea(), 2, 0)},
        {{"Visible folder", -1}, {"Other folder", -1}});
}

} // namespace

TEST(AreasInTheProgram, AreDrawnAtStartAndWrittenBackAtCloseWithEveryField)
{
    KestravProcess run;
    WriteProgramFolder(run.home, OpenMapSettings(), "0");
    const std::string file = AreasFile();
    run.home.WriteFile("Theaters/Korea_Areas.dat", file);

    run.Start(false, false);
    FileWindowDirectory directory(run.home.RuntimeDir());
    const WindowHandle window = run.WaitForWindow(directory);
    ASSERT_TRUE(window) << "the main window never appeared";

    QImage shot;
    QDeadlineTimer painted(HangMs());
    while (!painted.hasExpired()) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (CountColour(shot, RegionRgb) > 80 && CountColour(shot, CircleRgb) > 60) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save("kestrav-areas.png");
    // Two lines of some 68 pixels each, and a ring of some 93 pixels across, with their names.
    EXPECT_GT(CountColour(shot, RegionRgb), 80);
    EXPECT_GT(CountColour(shot, CircleRgb), 60);

    ASSERT_TRUE(directory.Close(window));
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_EQ(run.home.ReadFile("Theaters/Korea_Areas.dat"), file);
}

TEST(AreasInTheProgram, AFileThatCannotBeLoadedIsReportedSetAsideAndNotReplacedByAnEmptyOne)
{
    const std::string file = AreasFile();
    struct Case {
        const char* what;
        std::string bytes;
        QString title;
        QString start; // of the box's text
    };
    const Case cases[] = {
        {"damaged", file.substr(0, file.size() - 30), "Error", "The areas file \"Korea_Areas.dat\" cannot be loaded: "},
        {"another version", AreasFileWriter::WithHeader("Area File v4", {}, {}), "Kestrav",
         "Wrong Area File version. Disregarding...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestravProcess run;
        WriteProgramFolder(run.home, OpenMapSettings(), "0");
        run.home.WriteFile("Theaters/Korea_Areas.dat", c.bytes);

        run.Start();
        FileWindowDirectory directory(run.home.RuntimeDir());
        const WindowHandle window = run.WaitForWindow(directory);
        ASSERT_TRUE(window) << "the main window never appeared";
        ASSERT_TRUE(directory.Close(window));
        EXPECT_EQ(run.WaitForExit(), 0);

        // The box names the file the areas were moved to, so that the user can find them again.
        const std::vector<PrompterLogRecord> boxes = run.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, "message");
        EXPECT_EQ(boxes[0].Title, c.title);
        EXPECT_TRUE(boxes[0].Text.startsWith(c.start)) << boxes[0].Text.toStdString();
        EXPECT_TRUE(boxes[0].Text.endsWith(
            "It was set aside as \"Korea_Areas.dat.damaged\"; the theater starts without areas."))
            << boxes[0].Text.toStdString();
        EXPECT_EQ(run.home.ReadFile("Theaters/Korea_Areas.dat.damaged"), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(run.home.Path() / "Theaters" / "Korea_Areas.dat"));
    }
}
