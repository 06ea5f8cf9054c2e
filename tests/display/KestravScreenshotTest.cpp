// Under its own X server: the real program's main window with its menus, bottom bar and tool windows,
// the airfields of the current theater's frequencies file on its map, and the box that tells many files
// under two names.
#include "appkit/QtPrompter.h"
#include "common/Cp1252.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
    if (!QTest::qWaitFor([&] { return (main = x11.WindowOnScreen("Kestrav v2.0.2")).has_value(); }, HangMs())) {
        return std::nullopt;
    }
    return main;
}

// Screenshots until done says the screen is painted (or 20 s have passed); the last one is saved.
QImage ShotWhen(const std::function<bool(const QImage&)>& done, const QString& file)
{
    QImage shot;
    QDeadlineTimer painted(HangMs());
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

// Where the OK button of a box of one button stands in the box: its centre's distance from the bottom-right
// corner of the box's inside, as in such a box that the programs' Prompter shows here, with the same Qt,
// style and font as the program.
QPoint OkButtonFromCorner()
{
    QPoint fromCorner;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        poll.stop();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            fromCorner = QPoint(box->width(), box->height()) - ok->mapTo(box, ok->rect().center());
        }
        box->reject();
    });
    poll.start(20);
    QtPrompter prompter;
    prompter.Message(QStringLiteral("A box of one button."), MsgButtons::Ok, MsgIcon::Exclamation,
                     QStringLiteral("Error"));
    return fromCorner;
}

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + ", " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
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

// A Theaters folder merged from another system: each of 25 theaters' settings files is there under two names
// that differ in letter case. The display tells every clash in one box at its start. The real box stays
// within the screen's free area, its frame included, and its OK button takes a click, after which the program
// runs on; the log prompter gets the box's whole text, every clash named.
TEST(KestravScreenshot, TheBoxOfManyFilesUnderTwoNamesFitsTheScreenAndItsButtonTakesAClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    constexpr int Theaters = 25;
    DisplaySettings settings = SampleProgramSettings();
    const TheaterRecord korea = settings.Settings.Maps[1];
    settings.Settings.Maps = OneBasedList<TheaterRecord>();
    for (int i = 1; i <= Theaters; ++i) {
        TheaterRecord theater = korea;
        theater.Name = "Theater" + std::to_string(i);
        theater.DisplayName = "Theater " + std::to_string(i);
        theater.IniFile = theater.Name + ".ini";
        theater.Picture = theater.Name + ".png";
        settings.Settings.Maps.Add(theater);
    }
    auto lay = [&settings](const KestravProcess& run) {
        WriteProgramFolder(run.home, settings, "0");
        const std::filesystem::path folder = run.home.Path() / "Theaters";
        for (const TheaterRecord& theater : settings.Settings.Maps) {
            std::filesystem::copy_file(folder / theater.IniFile, folder / Cp1252Upper(theater.IniFile));
        }
    };

    // The text the box is given names each clash: the file in use and the one left aside.
    KestravProcess logged;
    lay(logged);
    logged.Start();
    FileWindowDirectory loggedDirectory(logged.home.RuntimeDir());
    const WindowHandle loggedWindow = logged.WaitForWindow(loggedDirectory);
    ASSERT_TRUE(loggedWindow);
    ASSERT_TRUE(loggedDirectory.Close(loggedWindow));
    EXPECT_EQ(logged.WaitForExit(), 0);
    const std::vector<PrompterLogRecord> boxes = logged.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string told = boxes[0].Text.toStdString();
    const std::filesystem::path folder = logged.home.Path() / "Theaters";
    for (const TheaterRecord& theater : settings.Settings.Maps) {
        const std::string used = "In use: \"" + (folder / theater.IniFile).string() + "\"";
        const std::string aside =
            "Left aside (neither read nor changed): \"" + (folder / Cp1252Upper(theater.IniFile)).string() + "\"";
        EXPECT_NE(told.find(used), std::string::npos) << used;
        EXPECT_NE(told.find(aside), std::string::npos) << aside;
    }

    // The real box, as a user meets it.
    const QPoint fromCorner = OkButtonFromCorner();
    ASSERT_FALSE(fromCorner.isNull());
    KestravProcess run;
    lay(run);
    run.Prompter = QStringLiteral("press:600000");
    run.Start(false, false);
    // Shown, and framed where a window manager runs.
    std::optional<QRect> inside;
    std::optional<QRect> frame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            inside = x11.WindowOnScreen("Error");
            frame = x11.FrameOnScreen("Error");
            return inside && frame && (!WindowManagerRuns() || frame->size() != inside->size());
        },
        HangMs()))
        << "the box never showed";
    // Painted: most of its inside shows the light ground of a box.
    const QImage shot = ShotWhen(
        [&inside](const QImage& image) {
            int light = 0;
            for (int y = inside->top(); y <= inside->bottom() && y < image.height(); y += 4) {
                for (int x = inside->left(); x <= inside->right() && x < image.width(); x += 4) {
                    light += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
                }
            }
            return light > inside->width() * inside->height() / 16 / 2;
        },
        "kestrav-screen-two-names-box.png");
    shot.copy(*frame).save("kestrav-two-names-box.png");
    const QRect freeArea = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(freeArea.contains(*frame)) << Text(*frame) << " on " << Text(freeArea);

    // A click on the middle of its OK button closes it, and the program runs on: its main window shows.
    const QPoint button = inside->topLeft() + QPoint(inside->width(), inside->height()) - fromCorner;
    x11.Click(button.x(), button.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !x11.WindowOnScreen("Error"); }, HangMs()))
        << "the click at " << button.x() << ", " << button.y() << " left the box up";
    FileWindowDirectory directory(run.home.RuntimeDir());
    const WindowHandle window = run.WaitForWindow(directory);
    ASSERT_TRUE(window);
    EXPECT_TRUE(MainWindowOnScreen().has_value());
    ASSERT_TRUE(directory.Close(window));
    EXPECT_EQ(run.WaitForExit(), 0);
}
