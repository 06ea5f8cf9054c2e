// scripts/demo keeps to what is surely its own. It signals only its own programs that still run, as the system
// shows them (pid and start time): stopped many times by a signal to its whole process group, it never signals a
// process again once a signal found it gone. It removes only the folders it made its files in (empty, or marked as
// its own, the files a list of its own names while it moves them into an empty folder) and nothing of the user's, at
// whatever moment it is stopped or killed, and a start killed while it moved its files in leaves a folder that the
// next start makes whole. It makes nothing in a folder of the user's, not even its lock file, whichever of two starts
// at once looks first. A new file system's empty lost+found does not keep it from using a mount point, and a mount
// point is never advised to be removed. A folder made for other ports is told with those ports. Each demo builds in a
// stand-in build folder of the test's own (this build's programs), so these tests run beside the others.
#include "tests/demo/DemoProcesses.h"
#include "tests/support/MadeWatch.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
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

struct DemoOwn : StandInDemo {};

// The kill() calls of one process of a traced run, in order, as strace wrote them: to whom (a pid, or a process
// group as "-PGID"), and whether the call found no process (ESRCH).
struct KillCall {
    std::string Target;
    std::string Line;
    bool NoProcess = false;
};

// Every traced process's kill() calls, by the trace file strace wrote for it (-ff -o folder/kill).
std::map<std::string, std::vector<KillCall>> KillCalls(const fs::path& folder)
{
    std::map<std::string, std::vector<KillCall>> calls;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        std::istringstream lines(FileText(file.path()));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("kill(", 0) != 0) {
                continue;
            }
            KillCall call;
            call.Target = line.substr(5, line.find(',') - 5);
            call.Line = line;
            call.NoProcess = line.find("ESRCH") != std::string::npos;
            calls[file.path().filename().string()].push_back(std::move(call));
        }
    }
    return calls;
}

// Stopped as a terminal's Ctrl+C or closing stops it, by a signal to the demo's whole process group right after
// it says that it runs, every program of the demo ends at once by itself; the demo then signals none of them
// again, and is over as soon as they have gone. Each of the demo's kill() calls is traced: a call may find no
// process only in the instant between the look that showed the process and the signal, so a process is never
// signalled again once a signal found it gone (its pid may be another program's by then).
TEST_F(DemoOwn, StopsOfTheWholeGroupSignalNoProcessThatHasGone)
{
    if (const std::string problem = TracerProblem(temp.Path()); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGINT, SIGTERM, SIGHUP, SIGTERM};
    int traced = 0;
    for (std::size_t i = 0; i < std::size(stopSignals); ++i) {
        const int signal = stopSignals[i];
        SCOPED_TRACE("stop " + std::to_string(i + 1) + ", " + SignalName(signal) + " to the demo's group");
        const fs::path traces = temp.Path() / ("traces-" + std::to_string(i));
        fs::create_directories(traces);
        DemoScript demo(home, base, Built(),
                        {"strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=kill", "-e", "signal=none", "-ff", "-o",
                         Q(traces / "kill")});
        ASSERT_GT(demo.Pid(), 0);
        ASSERT_TRUE(demo.SaysNow("The demo runs in", HangMs())) << demo.Output();
        demo.Signal(signal);
        EXPECT_EQ(demo.Ended(HangMs()), 128 + signal) << demo.Output();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid(), home));
        EXPECT_EQ(demo.Output().find("so the demo killed it"), std::string::npos) << demo.Output();
        ExpectNoLockLeft(home, demo.Output());
        for (const auto& [process, calls] : KillCalls(traces)) {
            std::set<std::string> gone;
            for (const KillCall& call : calls) {
                ++traced;
                EXPECT_EQ(gone.count(call.Target), 0u)
                    << process << " signalled " << call.Target << " again after a signal found it gone: " << call.Line;
                if (call.NoProcess) {
                    gone.insert(call.Target);
                }
            }
        }
    }
    // The demo told its programs (its outer shell told the demo, at least).
    EXPECT_GT(traced, 0);
}

