// scripts/demo without a display, stopped as a user stops it at the moments that once held it or damaged its
// folder. A job of the demo that does not end at its first SIGTERM (one that ignores it, one that is stopped,
// one that ignores only the first) is ended all the same, by SIGKILL after the grace time where nothing else
// ends it, and the demo names what it killed. A start stopped while it makes its folder leaves no folder and no
// part of one, and the next start makes it whole; two starts at once make and use it once. A stop during the
// build (its configuration or its compile) ends cmake, ninja and the compilers. Each time nothing of the demo
// runs on, its display and server end in order (no lock of theirs is left), and the folder is free for the next
// demo. The jobs that misbehave are stand-ins, put in a build folder of the test's own beside this build's
// programs. And the demo run from a terminal's shell ends when the terminal is closed.
#include "tests/demo/DemoProcesses.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <linux/sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The processes of the demo's group whose command names a program of the stand-in build.
std::vector<LeftProcess> StandIns(pid_t group, const std::string& program)
{
    std::vector<LeftProcess> found;
    for (LeftProcess& p : ProcessesLeft(group)) {
        if (p.Command.find("/bin/" + program) != std::string::npos) {
            found.push_back(std::move(p));
        }
    }
    return found;
}

// A demo folder, alone in a folder of its own (so that nothing else of it can hide there), and four free ports.
struct DemoStop : ::testing::Test {
    TempHome temp;
    fs::path homes = temp.Path() / "homes";
    fs::path home = homes / "demo-home";
    int base = FreeBasePort();

    void SetUp() override
    {
        ASSERT_NE(base, 0) << "no four free ports in a row";
        fs::create_directories(homes);
    }
};

// A stand-in of the voice client that does not end at the demo's first SIGTERM.
struct StubbornJob {
    const char* What;
    const char* Body;
    StopTo To;
    int Signal;
    // The stand-in stops itself: the test waits for that rather than for its "ready".
    bool StopsItself;
    // The demo has to kill it.
    bool Killed;
};

TEST_F(DemoStop, AJobThatDoesNotEndAtItsFirstSigtermIsEndedAllTheSame)
{
    const StandInBuild build(temp.Path());
    ASSERT_EQ(build.Failure(), "");
    const fs::path standInLog = home / "stand-in.log";
    const std::vector<StubbornJob> jobs = {
        {"a voice client that ignores SIGTERM", "trap '' TERM\necho ready\nexec sleep 3600\n", StopTo::Group, SIGTERM,
         false, true},
        {"a stopped voice client", "echo ready\nkill -STOP $$\nexec sleep 3600\n", StopTo::Group, SIGHUP, true, false},
        {"a voice client that ignores its first SIGTERM",
         "trap 'echo \"the first SIGTERM ignored\" >>\"$HALVERN_HOME/stand-in.log\"; trap - TERM' TERM\n"
         "echo ready\nwhile :; do sleep 0.1; done\n",
         StopTo::Script, SIGTERM, false, false},
    };
    for (const StubbornJob& job : jobs) {
        SCOPED_TRACE(std::string(job.What) + ", " + SignalName(job.Signal) +
                     (job.To == StopTo::Group ? " to the demo's group" : " to the script"));
        build.Replace("fake_voiceclient", job.Body);
        fs::remove(standInLog);
        DemoScript demo(home, base, {{"HALVERN_DEMO_BUILD", Q(build.Path())}});
        ASSERT_GT(demo.Pid(), 0);
        ASSERT_TRUE(demo.Says("The demo runs in")) << demo.Output();
        // The stand-in is in its part, and the display runs (it holds its lock).
        if (job.StopsItself) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::vector<LeftProcess> found = StandIns(demo.Pid(), "fake_voiceclient");
                    return found.size() == 1 && found[0].State == 'T';
                },
                HangMs()))
                << Named(StandIns(demo.Pid(), "fake_voiceclient"));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return FileText(home / "voiceclient.out") == "ready\n"; }, HangMs()))
                << FileText(home / "voiceclient.out");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(home / "Kestrav.lock"); }, HangMs())) << demo.Output();

        Stop(demo, job.To, job.Signal);
        EXPECT_EQ(demo.Ended(HangMs()), 128 + job.Signal) << demo.Output();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
            << "programs of the stopped demo run on:\n"
            << Named(ProcessesLeft(demo.Pid(), home)) << demo.Output();
        const std::string killed = "scripts/demo: fake_voiceclient (pid ";
        const std::string why = " did not end within 10 seconds of being told to, so the demo killed it.";
        const std::size_t at = demo.Output().find(killed);
        if (job.Killed) {
            ASSERT_NE(at, std::string::npos) << demo.Output();
            EXPECT_NE(demo.Output().find(why, at), std::string::npos) << demo.Output();
        } else {
            EXPECT_EQ(demo.Output().find("so the demo killed it"), std::string::npos) << demo.Output();
        }
        if (std::string(job.Body).find("stand-in.log") != std::string::npos) {
            EXPECT_EQ(FileText(standInLog), "the first SIGTERM ignored\n");
        }
        ExpectNoLockLeft(home, demo.Output());
    }
}

