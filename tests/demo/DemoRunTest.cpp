// The programs that compose the display or the server end by themselves, run as a user runs them:
// `scripts/demo` without a display (its headless branch drives the display's application object through
// kestrav_headless) on free ports with a short picture time, the display's load bench for a short load, and the
// server's window bench under its own X server. Each runs to its end with code 0; the demo prints where its
// screenshots are, writes them, and leaves no peer of its own running.
#include "tests/demo/DemoProcesses.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

} // namespace

TEST(DemoRun, TheHeadlessDemoEndsByItself)
{
    // The script from a folder of its own, so that its demo folder is the test's: the script itself, unchanged.
    TempHome root;
    fs::create_directories(root.Path() / "scripts");
    for (const char* script : {"demo", "install-deps"}) {
        const fs::path to = root.Path() / "scripts" / script;
        fs::copy_file(fs::path(HALVERN_SOURCE_DIR) / "scripts" / script, to);
        fs::permissions(to, fs::perms::owner_all);
    }
    const int base = FreeBasePort();
    ASSERT_GT(base, 0) << "no four free ports";

    QProcess demo;
    demo.setProcessEnvironment(HeadlessDemoEnvironment(base, 2));
    const ProgramRun run =
        RunToEnd(demo, "bash", {QString::fromStdString((root.Path() / "scripts" / "demo").string())});
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(run.Ended) << "the demo did not end\n" << run.Said;
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << run.Said;
    const QString& out = run.Out;

    // "Screenshots: A and B", both written.
    const QRegularExpressionMatch line =
        QRegularExpression("^Screenshots: (\\S.*) and (\\S.*)$", QRegularExpression::MultilineOption).match(out);
    ASSERT_TRUE(line.hasMatch()) << out.toStdString();
    for (const int shot : {1, 2}) {
        const QString file = line.captured(shot).trimmed();
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(file.startsWith(QString::fromStdString(root.Path().string())));
        const QImage picture(file);
        EXPECT_FALSE(picture.isNull());
        EXPECT_GT(picture.width(), 100);
    }
    // The server, the fake peers and the display are gone with the script.
    ExpectGroupGone(run.Group);
}

TEST(DemoRun, TheDisplaysLoadBenchEndsByItself)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DEMO_BASE_PORT");
    QProcess bench;
    bench.setProcessEnvironment(env);
    const QString program = QString::fromLocal8Bit(qgetenv("HALVERN_BIN_DIR")) + "/kestrav_loadbench";
    const ProgramRun run =
        RunToEnd(bench, program, {"--load", "2:10:2", "--seconds", "1", "--width", "800", "--height", "600"});
    ASSERT_TRUE(run.Started) << program.toStdString();
    ASSERT_TRUE(run.Ended) << "the load bench did not end\n" << run.Said;
    EXPECT_EQ(bench.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bench.exitCode(), 0) << run.Said;
    // One row for the load, measured.
    EXPECT_TRUE(run.Out.contains(QRegularExpression("^2 \\+ 10 @ 2 +\\d", QRegularExpression::MultilineOption)))
        << run.Said;
    // The server and the feeder it started are gone with it.
    ExpectGroupGone(run.Group);
}

TEST(DemoRun, TheServersWindowBenchEndsByItself)
{
    // Under an X server and a window manager of its own, as it is run by hand: a short load, the main window
    // going and coming back, the window manager held a while at each cycle.
    QProcess bench;
    const QString program = QString::fromLocal8Bit(qgetenv("HALVERN_BIN_DIR")) + "/dunmarle_windowbench";
    const ProgramRun run =
        RunToEnd(bench, QString(HALVERN_SOURCE_DIR) + "/scripts/with-xvfb",
                 {"--wm", program, "--displays", "2", "--seconds", "1", "--cycle-ms", "250", "--hold-ms", "100"});
    ASSERT_TRUE(run.Started) << program.toStdString();
    ASSERT_TRUE(run.Ended) << "the window bench did not end\n" << run.Said;
    EXPECT_EQ(bench.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bench.exitCode(), 0) << run.Said;
    // The load tool's row for the two displays, measured, and the windows' line: cycles run, the window back.
    EXPECT_TRUE(run.Out.contains(QRegularExpression("^ +2  dunmarle +\\d", QRegularExpression::MultilineOption)))
        << run.Said;
    EXPECT_TRUE(run.Out.contains(QRegularExpression("^server windows: [1-9]\\d* cycles every 250 ms, window manager "
                                                    "held 100 ms each.*main window on the screen at the end$",
                                                    QRegularExpression::MultilineOption)))
        << run.Said;
    // The load tool, the X server and the window manager are gone with it (the X server is told to end as
    // the bench ends, and ends in its own time).
    ExpectGroupGone(run.Group, HangMs);
}