// SIGTERM to the script alone (`kill PID`) at moments spread over its first milliseconds, where its outer shell
// starts the demo's shell and its pause and notes them: however the signal falls, the demo's shell is told, the
// script ends (with 128 + 15 once its trap is set; before that the signal's default action ends it, and nothing
// was started yet), and nothing of it is left.
TEST_F(DemoOwn, ASigtermAtAnyMomentOfTheScriptsStartEndsItAndAllItStarted)
{
    for (int us = 0; us <= 15000; us += 500) {
        SCOPED_TRACE("SIGTERM " + std::to_string(us) + " us after the script started");
        DemoScript demo(home, base, Built());
        ASSERT_GT(demo.Pid(), 0);
        const auto from = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - from < std::chrono::microseconds(us)) {
        }
        demo.SignalScript(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid()).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid())) << demo.Output();
        const int code = demo.Ended(HangMs());
        EXPECT_TRUE(code == 128 + SIGTERM || (code == -1 && !demo.Running())) << code << "\n" << demo.Output();
    }
}

// The signal that stops a start the instant it has made the folder it writes the demo's files in.
struct PartStop {
    StopTo To;
    int Signal;
    // The folder it is made in: beside a demo folder that is not there, or inside an empty one.
    bool Inside;
};

// A stop the instant the demo has made the folder it writes its files in, before it could note it, leaves nothing
// of it: beside a new demo folder no folder at all, inside an empty demo folder nothing but the demo's lock.
TEST_F(DemoOwn, AStopTheInstantItsFilesFolderIsMadeLeavesNothing)
{
    const std::vector<PartStop> stops = {
        {StopTo::Group, SIGINT, false}, {StopTo::Script, SIGTERM, false}, {StopTo::Group, SIGHUP, true},
        {StopTo::Group, SIGINT, false}, {StopTo::Script, SIGTERM, true},  {StopTo::Group, SIGTERM, false},
        {StopTo::Group, SIGINT, true},  {StopTo::Group, SIGINT, false},
    };
    for (const PartStop& stop : stops) {
        SCOPED_TRACE(SignalName(stop.Signal) + (stop.To == StopTo::Group ? " to the demo's group" : " to the script") +
                     (stop.Inside ? ", inside an empty folder" : ", beside a new folder"));
        if (stop.Inside) {
            fs::create_directories(home);
        }
        MadeWatch watch(stop.Inside ? home : homes);
        ASSERT_TRUE(watch.Ok());
        DemoScript demo(home, base, Built());
        ASSERT_GT(demo.Pid(), 0);
        const std::optional<std::string> made =
            watch.Wait([](const std::string& name) { return name.find(".making.") != std::string::npos; }, HangMs());
        ASSERT_TRUE(made.has_value()) << demo.Output();
        Stop(demo, stop.To, stop.Signal);
        EXPECT_EQ(demo.Ended(HangMs()), 128 + stop.Signal) << demo.Output();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid()).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid()));
        const std::set<std::string> left =
            stop.Inside ? std::set<std::string>{"demo-home", "demo-home/demo.lock"} : std::set<std::string>{};
        EXPECT_EQ(FolderEntries(homes), left) << *made << "\n" << demo.Output();
        fs::remove_all(home);
    }
}

// The names below folder whose name (or first part) holds ".making.".
std::set<std::string> Parts(const fs::path& folder)
{
    std::set<std::string> parts;
    for (const std::string& name : FolderEntries(folder)) {
        if (name.substr(0, name.find('/')).find(".making.") != std::string::npos) {
            parts.insert(name);
        }
    }
    return parts;
}

