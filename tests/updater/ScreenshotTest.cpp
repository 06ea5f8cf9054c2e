// Under its own X server: the real updater's window as the program composes it.
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tests/updater/UpdaterFixtures.h"
#include "tests/updater/UpdaterWindow.h"

#include "updater/core/UpdaterRun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include <cstdlib>

namespace {

constexpr std::uint32_t ReturnKey = 0xff0d; // XK_Return

// Starts the real updater, as a user does (no arguments), in the program folder of home; its boxes are written to a
// log and answered with their default button, or with realBoxes the real ones show.
void StartUpdater(QProcess& process, const TempHome& home, bool realBoxes = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompter.log").string()));
    if (realBoxes) {
        env.remove("HALVERN_PROMPTER");
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(BuiltProgram("pellwick"), {});
}

} // namespace

TEST(UpdaterScreenshot, TheWindowWithItsButtonsAndList)
{
    TempHome home;
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:1/\r\n");
    QProcess process;
    StartUpdater(process, home);
    ASSERT_TRUE(process.waitForStarted(HangMs()));

    QImage shot;
    QDeadlineTimer deadline(HangMs());
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect area = UpdaterWindowIn(shot);
        // Painted, and the check has ended with its second line.
        if (area.width() >= 490 && DarkIn(shot, QRect(2, 156, 200, 14).translated(area.topLeft())) > 30) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save("updater-window.png");
    const QRect window = UpdaterWindowIn(shot);
    EXPECT_GE(window.width(), 490);
    EXPECT_LE(window.width(), 510);
    EXPECT_GE(window.height(), 250);
    EXPECT_LE(window.height(), 270);
    // The two buttons carry dark text along their row; the progress row in between is empty; the list holds
    // the check's two lines under its header.
    const auto darkIn = [&shot, &window](QRect r) { return DarkIn(shot, r.translated(window.topLeft())); };
    EXPECT_GT(darkIn({12, 20, 97, 16}), 30);   // "Offline Update..."
    EXPECT_GT(darkIn({356, 20, 129, 16}), 30); // "Check For Update"
    EXPECT_EQ(darkIn({8, 48, 481, 64}), 0);    // progress hidden
    EXPECT_GT(darkIn({2, 122, 60, 18}), 5);    // the list's "Msg" header
    EXPECT_GT(darkIn({2, 142, 200, 30}), 60);  // "Checking for a new version...", "Connection Error (#10061)"

    // Ended as its close box ends it, with the code of a check that got no answer (nothing listens at the address).
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(HangMs()));
    EXPECT_EQ(process.exitCode(), UpdaterRun::ExitCheckFailed);
}

// A download that fails ends the update: the window's list says why (progress and "Cancel" gone) and a box in front
// of it says so too; once the user has read the box, the updater ends by itself.
TEST(UpdaterScreenshot, ADownloadErrorIsToldInABoxAndEndsTheUpdater)
{
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    TempHome home;
    UpdateSite site(home);
    home.WriteFile("served.zupd", "not a package");
    ASSERT_TRUE(site.Start({"--app", "Kestrav", "--version-path", "/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                            "--answer", "#Patch*http://127.0.0.1:{port}/p.zupd*2.0.3", "--package",
                            QString::fromStdString((home.Path() / "served.zupd").string()), "--package-path", "/p.zupd",
                            "--status", "HTTP/1.0 404 Not Found"}));
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() + "\r\n");
    QProcess process;
    StartUpdater(process, home, true);
    ASSERT_TRUE(process.waitForStarted(HangMs()));
    const auto shows = [&](const std::string& title) {
        return QTest::qWaitFor(
                   [&] { return x11.WindowOnScreen(title).has_value() || process.state() != QProcess::Running; },
                   HangMs()) &&
               x11.WindowOnScreen(title).has_value();
    };

    // The "#Patch" question, answered Yes (its default) as a user does; the package then cannot be had.
    ASSERT_TRUE(shows("New update 2.0.3"));
    ASSERT_TRUE(x11.FocusOn("New update 2.0.3"));
    x11.Tap(ReturnKey);
    x11.Sync();
    ASSERT_TRUE(shows("Error")) << "no box told the failed download";
    QImage shot;
    QRect window;
    const auto painted = [&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        window = UpdaterWindowIn(shot);
        const std::optional<QRect> box = x11.WindowOnScreen("Error");
        return window.width() >= 490 && box && DarkIn(shot, *box) > 200;
    };
    EXPECT_TRUE(QTest::qWaitFor(painted, HangMs()));
    shot.save("updater-download-error.png");
    // The list ends with the error's lines, where the box does not cover it (a window manager puts the box over
    // the window).
    const std::optional<QRect> box = x11.WindowOnScreen("Error");
    ASSERT_TRUE(box);
    QRect list = QRect(2, 142, 300, 100).translated(window.topLeft());
    if (box->intersects(list)) {
        list.setTop(box->bottom() + 4);
    }
    EXPECT_GT(DarkIn(shot, list), 60);

    // Read and closed: the updater ends, with nothing changed, and its code says that the update was not applied.
    ASSERT_TRUE(x11.FocusOn("Error"));
    x11.Tap(ReturnKey);
    x11.Sync();
    ASSERT_TRUE(process.waitForFinished(HangMs()));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), UpdaterRun::ExitNotUpdated);
}
