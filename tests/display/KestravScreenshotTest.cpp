// Under its own X server: the real program's main window with its menus, bottom bar and tool windows,
// and the airfields of the current theater's frequencies file on its map.
#include "platform/sys/WindowDirectory.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

bool IsTitleBlue(QRgb pixel)
{
    return qRed(pixel) < 30 && qGreen(pixel) < 30 && qBlue(pixel) > 160;
}

// Pixels of one colour in the top-left part of the main window, which stands at main.
int CountColour(const QImage& image, QRgb colour, const QRect& main)
{
    int n = 0;
    for (int y = main.top(); y < main.top() + 780 && y < image.height(); ++y) {
        for (int x = main.left(); x < main.left() + 1200 && x < image.width(); ++x) {
            n += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// The pixels of the current theater's picture (64 x 64 of one colour at zoom 1, partly under the clients
// window) on the map.
int PictureShown(const QImage& image, const QRect& main)
{
    return CountColour(image, qRgb(40, 90, 160), main);
}

// Where the main window shows: at the screen's corner on a bare X server, where a window manager puts it
// (inside its frame) otherwise.
std::optional<QRect> MainWindowOnScreen()
{
    X11Client x11;
    std::optional<QRect> main;
    if (!QTest::qWaitFor([&] { return (main = x11.WindowOnScreen("Kestrav v2.0.2")).has_value(); }, HangMs)) {
        return std::nullopt;
    }
    return main;
}

// Screenshots until done says the screen is painted (or 20 s have passed); the last one is saved.
QImage ShotWhen(const std::function<bool(const QImage&)>& done, const QString& file)
{
    QImage shot;
    QDeadlineTimer painted(HangMs);
    for (;;) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (done(shot) || painted.hasExpired()) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save(file);
    return shot;
}

} // namespace

TEST(KestravScreenshot, MainWindowMenusBarAndToolWindows)
{
    KestravProcess run;
    const DisplaySettings settings = SampleProgramSettings();
    WriteProgramFolder(run.home, settings, "0");
    run.Start(false, false);
    FileWindowDirectory directory(run.home.RuntimeDir());
    const WindowHandle window = run.WaitForWindow(directory);
    ASSERT_TRUE(window);
    const std::optional<QRect> main = MainWindowOnScreen();
    ASSERT_TRUE(main.has_value());

    // Waits until every visible tool window's title strip is painted. The strip's left end, before the
    // close button, is blue on every window, whatever its width (the minimap's follows the theater).
    const ToolWindowId windows[] = {ToolWindowId::Bull,    ToolWindowId::Cursor, ToolWindowId::View,
                                    ToolWindowId::Clients, ToolWindowId::Areas,  ToolWindowId::Rec,
                                    ToolWindowId::MiniMap, ToolWindowId::Freq};
    auto sample = [&settings](const QImage& image, ToolWindowId id) {
        const ToolWindowState& s = settings.Settings.State(id);
        return image.pixel(s.X / 15 + 1, s.Y / 15 + 2);
    };
    const QImage shot = ShotWhen(
        [&](const QImage& image) {
            bool all = PictureShown(image, *main) > 1000;
            for (ToolWindowId id : windows) {
                all = all && (settings.Settings.State(id).Hidden || IsTitleBlue(sample(image, id)));
            }
            return all;
        },
        "kestrav-main-window.png");

    for (ToolWindowId id : windows) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(IsTitleBlue(sample(shot, id)), !settings.Settings.State(id).Hidden);
    }
    // The map shows the theater's picture from the start.
    EXPECT_GT(PictureShown(shot, *main), 1000);
    // The menu bar carries dark text on its light ground along the top edge of the main window, left of the
    // first tool window ("File").
    const int menuEnd = std::min(main->left() + 90, settings.Settings.BullFormState.X / 15);
    ASSERT_GT(menuEnd - main->left(), 30);
    int dark = 0;
    int light = 0;
    for (int x = main->left(); x < menuEnd; ++x) {
        for (int y = main->top(); y < main->top() + 22; ++y) {
            dark += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
            light += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 15);
    EXPECT_GT(light, (menuEnd - main->left()) * 22 / 2);
    // The bottom bar: a pressed toggle (the window is shown) is filled blue, and there are five.
    int pressed = 0;
    for (int y = main->top() + 600; y <= main->bottom(); ++y) {
        int inRow = 0;
        int blue = 0;
        for (int x = 0; x < shot.width(); ++x) {
            blue = IsTitleBlue(shot.pixel(x, y)) ? blue + 1 : 0;
            inRow += blue == 50 ? 1 : 0;
        }
        pressed = std::max(pressed, inRow);
    }
    EXPECT_EQ(pressed, 5);

    ASSERT_TRUE(directory.Close(window));
    EXPECT_EQ(run.WaitForExit(), 0);
}

TEST(KestravScreenshot, AirfieldsTacanAndIlsFromTheFrequenciesFile)
{
    KestravProcess run;
    DisplaySettings settings = SampleProgramSettings();
    // Colours with red in the low byte: the TACAN range green, its symbol red, the ILS cones magenta.
    settings.Settings.AirfTacanRangeCol = 0x00FF00;
    settings.Settings.AirfTacanCol = 0x0000FF;
    settings.Settings.AirfIlsCol = {0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF};
    // The clients window would stand over the map.
    settings.Settings.ClientsFormState.Hidden = true;
    WriteProgramFolder(run.home, settings, "0");
    // One visible airfield west of the theater's centre: TACAN with a 10 nm range, runway end 0 with ILS.
    FrequenciesFixture frequencies = SampleWithOneTacan("16.00000", "40.00000", "10.00000");
    FixtureAirfield& field = frequencies.Airfields[0];
    field.Ends[0] = {"10950", "09", "14.00000", "40.00000", "90.00000", "1"};
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    field.Ends[2].Vis = '0';
    run.home.WriteFile("Theaters/Korea_Frequencies.dat", frequencies.Text());

    run.Start(false, false);
    FileWindowDirectory directory(run.home.RuntimeDir());
    const WindowHandle window = run.WaitForWindow(directory);
    ASSERT_TRUE(window);
    const std::optional<QRect> main = MainWindowOnScreen();
    ASSERT_TRUE(main.has_value());
    const QImage shot = ShotWhen(
        [&main](const QImage& image) {
            return PictureShown(image, *main) > 1000 && CountColour(image, qRgb(0, 255, 0), *main) > 60 &&
                   CountColour(image, qRgb(255, 0, 255), *main) > 20;
        },
        "kestrav-airfields.png");
    EXPECT_GT(CountColour(shot, qRgb(0, 255, 0), *main), 60);   // the range circle, 18.5 pixels round
    EXPECT_GT(CountColour(shot, qRgb(255, 0, 0), *main), 10);   // the TACAN symbol
    EXPECT_GT(CountColour(shot, qRgb(255, 0, 255), *main), 20); // the ILS cone
    ASSERT_TRUE(directory.Close(window));
    EXPECT_EQ(run.WaitForExit(), 0);
}