// A start killed (SIGKILL, nothing of it runs on) while it makes the demo folder leaves the folder it wrote its
// files in, marked as the demo's. The next start removes it, beside a new folder or inside an empty one, unless a
// start still holds it (its lock). A folder of the user's that only has such a name is the user's: kept as it is,
// beside the demo folder or inside it, where the folder is then not empty and is refused.
TEST_F(DemoOwn, TheNextStartRemovesWhatAKilledStartLeftAndNothingOfTheUsers)
{
    const StandInBuild halfMaking(temp.Path() / "half-making");
    ASSERT_EQ(halfMaking.Failure(), "");
    halfMaking.Replace("make_demo_data", "'" + StandInBuild::RealProgram("make_demo_data").string() +
                                             "' \"$@\"\nrm \"$1/Dunmarle.ini\"\necho \"the demo folder is half made\"\n"
                                             "exec sleep 3600\n");
    // A folder of the user's beside the demo folder, named as the demo names its own.
    const fs::path usersBeside = homes / "demo-home.making.abc123";
    fs::create_directories(usersBeside);
    std::ofstream(usersBeside / "notes.txt") << "mine\n";

    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside an empty folder" : "beside a new folder");
        if (inside) {
            fs::create_directories(home);
        }
        {
            DemoScript killed(home, base, {{"HALVERN_DEMO_BUILD", Q(halfMaking.Path())}});
            ASSERT_TRUE(killed.SaysNow("the demo folder is half made", HangMs())) << killed.Output();
            killed.Signal(SIGKILL);
            EXPECT_EQ(killed.Ended(), -1);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(-1, {}, halfMaking.Path()).empty(); }, HangMs()));
        const fs::path where = inside ? home : homes;
        std::set<std::string> left;
        for (const std::string& part : Parts(where)) {
            if (part.find('/') == std::string::npos && part != usersBeside.filename()) {
                left.insert(part);
            }
        }
        ASSERT_EQ(left.size(), 1u) << "the killed start left no part of its own";
        const fs::path part = where / *left.begin();
        EXPECT_TRUE(fs::is_regular_file(part / ".demo-making"));

        if (!inside) {
            // A start that still holds it (its lock) keeps it: the next start makes its own beside it.
            const HeldLock held(part / "demo.lock");
            ASSERT_TRUE(held.Held());
            DemoScript next(home, base, Built());
            ASSERT_TRUE(next.Says("The demo runs in", HangMs())) << next.Output();
            EXPECT_TRUE(next.Stop());
            EXPECT_TRUE(fs::exists(part / ".demo-making"));
            fs::remove_all(home);
        }
        DemoScript next(home, base, Built());
        ASSERT_TRUE(next.Says("The demo runs in", HangMs())) << next.Output();
        EXPECT_TRUE(next.Stop());
        ExpectNoLockLeft(home, next.Output());
        // The killed start's part is gone; the user's folder is as it was.
        EXPECT_EQ(Parts(homes),
                  (std::set<std::string>{"demo-home.making.abc123", "demo-home.making.abc123/notes.txt"}));
        EXPECT_EQ(Parts(home), std::set<std::string>{});
        EXPECT_EQ(FileText(usersBeside / "notes.txt"), "mine\n");
        EXPECT_TRUE(fs::is_regular_file(home / "Kestrav.ini"));
        fs::remove_all(home);
    }

    // Inside a folder that is not a demo folder, such a folder is the user's: the demo folder is not empty, and is
    // refused and kept exactly as it was (no lock file of the demo's is left in it either).
    const struct {
        const char* What;
        std::vector<std::string> Files;
    } users[] = {
        {"only a folder of the user's named as the demo's", {".making.abc123/notes.txt"}},
        {"that folder and more", {".making.abc123/notes.txt", "Theaters/Demo.ini"}},
    };
    for (const auto& user : users) {
        SCOPED_TRACE(user.What);
        for (const std::string& file : user.Files) {
            fs::create_directories((home / file).parent_path());
            std::ofstream(home / file) << "mine\n";
        }
        const std::set<std::string> before = FolderEntries(home);
        DemoScript demo(home, base, Built());
        EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
        EXPECT_NE(demo.Output().find(home.string() + " is not a whole demo folder"), std::string::npos)
            << demo.Output();
        EXPECT_NE(demo.Output().find("remove it,"), std::string::npos) << demo.Output();
        EXPECT_EQ(FolderEntries(home), before);
        fs::remove_all(home);
    }
}

