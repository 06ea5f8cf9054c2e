// Under its own X server, the whole road of an update: the display program with auto-update on starts the
// real updater, which finds a newer version on the fake site, closes the display program through the window
// directory, downloads the package with its progress on screen and applies it.
#include "appkit/LogPrompter.h"
#include "appkit/UpdateLinks.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/updater/UpdaterFixtures.h"
#include "tests/updater/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The share of the progress bar's groove (the updater's window at window) that is filled.
double BarFilled(const QImage& shot, const QRect& window)
{
    const int y = window.top() + 64 + 12;
    int filled = 0;
    int inside = 0;
    for (int x = window.left() + 12; x < window.left() + 8 + 481 - 4; ++x) {
        const QRgb p = shot.pixel(x, y);
        ++inside;
        filled += (qBlue(p) > 150 && qRed(p) < 120) ? 1 : 0;
    }
    return inside > 0 ? static_cast<double>(filled) / inside : 0.0;
}

} // namespace

TEST(KestravUpdate, TheDisplayStartsTheUpdaterWhichClosesItDownloadsAndApplies)
{
    KestravProcess kestrav;
    const TempHome& home = kestrav.home;
    WriteProgramFolder(home, SampleProgramSettings(), "1");
    const std::string settings = home.ReadFile("Kestrav.ini");
    home.WriteFile("Kestrav.ini", settings + "[BYHAND]\r\nKEY=1\r\n"); // gone once the display saves
    fs::create_symlink(BuiltProgram("pellwick").toStdString(), home.Path() / UpdaterProgramName);
    fs::create_symlink(BuiltProgram("fake_loader").toStdString(), home.Path() / "Loader");

    const std::string names = "VIPER1\r\nEAGLE2\r\nCOLT3\r\n";
    const std::string data = Noise(240000, 11);
    const std::string package =
        UpdatePackage({{"update.lst", "VERSION*2.0.3\r\n" + CopyLine("FriendlyNames.ini", names) + "\r\n" +
                                          CopyLine("Kestrav.dat", data) + "\r\n"},
                       {"FriendlyNames.ini", names},
                       {"Kestrav.dat", data}});
    const auto packageFile = home.WriteFile("site/kestrav-2.0.3.zupd", package);
    const fs::path release = home.Path() / "release";
    UpdateSite site(home);
    ASSERT_TRUE(
        site.Start({"--app", "Kestrav", "--version-path", "/updates/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                    "--answer", "#Patch*http://127.0.0.1:{port}/files/kestrav-2.0.3.zupd*2.0.3", "--package",
                    QString::fromStdString(packageFile.string()), "--package-path", "/files/kestrav-2.0.3.zupd",
                    "--chunks", "4096", "--hold-at", QString::number(package.size() / 2), "--release-file",
                    QString::fromStdString(release.string())}));
    home.WriteFile("update.txt",
                   "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                       "/updates/\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\nDOCS=https://example.org/docs\r\n"
                       "MAIL=team@example.org\r\n");

    kestrav.Start(false, false);

    // The updater closes the display program before it downloads; the display ends as its Exit does.
    (void)QTest::qWaitFor([&kestrav] { return kestrav.process.state() == QProcess::NotRunning; }, HangMs());
    ASSERT_EQ(kestrav.process.state(), QProcess::NotRunning);
    EXPECT_EQ(kestrav.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kestrav.process.exitCode(), 0);
    EXPECT_EQ(home.ReadFile("Kestrav.ini"), settings);
    EXPECT_FALSE(FileWindowDirectory(home.RuntimeDir()).FindWindow("Kestrav v2.0.2"));

    // Half the package has come: the updater's window shows the bar half filled.
    QImage shot;
    QRect window;
    double filled = 0;
    QDeadlineTimer deadline(HangMs());
    while (!deadline.hasExpired()) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        window = UpdaterWindowIn(shot);
        filled = window.width() >= 490 ? BarFilled(shot, window) : 0.0;
        if (filled > 0.35) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save("updater-progress.png");
    EXPECT_GT(filled, 0.35);
    EXPECT_LT(filled, 0.65);
    EXPECT_FALSE(fs::exists(home.Path() / "Kestrav.dat"));

    home.WriteFile("release", "");
    (void)QTest::qWaitFor([&home] { return fs::exists(home.Path() / "loader-ran.txt"); }, HangMs());
    EXPECT_EQ(home.ReadFile("loader-ran.txt"), "arguments:\n(no Loader.lst)\n");
    EXPECT_EQ(home.ReadFile("FriendlyNames.ini"), names);
    EXPECT_EQ(home.ReadFile("Kestrav.dat"), data);
    EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
    const std::string log = home.ReadFile("Update.log");
    EXPECT_NE(log.find("> Version information found. Upgrade Package version is 2.0.3.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("> Copied file " + (home.Path() / "Kestrav.dat").string() + "\r\n"), std::string::npos) << log;

    const auto boxes = kestrav.Boxes(); // the updater's boxes go to the same log
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "New update 2.0.3");
    ASSERT_EQ(site.Requests().size(), 2u);
    EXPECT_EQ(site.Requests()[1].substr(0, 11), "OK package ");

    // The updater's window is gone with it.
    (void)QTest::qWaitFor(
        [] { return PaintedArea(QGuiApplication::primaryScreen()->grabWindow(0).toImage()).isEmpty(); }, HangMs());
    EXPECT_TRUE(PaintedArea(QGuiApplication::primaryScreen()->grabWindow(0).toImage()).isEmpty());
}
