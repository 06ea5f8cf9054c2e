// The programs that compose the display or the server end by themselves, run as a user runs them:
// `scripts/demo` without a display (its headless branch drives the display's application object through
// kestrav_headless) on free ports with a short picture time, the display's load bench for a short load, and the
// server's window bench under its own X server. Each runs to its end with code 0; the demo prints where its
// screenshots are, writes them, and leaves no peer of its own running.
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The demo builds nothing here (the test build's programs are there), but it starts a server, four peers and the
// display, and lets the picture build up for a few seconds: far above what it takes.
constexpr int DemoBoundMs = 4 * HangMs;

// The first of four consecutive ports on 127.0.0.1 that are free now.
int FreeBasePort()
{
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> bases(20000, 60000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = bases(random);
        std::vector<std::unique_ptr<QTcpServer>> held;
        for (int port = base; port < base + 4; ++port) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
                break;
            }
            held.push_back(std::move(server));
        }
        if (held.size() == 4) {
            return base;
        }
    }
    return 0;
}

// Starts program in a process group of its own, so that whatever it leaves behind can be found, and killed
// should the test give up on it.
void StartInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setChildProcessModifier([] { ::setsid(); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
}

// Whether any process of the group is still running.
bool GroupAlive(qint64 group)
{
    return ::kill(-static_cast<pid_t>(group), 0) == 0 || errno != ESRCH;
}

void KillGroup(QProcess& process)
{
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(HangMs);
}

// A program run in a group of its own until it ends (or the bound passes, when the group is killed).
struct ProgramRun {
    bool Started = false;
    bool Ended = false;
    qint64 Group = 0;
    QString Out;
    // The standard output and the standard error, for a failure's message.
    std::string Said;
};

ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments)
{
    ProgramRun run;
    StartInOwnGroup(process, program, arguments);
    run.Started = process.waitForStarted(HangMs);
    if (!run.Started) {
        return run;
    }
    run.Group = process.processId();
    run.Ended = process.waitForFinished(DemoBoundMs);
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Said = run.Out.toStdString() + QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    if (!run.Ended) {
        KillGroup(process);
    }
    return run;
}

// Nothing of the group is left within graceMs (a process told to end as the group's leader ends may take its
// own time); what is left is killed.
void ExpectGroupGone(qint64 group, int graceMs = 0)
{
    QDeadlineTimer bound(graceMs);
    while (GroupAlive(group) && !bound.hasExpired()) {
        ::usleep(10000);
    }
    EXPECT_FALSE(GroupAlive(group));
    if (GroupAlive(group)) {
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    }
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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "HALVERN_HOME", "HALVERN_RUNTIME_DIR", "HALVERN_PROMPTER",
                             "WINEPREFIX", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    env.insert("DEMO_BASE_PORT", QString::number(base));
    env.insert("DEMO_SECONDS", "2");
    // The programs of this build, used as it is configured.
    env.insert("HALVERN_DEMO_BUILD", HALVERN_BUILD_DIR);
    env.insert("HALVERN_JOBS", "1");
    QProcess demo;
    demo.setProcessEnvironment(env);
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
