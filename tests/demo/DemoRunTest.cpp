// The programs that compose the display or the server end by themselves, run as a user runs them:
// `scripts/demo` without a display (its headless branch drives the display's application object through
// kestrav_headless) on free ports with a short picture time, the display's load bench for a short load, and the
// server's window bench under its own X server. Each runs to its end with code 0; the demo prints where its
// screenshots are, writes them, and leaves no peer of its own running. Beside a display that runs from its
// folder the headless display does not run: it says so and ends with a code other than 0, and so does the
// demo, which names no screenshot (not those of an earlier demo either). An end that could not save everything
// gives its code to the headless display and the demo. On a full disk no picture is left cut, and the demo names
// only pictures written whole.
#include "common/IniDocument.h"
#include "display/shell/ShellRules.h"
#include "tests/demo/DemoProcesses.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// What the pictures of an earlier demo hold, to tell them from new ones.
QImage EarlierPicture()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return picture;
}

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
    ExpectGroupGone(run.Group, HangMs());
}

TEST(DemoRun, BesideARunningDisplayTheHeadlessDemoSaysThatItsDisplayDidNotRun)
{
    TempHome root;
    const fs::path home = root.Path() / "demo-home";
    const int base = FreeBasePort();
    ASSERT_GT(base, 0) << "no four free ports";
    ASSERT_TRUE(WriteDemoFolder(home, base));
    // The screenshots of an earlier demo in that folder.
    const std::vector<fs::path> earlier = {home / "demo-screenshot.png", home / "demo-screenshot-simulator.png"};
    for (const fs::path& file : earlier) {
        ASSERT_TRUE(EarlierPicture().save(Q(file), "PNG"));
    }
    const QString bin = QString::fromLocal8Bit(qgetenv("HALVERN_BIN_DIR"));

    // The display program, started by hand from the demo folder: it runs once its window is registered.
    const fs::path displayRun = root.Path() / "display-run";
    fs::create_directories(displayRun);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HALVERN_HOME", Q(home));
    env.insert("WINEPREFIX", Q(home / "wine"));
    QProcessEnvironment displayEnv = env;
    displayEnv.insert("HALVERN_RUNTIME_DIR", Q(displayRun));
    displayEnv.insert("HALVERN_PROMPTER", "log:" + Q(root.Path() / "display-prompts.log"));
    QProcess display;
    display.setProcessEnvironment(displayEnv);
    display.setProcessChannelMode(QProcess::ForwardedChannels);
    display.start(bin + "/kestrav", {});
    ASSERT_TRUE(display.waitForStarted(HangMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::is_empty(displayRun); }, HangMs())) << "the display did not start";

    // kestrav_headless on that folder: the display did not run, and whoever started it is told so.
    QProcessEnvironment headlessEnv = env;
    headlessEnv.insert("HALVERN_RUNTIME_DIR", Q(root.Path() / "headless-run"));
    headlessEnv.insert("HALVERN_PROMPTER", "log:" + Q(root.Path() / "headless-prompts.log"));
    QProcess headless;
    headless.setProcessEnvironment(headlessEnv);
    const fs::path picture = root.Path() / "headless.png";
    const ProgramRun alone = RunToEnd(headless, bin + "/kestrav_headless", {"1", Q(picture)});
    ASSERT_TRUE(alone.Started);
    ASSERT_TRUE(alone.Ended) << alone.Said;
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(headless.exitCode(), 0) << alone.Said;
    EXPECT_NE(alone.Said.find("the display did not run"), std::string::npos) << alone.Said;
    EXPECT_FALSE(fs::exists(picture));
    ExpectGroupGone(alone.Group);

    // scripts/demo on that folder: it ends with the headless display's code and names no screenshot.
    QProcess demo;
    const ProgramRun run = RunHeadlessDemoScript(demo, home, base);
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(run.Ended) << "the demo did not end\n" << run.Said;
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), headless.exitCode()) << run.Said;
    EXPECT_NE(demo.exitCode(), 0) << run.Said;
    EXPECT_FALSE(run.Out.contains("Screenshot")) << run.Said;
    EXPECT_NE(run.Said.find("the display did not run"), std::string::npos) << run.Said;
    for (const fs::path& file : earlier) {
        EXPECT_EQ(QImage(Q(file)).convertToFormat(QImage::Format_RGB32), EarlierPicture()) << file;
    }
    ExpectGroupGone(run.Group);

    // The display runs on, and its own end goes as ever.
    ASSERT_EQ(display.state(), QProcess::Running);
    display.terminate();
    ASSERT_TRUE(display.waitForFinished(HangMs()));
    EXPECT_EQ(display.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(display.exitCode(), 0);
}

