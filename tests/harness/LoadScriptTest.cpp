// scripts/test-under-load, which runs the suite beside busy processes: nothing of it outlives it however it ends. A
// SIGTERM, SIGINT or SIGHUP to it, and a SIGKILL too (through its watchdog), ends its busy processes and the suite
// with all the suite started (also what went into a session of its own, and an X server of scripts/with-xvfb) at
// once, not once the suite has ended; where the suite ends by itself, the script ends with its status once the busy
// processes and what the suite left have ended. Busy processes whose script and watchdog are both gone end by
// themselves. A stand-in suite takes the place of scripts/test.
#include "tests/harness/ScriptRun.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How many busy processes the script runs beside the stand-in suite.
constexpr std::size_t Busy = 2;

// Whether the process is one of the script's busy processes (bash -c PROGRAM busy SCRIPT).
bool IsBusy(const Process& p)
{
    const std::vector<std::string> words = Arguments(p.Pid);
    return words.size() > 3 && words[3] == "busy";
}

// How the script is ended.
enum class Ending {
    // A signal to the script alone.
    Signal,
    // A signal to the script's whole process group, as a terminal's Ctrl+C.
    SignalToTheGroup,
    // The stand-in suite ends by itself with status 3, leaving programs running.
    SuiteEndsByItself,
    // SIGKILL to the script's watchdog, then to the script: nothing of the script is left to end the busy processes.
    KillTheWatchdogAndTheScript,
};

struct LoadCase {
    const char* Name;
    Ending How;
    int Signal;
    // The script's status: an exit code, else (Killed) the signal that killed it.
    int Ends;
};

class LoadScript : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadScript, LeavesNoBusyProcessAndNothingOfTheSuiteRunning)
{
    const LoadCase& c = GetParam();
    TempHome home;
    fs::create_directories(home.Path() / "tmp");
    const fs::path ready = home.Path() / "suite-runs";
    const fs::path go = home.Path() / "go";
    // The stand-in suite starts what the real one does: a program, one in a session of its own and one under its own
    // X server; it tells the number of the one in a session of its own, and ends with 3 once the test lets it go.
    const fs::path suite = home.WriteFile("suite", "#!/bin/sh\n"
                                                   "sleep 1000 &\n"
                                                   "'" HALVERN_SOURCE_DIR "/scripts/with-xvfb' sleep 1000 &\n"
                                                   "setsid sleep 1000 &\n"
                                                   "echo $! >'" +
                                                       ready.string() + ".part' && mv '" + ready.string() + ".part' '" +
                                                       ready.string() + "'\n" + "while [ ! -e '" + go.string() +
                                                       "' ]; do sleep 0.05; done\n"
                                                       "exit 3\n");
    fs::permissions(suite, fs::perms::owner_all);
    ScriptRun script({HALVERN_SOURCE_DIR "/scripts/test-under-load", std::to_string(Busy)}, home.Path() / "tmp",
                     home.Path() / "said", {{"HALVERN_LOAD_SUITE", suite.string()}});
    ASSERT_GT(script.Pid(), 0);
    ASSERT_TRUE(Within(HangMs(), [&] { return fs::exists(ready) || script.EndedWithin(0); })) << script.Said();
    ASSERT_FALSE(script.EndedWithin(0)) << Status(script.EndedWithin(0)) << "\n" << script.Said();