// Two starts at once on a folder of the user's (not a demo folder), in rounds: whichever looks first, each refuses it
// and says why, and neither makes anything in it, not for a moment (not even its lock file): the folder is left
// exactly as it was.
TEST_F(DemoOwn, TwoStartsAtOnceOnAFolderOfTheUsersMakeNothingInIt)
{
    fs::create_directories(home / "Theaters");
    std::ofstream(home / "notes.txt") << "mine\n";
    std::ofstream(home / "Theaters" / "Mine.ini") << "mine\n";
    const std::set<std::string> before = FolderEntries(home);
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MadeWatch watch(home);
        ASSERT_TRUE(watch.Ok());
        DemoScript first(home, base, Built());
        DemoScript second(home, base, Built());
        for (DemoScript* demo : {&first, &second}) {
            EXPECT_EQ(demo->Ended(HangMs()), 1) << demo->Output();
            EXPECT_NE(demo->Output().find(home.string() + " is not a whole demo folder"), std::string::npos)
                << demo->Output();
        }
        // Both have ended: whatever they made there is in the watch's queue by now.
        const std::optional<std::string> made = watch.Wait([](const std::string&) { return true; }, 100);
        EXPECT_FALSE(made.has_value()) << "made in the user's folder: " << made.value_or("");
        EXPECT_EQ(FolderEntries(home), before);
    }
    EXPECT_EQ(FileText(home / "notes.txt"), "mine\n");
}

// When a start is killed (SIGKILL) while it moves its files from the folder it made them in into an empty demo folder,
// and what is left of them then.
struct MoveKill {
    // The name whose move into the demo folder the start is killed at: its list of names (the first move), one of its
    // files, its display's settings (all but the server's), its server's settings (the last).
    const char* Name;
    // Right before that move (the name is not moved in yet), else right after it.
    bool Before;
    int Signal;
    // The name of a file of the user's put in the folder after the kill, or none.
    const char* UsersFile;
};