// The signal that stops a start while it makes the demo folder.
struct MakingStop {
    StopTo To;
    int Signal;
    // What is there before the start: nothing, an empty folder (one named by DEMO_HOME), or an empty file system
    // mounted there (which cannot be removed). An empty folder is made whole in its place, and a stop leaves it
    // empty but for the demo's lock file.
    enum { Nothing, EmptyFolder, MountPoint } Before;
};

TEST_F(DemoStop, AStartStoppedWhileItMakesTheFolderLeavesNoneAndTheNextStartMakesItWhole)
{
    const StandInBuild build(temp.Path());
    ASSERT_EQ(build.Failure(), "");
    // The folder's writer writes all but the server's settings (as a stop once left it) and then waits to be
    // stopped.
    build.Replace("make_demo_data", "'" + StandInBuild::RealProgram("make_demo_data").string() +
                                        "' \"$@\"\nrm \"$1/Dunmarle.ini\"\necho \"the demo folder is half made\"\n"
                                        "exec sleep 3600\n");

    const std::vector<MakingStop> stops = {{StopTo::Group, SIGINT, MakingStop::Nothing},
                                           {StopTo::Group, SIGHUP, MakingStop::EmptyFolder},
                                           {StopTo::Script, SIGTERM, MakingStop::Nothing},
                                           {StopTo::Script, SIGTERM, MakingStop::MountPoint}};
    for (const MakingStop& stop : stops) {
        SCOPED_TRACE(SignalName(stop.Signal) + (stop.To == StopTo::Group ? " to the demo's group" : " to the script") +
                     (stop.Before == MakingStop::EmptyFolder  ? ", an empty folder before"
                      : stop.Before == MakingStop::MountPoint ? ", an empty mount point before"
                                                              : ""));
        std::unique_ptr<Tmpfs> mounted;
        if (stop.Before != MakingStop::Nothing) {
            fs::create_directories(home);
        }
        if (stop.Before == MakingStop::MountPoint) {
            mounted = std::make_unique<Tmpfs>(home);
            ASSERT_EQ(mounted->Problem(), "");
        }
        DemoScript demo(home, base, {{"HALVERN_DEMO_BUILD", Q(build.Path())}});
        ASSERT_GT(demo.Pid(), 0);
        ASSERT_TRUE(demo.SaysNow("the demo folder is half made")) << demo.Output();
        Stop(demo, stop.To, stop.Signal);
        EXPECT_EQ(demo.Ended(), 128 + stop.Signal) << demo.Output();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid()).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid()));
        // No folder, and no part of one under another name; a folder that was there is as empty as it was.
        const std::set<std::string> left = stop.Before == MakingStop::Nothing
                                               ? std::set<std::string>{}
                                               : std::set<std::string>{"demo-home", "demo-home/demo.lock"};
        EXPECT_EQ(FolderEntries(homes), left) << demo.Output();
        mounted.reset();
        fs::remove_all(home);
    }

    // The folder an earlier demo's start left when it was stopped in the middle: the demo does not trust it,
    // says so, and leaves it as it is.
    const fs::path fresh = temp.Path() / "fresh";
    ASSERT_TRUE(WriteDemoFolder(fresh, base));
    fs::create_directories(home / "Theaters");
    fs::copy_file(fresh / "Kestrav.ini", home / "Kestrav.ini");
    fs::copy_file(fresh / "Theaters" / "Demo.ini", home / "Theaters" / "Demo.ini");
    std::ofstream(home / "demo.lock").close();
    const std::set<std::string> half = FolderEntries(home);
    {
        DemoScript demo(home, base);
        EXPECT_EQ(demo.Ended(), 1) << demo.Output();
        EXPECT_NE(demo.Output().find(home.string() + " is not a whole demo folder"), std::string::npos)
            << demo.Output();
        EXPECT_EQ(FolderEntries(home), half);
    }
    fs::remove_all(home);

    // Two starts at once on no folder: one makes it and runs, the other finds it in use; the folder is whole.
    const int otherBase = FreeBasePort(base);
    ASSERT_NE(otherBase, 0);
    DemoScript first(home, base);
    DemoScript second(home, otherBase);
    const std::string runs = "The demo runs in";
    const auto settled = [&](DemoScript& demo) {
        return demo.Output().find(runs) != std::string::npos || demo.Ended(0) != -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(first) && settled(second); }, HangMs()))
        << first.Output() << second.Output();
    DemoScript& runner = first.Output().find(runs) != std::string::npos ? first : second;
    DemoScript& other = &runner == &first ? second : first;
    EXPECT_NE(runner.Output().find(runs), std::string::npos) << runner.Output();
    EXPECT_EQ(runner.Output().find("goes on with its folder"), std::string::npos) << runner.Output();
    EXPECT_EQ(other.Ended(), 1) << other.Output();
    EXPECT_NE(other.Output().find("a demo is running in " + home.string()), std::string::npos) << other.Output();
    EXPECT_TRUE(runner.Stop());
    const std::set<std::string> made = FolderEntries(homes);
    EXPECT_EQ(made.count("demo-home/Dunmarle.ini"), 1u);
    EXPECT_EQ(made.count("demo-home/Kestrav.ini"), 1u);
    // Nothing beside it: no part of a folder that the other start made.
    EXPECT_EQ(std::count_if(made.begin(), made.end(),
                            [](const std::string& name) { return name.find('/') == std::string::npos; }),
              1);
    ExpectNoLockLeft(home, runner.Output());
}