    // The busy processes, the suite's programs (two sleeps in the script's session, the one under the X server once
    // that serves, and one in a session of its own) and the X server run, besides the script's own processes.
    pid_t alone = 0;
    std::istringstream(ReadAll(ready)) >> alone;
    std::optional<Process> apart;
    std::vector<Process> running;
    std::vector<Process> busy;
    const auto count = [&](const std::vector<std::string>& words) {
        return std::count_if(running.begin(), running.end(),
                             [&](const Process& p) { return Arguments(p.Pid) == words; });
    };
    const std::vector<std::string> sleep = {"sleep", "1000"};
    Within(HangMs(), [&] {
        running = script.Running();
        apart = ReadProcess(alone);
        busy.clear();
        std::copy_if(running.begin(), running.end(), std::back_inserter(busy), IsBusy);
        return busy.size() == Busy && count(sleep) == 2 &&
               std::any_of(running.begin(), running.end(), [](const Process& p) { return p.Name == "Xvfb"; }) &&
               apart && apart->Name == "sleep";
    });
    ASSERT_EQ(busy.size(), Busy) << Named(running);
    ASSERT_EQ(count(sleep), 2) << Named(running);
    ASSERT_TRUE(apart && apart->Name == "sleep") << "the program in a session of its own did not start";
    script.Track({*apart});
    running.push_back(*apart);

    switch (c.How) {
    case Ending::Signal:
        ASSERT_EQ(::kill(script.Pid(), c.Signal), 0);
        break;
    case Ending::SignalToTheGroup:
        ASSERT_EQ(::kill(-script.Pid(), c.Signal), 0);
        break;
    case Ending::SuiteEndsByItself:
        std::ofstream{go};
        break;
    case Ending::KillTheWatchdogAndTheScript:
        // The script's watchdog first (a child of the script that runs as the script does), so that none is left
        // to end the busy processes.
        for (const Process& p : running) {
            if (p.Parent == script.Pid() && Arguments(p.Pid) == Arguments(script.Pid())) {
                ::kill(p.Pid, SIGKILL);
            }
        }
        ASSERT_EQ(::kill(script.Pid(), SIGKILL), 0);
        break;
    }
    const std::optional<int> status = script.EndedWithin(HangMs());
    EXPECT_EQ(Status(status), Expected(c.Ends)) << script.Said();
    if (c.How == Ending::KillTheWatchdogAndTheScript) {
        // The suite is left (what could end it is gone); the busy processes end by themselves.
        EXPECT_TRUE(Within(HangMs(), [&] { return StillRunning(busy).empty(); }))
            << "left running:" << Named(StillRunning(busy)) << "\n"
            << script.Said();
        return;
    }
    if (c.Signal != SIGKILL) {
        // The script ends only once all it started has ended.
        EXPECT_EQ(Named(StillRunning(running)), "") << "runs on after the script\n" << script.Said();
    }
    EXPECT_TRUE(Within(HangMs(), [&] { return StillRunning(running).empty(); }))
        << "left running:" << Named(StillRunning(running)) << "\n"
        << script.Said();
    if (c.How == Ending::SuiteEndsByItself) {
        EXPECT_NE(script.Said().find("Suite beside 2 busy processes: failed (3)\n"), std::string::npos)
            << script.Said();
        // What the suite left is named as it is ended.
        EXPECT_NE(script.Said().find("test-under-load: the suite " + suite.string() +
                                     " has ended and left programs running, which are ended now:"),
                  std::string::npos)
            << script.Said();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadScript,
                         ::testing::Values(LoadCase{"Term", Ending::Signal, SIGTERM, 128 + SIGTERM},
                                           LoadCase{"Hup", Ending::Signal, SIGHUP, 128 + SIGHUP},
                                           LoadCase{"Int", Ending::Signal, SIGINT, 128 + SIGINT},
                                           LoadCase{"IntToTheGroupAsATerminalSendsIt", Ending::SignalToTheGroup, SIGINT,
                                                    128 + SIGINT},
                                           LoadCase{"Kill", Ending::Signal, SIGKILL, Killed(SIGKILL)},
                                           LoadCase{"SuiteEndsByItself", Ending::SuiteEndsByItself, 0, 3},
                                           LoadCase{"KillToTheWatchdogAndTheScript",
                                                    Ending::KillTheWatchdogAndTheScript, SIGKILL, Killed(SIGKILL)}),
                         [](const auto& p) { return std::string(p.param.Name); });

} // namespace
