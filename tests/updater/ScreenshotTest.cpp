// Under its own X server: the real updater's window as the program composes it.
#include "tests/support/TempHome.h"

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

QString UpdaterProgram()
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    return QString::fromUtf8(bin != nullptr ? bin : ".") + "/pellwick";
}

// The window's area: the part of the screen that is not the empty black root.
QRect Painted(const QImage& shot)
{
    QRect area;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            if (qGray(shot.pixel(x, y)) > 40) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

} // namespace

TEST(UpdaterScreenshot, TheWindowWithItsButtonsAndList)
{
    TempHome home;
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:1/\r\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home.Path().string()));
    env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(home.RuntimeDir().string()));
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompter.log").string()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(UpdaterProgram(), {});
    ASSERT_TRUE(process.waitForStarted(10000));

    QImage shot;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (Painted(shot).width() >= 490) {
            break;
        }
        QTest::qWait(100);
    }
    shot.save("updater-window.png");
    const QRect window = Painted(shot);
    EXPECT_GE(window.width(), 490);
    EXPECT_LE(window.width(), 510);
    EXPECT_GE(window.height(), 250);
    EXPECT_LE(window.height(), 270);
    // The two buttons carry dark text along their row; the progress row in between is empty.
    const auto darkIn = [&shot, &window](QRect r) {
        int dark = 0;
        r.translate(window.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                dark += qGray(shot.pixel(x, y)) < 90 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn({12, 20, 97, 16}), 30);   // "Offline Update..."
    EXPECT_GT(darkIn({356, 20, 129, 16}), 30); // "Check For Update"
    EXPECT_EQ(darkIn({8, 48, 481, 64}), 0);    // progress hidden
    EXPECT_GT(darkIn({2, 122, 60, 18}), 5);    // the list's "Msg" header

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}