TEST(DemoRun, AnEndThatCouldNotSaveGivesItsCodeToTheHeadlessDemo)
{
    TempHome root;
    const fs::path home = root.Path() / "demo-home";
    const int base = FreeBasePort();
    ASSERT_GT(base, 0) << "no four free ports";
    ASSERT_TRUE(WriteDemoFolder(home, base));
    // A frequencies file larger than any the display reads: it is kept as it is, so the end cannot save the
    // theater's frequencies.
    const fs::path frequencies = home / "Theaters" / "Demo_Frequencies.dat";
    fs::resize_file(frequencies, IniDocument::MaxFileBytes + 1);
    // And a folder where the first screenshot goes: a step of the headless display's own fails as well.
    const fs::path shot = home / "demo-screenshot.png";
    fs::create_directories(shot);

    QProcess demo;
    const ProgramRun run = RunHeadlessDemoScript(demo, home, base);
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(run.Ended) << "the demo did not end\n" << run.Said;
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    // The end's own code, the demo's too.
    EXPECT_EQ(demo.exitCode(), ExitNotSaved) << run.Said;
    EXPECT_NE(run.Said.find("Some data could not be saved"), std::string::npos) << run.Said;
    EXPECT_NE(run.Said.find("kestrav_headless: cannot write " + shot.string()), std::string::npos) << run.Said;
    // The display ran: the screenshot it saved is named, and only that one.
    const fs::path simulator = home / "demo-screenshot-simulator.png";
    EXPECT_TRUE(run.Out.contains(QRegularExpression("^Screenshot: " + QRegularExpression::escape(Q(simulator)) + "$",
                                                    QRegularExpression::MultilineOption)))
        << run.Said;
    EXPECT_FALSE(run.Out.contains("Screenshots:")) << run.Said;
    EXPECT_FALSE(QImage(Q(simulator)).isNull());
    EXPECT_EQ(fs::file_size(frequencies), IniDocument::MaxFileBytes + 1);
    ExpectGroupGone(run.Group);
}

// The demo folder's disk is full when the headless display takes its pictures: a picture that could not be written
// whole is not left as a cut file (nor as a temporary one), and the demo names no picture that it did not write
// whole: it says that it has none, and why is said above it.
TEST(DemoRun, OnAFullDiskTheHeadlessDemoNamesNoPictureThatWasNotWrittenWhole)
{
    TempHome root;
    const fs::path home = root.Path() / "demo-home";
    fs::create_directories(home);
    const Tmpfs disk(home, "size=64m");
    if (!disk.Problem().empty()) {
        GTEST_SKIP() << "no small disk of the test's own: " << disk.Problem();
    }
    const int base = FreeBasePort();
    ASSERT_GT(base, 0) << "no four free ports";
    ASSERT_TRUE(WriteDemoFolder(home, base));
    // Room for the programs' small files, none for a picture.
    ASSERT_TRUE(LeaveFree(home, 8 * 1024));

    QProcess demo;
    const ProgramRun run = RunHeadlessDemoScript(demo, home, base);
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(run.Ended) << "the demo did not end\n" << run.Said;
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(demo.exitCode(), 0) << run.Said;
    EXPECT_FALSE(run.Out.contains("Screenshot")) << run.Said;
    EXPECT_NE(run.Said.find("kestrav_headless: cannot write " + (home / "demo-screenshot.png").string() + ": "),
              std::string::npos)
        << run.Said;
    EXPECT_NE(run.Said.find("scripts/demo: no screenshot was written"), std::string::npos) << run.Said;
    for (const fs::directory_entry& entry : fs::directory_iterator(home)) {
        EXPECT_EQ(entry.path().filename().string().find("screenshot"), std::string::npos)
            << "left: " << entry.path() << " (" << (entry.is_regular_file() ? entry.file_size() : 0) << " bytes)";
    }
    ExpectGroupGone(run.Group);
}