// A start killed while it moves its files into an empty demo folder (a slowed rename shows the moment: a stand-in of
// mv on the demo's PATH that, before or after the real mv moves the name, says so and waits) leaves what it moved in
// there with the list that names it as the demo's. The next start removes what was moved in (and the folder it was
// made in), makes the folder whole and runs, and leaves nothing of the making in it. Only what was moved in is the
// demo's: a folder in which the user has put a file since is refused and kept exactly as it is, also where the file
// has a name that the killed start had yet to move in (a Kestrav.ini of the user's). A stop by a signal at that moment
// takes out again all it put in.
TEST_F(DemoOwn, AStartKilledWhileItMovesItsFilesInLeavesAFolderThatTheNextStartMakesWhole)
{
    const fs::path slow = temp.Path() / "slow";
    fs::create_directories(slow);
    std::ofstream(slow / "mv") << "#!/usr/bin/env bash\n"
                                  "if [ \"${*: -1}\" = \"$DEMO_HOME/$SLOW_BEFORE\" ]; then\n"
                                  "  : >\"$SLOW_SAID\"\n"
                                  "  exec sleep 3600\n"
                                  "fi\n"
                                  "/usr/bin/mv \"$@\" || exit\n"
                                  "if [ \"${*: -1}\" = \"$DEMO_HOME/$SLOW_AFTER\" ]; then\n"
                                  "  : >\"$SLOW_SAID\"\n"
                                  "  exec sleep 3600\n"
                                  "fi\n";
    fs::permissions(slow / "mv", fs::perms::owner_all);
    const fs::path said = temp.Path() / "moved";
    const QString path = Q(slow) + ":" + qEnvironmentVariable("PATH");
    const std::vector<MoveKill> kills = {
        {"FriendlyNames.ini", false, SIGKILL, nullptr},
        {"Kestrav.ini", false, SIGKILL, nullptr},
        {"Dunmarle.ini", false, SIGKILL, nullptr},
        {".demo-placing", false, SIGKILL, nullptr},
        {"FriendlyNames.ini", false, SIGKILL, "notes.txt"},
        {"Kestrav.ini", false, SIGTERM, nullptr},
        {"Kestrav.ini", true, SIGKILL, nullptr},
        {"Kestrav.ini", true, SIGKILL, "Kestrav.ini"},
        {"FriendlyNames.ini", true, SIGKILL, "FriendlyNames.ini"},
        {"Dunmarle.ini", true, SIGTERM, nullptr},
    };
    for (const MoveKill& kill : kills) {
        SCOPED_TRACE((kill.Signal == SIGKILL ? "SIGKILL" : SignalName(kill.Signal)) +
                     (kill.Before ? " right before " : " right after ") + kill.Name + " was moved in" +
                     (kill.UsersFile != nullptr ? std::string(", a file of the user's put in after: ") + kill.UsersFile
                                                : std::string()));
        fs::create_directories(home);
        fs::remove(said);
        {
            DemoScript moving(
                home, base,
                Built(
                    {{"PATH", path}, {kill.Before ? "SLOW_BEFORE" : "SLOW_AFTER", kill.Name}, {"SLOW_SAID", Q(said)}}));
            // Where the moment never comes, the demo runs or ends.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return fs::exists(said) || moving.Output().find("The demo runs in") != std::string::npos ||
                           !moving.Running();
                },
                HangMs()));
            ASSERT_TRUE(fs::exists(said)) << moving.Output();
            moving.Signal(kill.Signal);
            if (kill.Signal == SIGKILL) {
                EXPECT_EQ(moving.Ended(), -1);
            } else {
                EXPECT_EQ(moving.Ended(HangMs()), 128 + kill.Signal) << moving.Output();
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(moving.Pid()).empty(); }, HangMs()))
                << Named(ProcessesLeft(moving.Pid()));
        }
        if (kill.Signal != SIGKILL) {
            EXPECT_EQ(FolderEntries(home), std::set<std::string>{"demo.lock"});
            fs::remove_all(home);
            continue;
        }
        // What the kill left: the demo's files moved in so far, its list of them, and the folder it made them in.
        ASSERT_EQ(fs::exists(home / kill.Name), !kill.Before);
        EXPECT_TRUE(fs::is_regular_file(home / ".demo-placing"));
        EXPECT_FALSE(Parts(home).empty());
        if (kill.UsersFile != nullptr) {
            std::ofstream(home / kill.UsersFile, std::ios::trunc) << "mine\n";
            const std::set<std::string> before = FolderEntries(home);
            DemoScript next(home, base, Built());
            EXPECT_EQ(next.Ended(HangMs()), 1) << next.Output();
            EXPECT_NE(next.Output().find(home.string() + " is not a whole demo folder"), std::string::npos)
                << next.Output();
            EXPECT_EQ(FolderEntries(home), before);
            EXPECT_EQ(FileText(home / kill.UsersFile), "mine\n");
            fs::remove_all(home);
            continue;
        }
        DemoScript next(home, base, Built());
        ASSERT_TRUE(next.Says("The demo runs in", HangMs())) << next.Output();
        EXPECT_EQ(next.Output().find("goes on with its folder"), std::string::npos) << next.Output();
        EXPECT_TRUE(next.Stop());
        ExpectNoLockLeft(home, next.Output());
        EXPECT_TRUE(fs::is_regular_file(home / "Kestrav.ini"));
        EXPECT_TRUE(fs::is_regular_file(home / "Dunmarle.ini"));
        EXPECT_TRUE(fs::is_regular_file(home / "FriendlyNames.ini"));
        EXPECT_FALSE(fs::exists(home / ".demo-placing"));
        EXPECT_EQ(Parts(home), std::set<std::string>{});
        // And the start after that goes on with it.
        DemoScript after(home, base, Built());
        ASSERT_TRUE(after.Says("The demo runs in", HangMs())) << after.Output();
        EXPECT_NE(after.Output().find("goes on with its folder " + home.string()), std::string::npos) << after.Output();
        EXPECT_TRUE(after.Stop());
        fs::remove_all(home);
    }
}

