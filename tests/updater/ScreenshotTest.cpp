// Under its own X server: the real updater's window as the program composes it.
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tests/updater/UpdaterFixtures.h"
#include "tests/updater/UpdaterWindow.h"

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

// Starts the real updater, as a user does (no arguments), in the program folder of home.
void StartUpdater(QProcess& process, const TempHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompter.log").string()));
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
    ASSERT_TRUE(process.waitForStarted(HangMs));

    QImage shot;
    QDeadlineTimer deadline(HangMs);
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

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(HangMs));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(UpdaterScreenshot, ADownloadErrorShowsThatTheDownloadHasEnded)
{
    TempHome home;
    UpdateSite site(home);
    home.WriteFile("served.zupd", "not a package");
    ASSERT_TRUE(site.Start({"--app", "Kestrav", "--version-path", "/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                            "--answer", "#Patch*http://127.0.0.1:{port}/p.zupd*2.0.3", "--package",
                            QString::fromStdString((home.Path() / "served.zupd").string()), "--package-path", "/p.zupd",
                            "--status", "HTTP/1.0 404 Not Found"}));
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() + "\r\n");
    QProcess process;
    StartUpdater(process, home);
    ASSERT_TRUE(process.waitForStarted(HangMs));

    // The "#Patch" question is answered Yes (the default); the package then cannot be had.
    QImage shot;
    QRect window;
    QDeadlineTimer deadline(HangMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        window = UpdaterWindowIn(shot);
        if (window.width() >= 490 && site.Requests().size() >= 2 &&
            DarkIn(shot, QRect(2, 190, 300, 40).translated(window.topLeft())) > 60) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save("updater-download-error.png");
    // The label, the bar and the "Cancel" button are gone; the error's two lines follow the first three.
    EXPECT_EQ(DarkIn(shot, QRect(8, 48, 481, 64).translated(window.topLeft())), 0);
    EXPECT_GT(DarkIn(shot, QRect(2, 190, 300, 40).translated(window.topLeft())), 60);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(HangMs));
    EXPECT_EQ(process.exitCode(), 0);
}