// The environment of a terminal's shell without a display for the demo on folder home and the ports from
// base, its headless display running until the demo is ended, built in the build folder build.
std::vector<std::string> TerminalEnvironment(const fs::path& home, int base, const fs::path& build,
                                             std::map<std::string, std::string> variables = {})
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "HALVERN_HOME", "HALVERN_RUNTIME_DIR", "HALVERN_PROMPTER",
                             "WINEPREFIX", "QT_QPA_PLATFORM"}) {
        variables[name] = "";
    }
    variables["DEMO_HOME"] = home.string();
    variables["DEMO_BASE_PORT"] = std::to_string(base);
    variables["DEMO_SECONDS"] = "3600";
    variables["HALVERN_DEMO_BUILD"] = build.string();
    variables.try_emplace("HALVERN_JOBS", "1");
    return CurrentEnvironmentWith(variables);
}

const fs::path Script = fs::path(HALVERN_SOURCE_DIR) / "scripts" / "demo";

// The line a person types for the demo, its exit code recorded in status by the line itself, which outlives
// the terminal.
std::string DemoLine(const fs::path& status)
{
    return PseudoTerminal::RecordingExit(PseudoTerminal::Quoted(Script.string()), status);
}

// When a stop comes during the build, and how: SIGTERM to the script (`kill PID` from elsewhere) or Ctrl+C
// typed in the terminal.
struct BuildStop {
    enum Step { Configure, Compile } During;
    int Signal;
};