// A new file system mounted as the demo folder holds an empty lost+found: the folder counts as empty, is made
// whole in its place and keeps it. A mount point is never advised to be removed: the advice is to empty it.
TEST_F(DemoOwn, AMountedFileSystemIsUsedWithItsLostAndFoundAndNeverAdvisedToBeRemoved)
{
    fs::create_directories(home);
    const Tmpfs mounted(home, "size=64m");
    ASSERT_EQ(mounted.Problem(), "");
    fs::create_directory(home / "lost+found");
    const std::string empty = "empty that folder (it cannot be removed: it is a mount point";
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first start" : "the next start");
        DemoScript demo(home, base, Built());
        ASSERT_TRUE(demo.Says("The demo runs in", HangMs())) << demo.Output();
        EXPECT_EQ(demo.Output().find(empty) == std::string::npos, first) << demo.Output();
        EXPECT_EQ(demo.Output().find("remove that folder"), std::string::npos) << demo.Output();
        EXPECT_TRUE(demo.Stop());
        EXPECT_TRUE(fs::is_directory(home / "lost+found"));
        EXPECT_TRUE(fs::is_empty(home / "lost+found"));
        EXPECT_TRUE(fs::is_regular_file(home / "Dunmarle.ini"));
    }

    // Emptied but for a file of the user's: refused, kept as it is, and the advice is to empty it.
    for (const fs::directory_entry& entry : fs::directory_iterator(home)) {
        if (entry.path().filename() != "lost+found") {
            fs::remove_all(entry.path());
        }
    }
    std::ofstream(home / "notes.txt") << "mine\n";
    const std::set<std::string> before = FolderEntries(home);
    DemoScript demo(home, base, Built());
    EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
    EXPECT_NE(demo.Output().find("empty it (it cannot be removed: it is a mount point"), std::string::npos)
        << demo.Output();
    EXPECT_EQ(demo.Output().find("remove it"), std::string::npos) << demo.Output();
    EXPECT_EQ(FolderEntries(home), before);
}

// A demo folder made for other ports is named with its ports, at once and before any program starts; the demo on
// the ports it names runs.
TEST_F(DemoOwn, AFolderMadeForOtherPortsIsToldWithItsPorts)
{
    const int other = FreeBasePort(base);
    ASSERT_NE(other, 0);
    ASSERT_TRUE(WriteDemoFolder(home, other));
    const std::string ports = std::to_string(other) + " to " + std::to_string(other + 3);
    {
        DemoScript demo(home, base, Built());
        EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
        EXPECT_NE(demo.Output().find("was made for ports " + ports + " (its Dunmarle.ini)"), std::string::npos)
            << demo.Output();
        EXPECT_NE(demo.Output().find("DEMO_BASE_PORT=" + std::to_string(other) + " "), std::string::npos)
            << demo.Output();
        EXPECT_EQ(demo.Output().find("cannot listen"), std::string::npos) << demo.Output();
        EXPECT_EQ(demo.Output().find("goes on with its folder"), std::string::npos) << demo.Output();
        EXPECT_FALSE(fs::exists(home / "dunmarle.out"));
    }
    {
        DemoScript demo(home, other, Built());
        EXPECT_TRUE(demo.Says("The demo runs in", HangMs())) << demo.Output();
        EXPECT_NE(demo.Output().find("listens on ports " + ports), std::string::npos) << demo.Output();
        EXPECT_TRUE(demo.Stop());
    }
    // Ports that no DEMO_BASE_PORT gives: the demo says so.
    std::string settings = FileText(home / "Dunmarle.ini");
    const std::string validator = "VALIDATOR_PORT=" + std::to_string(other + 1);
    ASSERT_NE(settings.find(validator), std::string::npos) << settings;
    settings.replace(settings.find(validator), validator.size(), "VALIDATOR_PORT=" + std::to_string(other + 7));
    std::ofstream(home / "Dunmarle.ini", std::ios::binary | std::ios::trunc) << settings;
    DemoScript demo(home, other, Built());
    EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
    EXPECT_NE(demo.Output().find("no DEMO_BASE_PORT gives those ports"), std::string::npos) << demo.Output();
    EXPECT_EQ(demo.Output().find("goes on with its folder"), std::string::npos) << demo.Output();
}

} // namespace
