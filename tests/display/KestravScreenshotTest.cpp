// Under its own X server: the real program's main window with its menus, bottom bar and tool windows.
#include "platform/sys/WindowDirectory.h"
#include "tests/display/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

bool IsTitleBlue(QRgb pixel)
{
    return qRed(pixel) < 30 && qGreen(pixel) < 30 && qBlue(pixel) > 160;
}

} // namespace

TEST(KestravScreenshot, MainWindowMenusBarAndToolWindows)
{
    TempHome home;
    const DisplaySettings settings = SampleProgramSettings();
    WriteProgramFolder(home, settings, "0");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home.Path().string()));
    env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(home.RuntimeDir().string()));
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompter.log").string()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    process.start(QString::fromUtf8(bin != nullptr ? bin : ".") + "/kestrav", {});
    ASSERT_TRUE(process.waitForStarted(10000));

    FileWindowDirectory directory(home.RuntimeDir());
    QDeadlineTimer deadline(30000);
    WindowHandle window;
    while (!window && !deadline.hasExpired() && process.state() == QProcess::Running) {
        window = directory.FindWindow("Kestrav v2.0.2");
        QTest::qWait(50);
    }
    ASSERT_TRUE(window);

    // Waits until every visible tool window's title strip is painted. The strip's left end, before the
    // close button, is blue on every window, whatever its width (the minimap's follows the theater).
    const ToolWindowId windows[] = {ToolWindowId::Bull,    ToolWindowId::Cursor, ToolWindowId::View,
                                    ToolWindowId::Clients, ToolWindowId::Areas,  ToolWindowId::Rec,
                                    ToolWindowId::MiniMap, ToolWindowId::Freq};
    auto sample = [&settings](const QImage& image, ToolWindowId id) {
        const ToolWindowState& s = settings.Settings.State(id);
        return image.pixel(s.X / 15 + 1, s.Y / 15 + 2);
    };
    // The pixels of the current theater's picture (64 x 64 of one colour at zoom 1, partly under the
    // clients window) on the map.
    auto pictureShown = [](const QImage& image) {
        int picture = 0;
        for (int y = 0; y < 780; ++y) {
            for (int x = 0; x < 1200; ++x) {
                picture += image.pixel(x, y) == qRgb(40, 90, 160) ? 1 : 0;
            }
        }
        return picture;
    };
    QImage shot;
    QDeadlineTimer painted(20000);
    for (;;) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        bool all = pictureShown(shot) > 1000;
        for (ToolWindowId id : windows) {
            all = all && (settings.Settings.State(id).Hidden || IsTitleBlue(sample(shot, id)));
        }
        if (all || painted.hasExpired()) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save("kestrav-main-window.png");

    for (ToolWindowId id : windows) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(IsTitleBlue(sample(shot, id)), !settings.Settings.State(id).Hidden);
    }
    // The map shows the theater's picture from the start.
    EXPECT_GT(pictureShown(shot), 1000);
    // The menu bar carries text along the top edge of the main window.
    int dark = 0;
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 22; ++y) {
            dark += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 50);
    // The bottom bar: a pressed toggle (the window is shown) is filled blue, and there are five.
    int pressed = 0;
    for (int y = 600; y < shot.height(); ++y) {
        int inRow = 0;
        int run = 0;
        for (int x = 0; x < shot.width(); ++x) {
            run = IsTitleBlue(shot.pixel(x, y)) ? run + 1 : 0;
            inRow += run == 50 ? 1 : 0;
        }
        pressed = std::max(pressed, inRow);
    }
    EXPECT_EQ(pressed, 5);

    ASSERT_TRUE(directory.Close(window));
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}