TEST_F(DemoStop, AStopDuringTheBuildEndsTheBuild)
{
    // A first start's build folder; the compiles really run (not from the compiler cache), so that the stop
    // meets one. The demo runs from a terminal that stays open: what runs on can still write to it.
    const fs::path build = temp.Path() / "build";
    PseudoTerminal terminal(temp.Path(),
                            TerminalEnvironment(home, base, build, {{"HALVERN_JOBS", "2"}, {"CCACHE_DISABLE", "1"}}));
    ASSERT_TRUE(terminal.Started()) << terminal.Error();
    const std::vector<BuildStop> stops = {
        {BuildStop::Configure, SIGTERM},
        {BuildStop::Compile, SIGTERM},
        {BuildStop::Compile, SIGINT},
    };
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const BuildStop& stop = stops[i];
        SCOPED_TRACE(SignalName(stop.Signal) +
                     (stop.During == BuildStop::Configure ? " while cmake configures" : " while it compiles"));
        const fs::path status = temp.Path() / ("demo-status-" + std::to_string(i));
        ASSERT_TRUE(terminal.Type(DemoLine(status)));
        // The build's processes: cmake, ninja, the compilers.
        const auto ofBuild = [&] { return ProcessesLeft(-1, {}, build); };
        const auto meets = [&] {
            for (const LeftProcess& p : ofBuild()) {
                if (stop.During == BuildStop::Configure
                        ? p.Command.rfind("cmake -S", 0) == 0
                        : fs::exists(build / "build.ninja") && p.Command.find("cc1plus") != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(meets, HangMs())) << terminal.Shown();
        // The script, the first shell that runs it (the second is its "--run"): this test's, by its demo folder (the
        // demos of other tests may run meanwhile).
        pid_t script = 0;
        const std::string ofThisDemo = "DEMO_HOME=" + home.string() + '\0';
        for (const LeftProcess& p : ProcessesLeft(-1, {}, Script)) {
            if (p.Command.find(Script.string() + " --run") == std::string::npos &&
                FileText("/proc/" + std::to_string(p.Pid) + "/environ").find(ofThisDemo) != std::string::npos) {
                script = p.Pid;
            }
        }
        ASSERT_GT(script, 0) << terminal.Shown();
        const pid_t group = ::getpgid(script);
        if (stop.Signal == SIGINT) {
            ASSERT_TRUE(terminal.Type("\x03"));
        } else {
            ::kill(script, stop.Signal);
        }
        EXPECT_EQ(PseudoTerminal::WaitForRecordedExit(status, HangMs()), 128 + stop.Signal) << terminal.Shown();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(group).empty() && ofBuild().empty(); }, HangMs()))
            << "left of the build:\n"
            << Named(ofBuild()) << Named(ProcessesLeft(group)) << terminal.Shown();
        EXPECT_FALSE(fs::exists(home)) << terminal.Shown();
    }
    EXPECT_EQ(terminal.Shown().find("so the demo killed it"), std::string::npos) << terminal.Shown();
}

TEST_F(DemoStop, AClosedTerminalEndsTheDemo)
{
    // A terminal window without a display, whose shell runs the demo as a person types it.
    const fs::path status = temp.Path() / "demo-status";
    PseudoTerminal terminal(temp.Path(), TerminalEnvironment(home, base, HALVERN_BUILD_DIR));
    ASSERT_TRUE(terminal.Started()) << terminal.Error();
    ASSERT_TRUE(terminal.Type(DemoLine(status)));
    ASSERT_TRUE(terminal.WaitForText("The demo runs in", HangMs())) << terminal.Shown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(home / "Kestrav.lock"); }, HangMs())) << terminal.Shown();
    // The demo's process group, the job of the terminal's shell: that of its programs.
    const std::vector<LeftProcess> programs = ProcessesLeft(-1, home);
    ASSERT_FALSE(programs.empty());
    const pid_t group = programs.front().Group;

    terminal.Close();
    EXPECT_TRUE(terminal.WaitForShellEnd().has_value());
    EXPECT_EQ(PseudoTerminal::WaitForRecordedExit(status, HangMs()), 128 + SIGHUP) << terminal.Shown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(group, home).empty(); }, HangMs()))
        << "programs of the demo run on:\n"
        << Named(ProcessesLeft(group, home));
    ExpectNoLockLeft(home, terminal.Shown());

    // The folder is free for the next demo, which goes on with it.
    DemoScript next(home, base);
    EXPECT_TRUE(next.Says("The demo runs in", HangMs())) << next.Output();
    EXPECT_NE(next.Output().find("goes on with its folder " + home.string()), std::string::npos) << next.Output();
    EXPECT_TRUE(next.Stop());
    ExpectNoLockLeft(home, next.Output());
}

// Starts command (run by bash, its first argument log) in a session of its own with the process id pid, as the
// system may give the pid of a process that has ended to the next one started; -1 with errno where that pid
// cannot be had.
pid_t StartWithPid(pid_t pid, const std::string& command, const fs::path& log)
{
    // Made before the clone: the child only sets up its session and replaces itself.
    const std::string shell = "/bin/bash";
    const std::string dashC = "-c";
    const std::string logPath = log.string();
    char* const arguments[] = {const_cast<char*>(shell.c_str()), const_cast<char*>(dashC.c_str()),
                               const_cast<char*>(command.c_str()), const_cast<char*>(logPath.c_str()), nullptr};
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uint64_t>(&pid);
    args.set_tid_size = 1;
    const long child = ::syscall(SYS_clone3, &args, sizeof args);
    if (child == 0) {
        ::setsid();
        ::execve(arguments[0], arguments, environ);
        ::_exit(127);
    }
    return static_cast<pid_t>(child);
}

// A program of the user's that has nothing to do with the demo, given the pid of one of the demo's jobs once that
// job has ended and been reaped: every SIGTERM and SIGCONT it gets is noted in its log.
TEST_F(DemoStop, TheDemoSignalsNoProcessThatGotThePidOfAJobThatHasEnded)
{
    const StandInBuild build(temp.Path());
    ASSERT_EQ(build.Failure(), "");
    // The voice client keeps the demo's cleanup going until its grace time is over.
    build.Replace("fake_voiceclient", "trap '' TERM\necho ready\nexec sleep 3600\n");
    DemoScript demo(home, base, {{"HALVERN_DEMO_BUILD", Q(build.Path())}});
    ASSERT_GT(demo.Pid(), 0);
    ASSERT_TRUE(demo.Says("The demo runs in")) << demo.Output();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FileText(home / "voiceclient.out") == "ready\n"; }, HangMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(home / "Kestrav.lock"); }, HangMs())) << demo.Output();
    // The SIM client ends at once at its first SIGTERM.
    const std::vector<LeftProcess> sim = StandIns(demo.Pid(), "fake_simclient");
    ASSERT_EQ(sim.size(), 1u) << Named(ProcessesLeft(demo.Pid()));
    const pid_t simPid = sim[0].Pid;
    const fs::path proc = "/proc/" + std::to_string(simPid);

    Stop(demo, StopTo::Script, SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(proc); }, HangMs())) << "the SIM client was never reaped";
    const fs::path log = temp.Path() / "stranger.log";
    const pid_t stranger =
        StartWithPid(simPid,
                     "trap 'echo TERM >>\"$0\"' TERM; trap 'echo CONT >>\"$0\"' CONT; : >\"$0.ready\"; "
                     "while :; do sleep 0.05; done",
                     log);
    ASSERT_EQ(stranger, simPid) << "the pid could not be given on: " << std::strerror(errno);
    const fs::path ready = log.string() + ".ready";
    const bool started = QTest::qWaitFor([&] { return fs::exists(ready); }, HangMs());

    EXPECT_EQ(demo.Ended(HangMs()), 128 + SIGTERM) << demo.Output();
    int status = 0;
    const pid_t ended = ::waitpid(stranger, &status, WNOHANG);
    EXPECT_TRUE(started);
    EXPECT_EQ(ended, 0) << "the stranger was ended by the demo (status " << status << ")";
    EXPECT_EQ(FileText(log), "") << "the stranger was signalled";
    EXPECT_EQ(demo.Output().find("fake_simclient (pid"), std::string::npos) << demo.Output();
    EXPECT_NE(demo.Output().find("fake_voiceclient (pid "), std::string::npos) << demo.Output();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
        << Named(ProcessesLeft(demo.Pid(), home));
    ExpectNoLockLeft(home, demo.Output());
    if (ended == 0) {
        ::kill(-stranger, SIGKILL);
        ::waitpid(stranger, &status, 0);
    }
}

// An empty folder named by DEMO_HOME that cannot be removed (a file system mounted there) is made whole in its
// place; the next demo goes on with it.
TEST_F(DemoStop, AnEmptyFolderThatCannotBeRemovedIsUsedAsItIs)
{
    fs::create_directories(home);
    const Tmpfs mounted(home, "size=64m");
    ASSERT_EQ(mounted.Problem(), "");
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first start" : "the next start");
        DemoScript demo(home, base);
        ASSERT_TRUE(demo.Says("The demo runs in", HangMs())) << demo.Output();
        EXPECT_EQ(demo.Output().find("goes on with its folder") == std::string::npos, first) << demo.Output();
        EXPECT_TRUE(fs::is_regular_file(home / "Kestrav.ini"));
        EXPECT_TRUE(fs::is_regular_file(home / "Dunmarle.ini"));
        EXPECT_TRUE(demo.Stop());
        ExpectNoLockLeft(home, demo.Output());
    }
    // Nothing of the making is left in it.
    for (const fs::directory_entry& entry : fs::directory_iterator(home)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".making.", 0), std::string::npos) << entry.path();
    }
}

// Where the demo cannot make or use its folder, it says why, and makes nothing.
TEST_F(DemoStop, WhereTheFolderCannotBeMadeTheDemoSaysWhy)
{
    const fs::path file = homes / "a-file";
    std::ofstream(file) << "x";
    const fs::path readOnly = homes / "read-only";
    fs::create_directories(readOnly);
    const Tmpfs mounted(readOnly, "size=1m,ro");
    ASSERT_EQ(mounted.Problem(), "");
    const struct {
        const char* What;
        fs::path Home;
        std::string Says;
        // The system's reason, as the tool that failed gives it.
        std::string Reason;
    } cases[] = {
        {"in a file", file / "demo-home",
         "could not make its folder " + (file / "demo-home").string() + ": mkdir: ", ": File exists"},
        {"a file", file, "cannot use its folder " + file.string() + ": it is not a folder.", ""},
        {"an empty read-only folder", readOnly,
         "cannot use its folder " + readOnly.string() + ": its lock file " + (readOnly / "demo.lock").string() +
             " cannot be made (Read-only file system).",
         ""},
        {"in a read-only folder", readOnly / "demo-home",
         "could not make its folder " + (readOnly / "demo-home").string() + ": mkdir: ", ": Read-only file system"},
    };
    const std::set<std::string> before = FolderEntries(homes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        DemoScript demo(c.Home, base);
        EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
        const std::size_t at = demo.Output().find("scripts/demo: the demo " + c.Says);
        EXPECT_NE(at, std::string::npos) << demo.Output();
        EXPECT_NE(demo.Output().find(c.Reason, at), std::string::npos) << demo.Output();
        EXPECT_EQ(FolderEntries(homes), before);
    }
}

} // namespace
