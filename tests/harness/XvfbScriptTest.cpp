// scripts/with-xvfb, through which ctest runs every suite under X: nothing of it outlives it however it ends. A
// signal to it ends its command and all the command started (also what went into a session of its own or lost the
// script's environment), the window manager and the X server at once (a SIGKILL to it too, through its watchdog), it
// ends with the command's status or 128 + the signal's number, and its temporary folder goes. What a command that
// has ended by itself leaves running is ended before the script ends with the command's status. What is the run's
// is found by a mark nobody else knows, among the user's own processes alone; each program has its grace from its own
// SIGTERM; and the script's temporary folder may have any name.
#include "tests/harness/ScriptRun.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// scripts/with-xvfb run on a command (/bin/sh -c command), its temporary files in a folder of the test's (named
// tmpName, in the test's folder).
class XvfbScript : public ScriptRun {
public:
    XvfbScript(const TempHome& home, bool manage, const std::string& command, const std::string& tmpName = "tmp")
        : ScriptRun(Words(manage, command), MadeFolder(home.Path() / tmpName), home.Path() / "said"),
          tmp_(home.Path() / tmpName)
    {
    }

    // What the script left in the temporary folder.
    std::vector<std::string> Left() const
    {
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(tmp_)) {
            left.push_back(entry.path().filename().string());
        }
        return left;
    }

private:
    static std::vector<std::string> Words(bool manage, const std::string& command)
    {
        std::vector<std::string> words = {"/bin/bash", std::string(HALVERN_SOURCE_DIR) + "/scripts/with-xvfb"};
        if (manage) {
            words.emplace_back("--wm");
        }
        for (const char* word : {"/bin/sh", "-c", command.c_str()}) {
            words.emplace_back(word);
        }
        return words;
    }
    static fs::path MadeFolder(const fs::path& folder)
    {
        fs::create_directories(folder);
        return folder;
    }

    fs::path tmp_;
};

// Words of the command that write what (words of the shell) to the file, made whole before it is renamed: a test
// never reads a file that is still being written. The file's name holds no double quote.
std::string Told(const fs::path& file, const std::string& what)
{
    // Appended piece by piece: g++ 12 at -O3 takes a literal added to a temporary string for an overlapping copy.
    const std::string quoted = '"' + file.string() + '"';
    const std::string part = '"' + file.string() + ".part\"";
    std::string words = "echo ";
    words.append(what).append(" >").append(part).append(" && mv ").append(part).append(" ").append(quoted);
    return words;
}

// The command, once the X server (and the window manager) serve: it starts what background gives (in the
// background, with the command's dispositions), tells its own process number and the background program's through a
// file made whole, then sleeps as long as the test lasts; where it ignores SIGTERM, so does all it starts.
std::string Sleeper(const fs::path& ready, bool ignoresTerm, const std::string& background)
{
    return std::string(ignoresTerm ? "trap '' TERM; " : "") + background + Told(ready, "$$ $!") + " && exec sleep 1000";
}

// Programs a command starts in the background, each named by the words that start it.
const std::string None;
const std::string Sleep = "sleep 1000 & ";
// In a session (and process group) of its own.
const std::string SleepInASessionOfItsOwn = "setsid sleep 1000 & ";
// With an environment of nothing, the script's own mark included.
const std::string SleepWithoutTheEnvironment = "env -i /bin/sleep 1000 & ";

struct SignalCase {
    const char* Name;
    int Signal;
    // To the script's whole process group, as a terminal's Ctrl+C or hangup, else to the script alone.
    bool ToGroup;
    bool Manage;
    bool CommandIgnoresTerm;
    const std::string& Background;
    // The script's status: an exit code, else (Killed) the signal that killed it.
    int Ends;
};

class XvfbScriptSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(XvfbScriptSignal, EndsTheCommandAllItStartedTheWindowManagerAndTheXServerAtOnce)
{
    const SignalCase& c = GetParam();
    TempHome home;
    const fs::path ready = home.Path() / "command-runs";
    XvfbScript script(home, c.Manage, Sleeper(ready, c.CommandIgnoresTerm, c.Background));
    ASSERT_GT(script.Pid(), 0);
    ASSERT_TRUE(Within(HangMs(), [&] { return fs::exists(ready) || script.EndedWithin(0); }))
        << "the command did not start\n"
        << script.Said();
    ASSERT_FALSE(script.EndedWithin(0)) << Status(script.EndedWithin(0)) << "\n" << script.Said();

    // The command's process and the background program's (made whole before it was renamed); they run (the test
    // has not let them go), so their numbers are still theirs.
    std::vector<Process> command;
    std::istringstream numbers(ReadAll(ready));
    for (pid_t pid = 0; numbers >> pid;) {
        if (const std::optional<Process> p = ReadProcess(pid)) {
            command.push_back(*p);
        }
    }
    script.Track(command);
    ASSERT_EQ(command.size(), c.Background.empty() ? 1U : 2U) << ReadAll(ready);

    // The X server, the window manager and the command's sleeps run, besides the script (and what it runs to watch
    // them). The command told of itself before it became sleep, and so may have its background program: what is
    // counted is waited for.
    std::vector<Process> running;
    const auto count = [&](const std::string& name) {
        return std::count_if(running.begin(), running.end(), [&](const Process& p) { return p.Name == name; });
    };
    const auto sleeping = [&] {
        return std::all_of(command.begin(), command.end(), [](const Process& p) {
            const std::optional<Process> now = ReadProcess(p.Pid);
            return Runs(p) && now && now->Name == "sleep";
        });
    };
    Within(HangMs(), [&] {
        running = script.Running();
        return count("Xvfb") == 1 && count("openbox") == (c.Manage ? 1 : 0) && sleeping();
    });
    ASSERT_EQ(count("Xvfb"), 1) << Named(running);
    ASSERT_EQ(count("openbox"), c.Manage ? 1 : 0) << Named(running);
    ASSERT_TRUE(sleeping()) << "the command's programs:" << Named(StillRunning(command));
    for (const Process& p : command) {
        if (std::none_of(running.begin(), running.end(), [&](const Process& r) { return r.Pid == p.Pid; })) {
            running.push_back(p);
        }
    }

    ASSERT_EQ(::kill(c.ToGroup ? -script.Pid() : script.Pid(), c.Signal), 0);
    // A command that ignores SIGTERM gets SIGKILL after its grace of seconds; the bound only ends a hung case.
    const std::optional<int> status = script.EndedWithin(HangMs());
    EXPECT_EQ(Status(status), Expected(c.Ends)) << script.Said();
    if (c.Signal != SIGKILL) {
        // The script ends only once all it started has ended.
        EXPECT_EQ(Named(StillRunning(running)), "") << "runs on after the script\n" << script.Said();
    }
    // The watchdog is among them: once none runs, nothing more is said.
    EXPECT_TRUE(Within(HangMs(), [&] { return StillRunning(running).empty(); }))
        << "left running:" << Named(StillRunning(running)) << "\n"
        << script.Said();
    EXPECT_TRUE(Within(HangMs(), [&] { return script.Left().empty(); })) << "left in the temporary folder";
    if (c.CommandIgnoresTerm) {
        // Said as the wait begins to last, and as it ends.
        for (const std::string& line :
             {std::string(
                  "with-xvfb: waiting up to 3 s for the command /bin/sh and what it started to end after SIGTERM\n"),
              "sleep (process " + std::to_string(command.front().Pid) +
                  ") of the command /bin/sh did not end within 3 s of SIGTERM, so it gets SIGKILL\n"}) {
            EXPECT_NE(script.Said().find(line), std::string::npos) << script.Said();
        }
    } else {
        // The command and what it started end on SIGTERM (what it takes the X server to end depends on the
        // machine's load).
        EXPECT_EQ(script.Said().find("of the command /bin/sh did not end"), std::string::npos) << script.Said();
    }
    if (!c.ToGroup) {
        // The command ran until the script ended it: it is not said to have left anything (a signal to the group
        // ends it by itself, and what it started in the background, which ignores SIGINT, is left and named).
        EXPECT_EQ(script.Said().find("left programs running"), std::string::npos) << script.Said();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XvfbScriptSignal,
    ::testing::Values(SignalCase{"Term", SIGTERM, false, true, false, None, 128 + SIGTERM},
                      SignalCase{"Hup", SIGHUP, false, true, false, None, 128 + SIGHUP},
                      SignalCase{"Int", SIGINT, false, true, false, None, 128 + SIGINT},
                      SignalCase{"Kill", SIGKILL, false, true, false, None, Killed(SIGKILL)},
                      SignalCase{"KillWithoutWindowManager", SIGKILL, false, false, false, None, Killed(SIGKILL)},
                      SignalCase{"IntToTheGroupAsATerminalSendsIt", SIGINT, true, false, false, None, 128 + SIGINT},
                      SignalCase{"TermToACommandThatIgnoresIt", SIGTERM, false, false, true, None, 128 + SIGTERM},
                      // What the command started in the background, however the script is ended.
                      SignalCase{"TermWithABackgroundProgram", SIGTERM, false, false, false, Sleep, 128 + SIGTERM},
                      SignalCase{"TermToACommandThatIgnoresItWithABackgroundProgram", SIGTERM, false, false, true,
                                 Sleep, 128 + SIGTERM},
                      SignalCase{"KillWithABackgroundProgram", SIGKILL, false, true, false, Sleep, Killed(SIGKILL)},
                      SignalCase{"KillToACommandThatIgnoresTermWithABackgroundProgram", SIGKILL, false, false, true,
                                 Sleep, Killed(SIGKILL)},
                      SignalCase{"HupWithABackgroundProgram", SIGHUP, false, true, false, Sleep, 128 + SIGHUP},
                      SignalCase{"IntToTheGroupWithABackgroundProgram", SIGINT, true, false, false, Sleep,
                                 128 + SIGINT},
                      SignalCase{"TermWithAProgramInASessionOfItsOwn", SIGTERM, false, false, false,
                                 SleepInASessionOfItsOwn, 128 + SIGTERM},
                      SignalCase{"KillWithAProgramInASessionOfItsOwn", SIGKILL, false, false, false,
                                 SleepInASessionOfItsOwn, Killed(SIGKILL)},
                      SignalCase{"TermWithAProgramStartedWithoutTheEnvironment", SIGTERM, false, false, false,
                                 SleepWithoutTheEnvironment, 128 + SIGTERM}),
    [](const auto& p) { return std::string(p.param.Name); });

// What a command that ends by itself leaves running.
enum class Left {
    Nothing,
    // A program that ends on SIGTERM, also where it is stopped.
    EndingOnTerm,
    // A program that ignores SIGTERM, and so gets SIGKILL after its grace.
    IgnoringTerm,
};

struct StatusCase {
    const char* Name;
    // Run after the definition of "seen", which writes down the processes of the script's session and the last
    // background program while they run.
    std::string Command;
    int Ends;
    Left Leaves;
};

class XvfbScriptStatus : public ::testing::TestWithParam<StatusCase> {};

// The script ends with the command's status, once its X server and everything else of it have ended, what the command
// left running too.
TEST_P(XvfbScriptStatus, IsTheCommandsAndNothingOfTheScriptRunsOn)
{
    const StatusCase& c = GetParam();
    TempHome home;
    // The command gives away which of the script's processes ran (their /proc lines, read while they run).
    const fs::path seen = home.Path() / "seen";
    XvfbScript script(home, false,
                      "seen() { for p in $(ps -o pid= -s $(ps -o sid= $$)) $!; do cat /proc/$p/stat; done >'" +
                          seen.string() + "' 2>/dev/null; }; " + c.Command);
    ASSERT_GT(script.Pid(), 0);
    const std::optional<int> status = script.EndedWithin(HangMs());
    std::vector<Process> ran;
    std::istringstream lines(ReadAll(seen));
    for (std::string line; std::getline(lines, line);) {
        if (const std::optional<Process> p = ParseStat(line)) {
            ran.push_back(*p);
        }
    }
    script.Track(ran);
    EXPECT_EQ(Status(status), Expected(c.Ends)) << script.Said();
    ASSERT_FALSE(ran.empty()) << "the command told nothing";
    EXPECT_EQ(Named(StillRunning(ran)), "") << "runs on after the script\n" << script.Said();
    EXPECT_TRUE(script.Left().empty()) << "left in the temporary folder";
    // What was left is named as it is ended.
    EXPECT_EQ(script.Said().find("with-xvfb: the command /bin/sh has ended and left programs running, which are "
                                 "ended now: ") != std::string::npos,
              c.Leaves != Left::Nothing)
        << script.Said();
    EXPECT_EQ(script.Said().find("did not end within 3 s of SIGTERM, so it gets SIGKILL\n") != std::string::npos,
              c.Leaves == Left::IgnoringTerm)
        << script.Said();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XvfbScriptStatus,
    ::testing::Values(
        StatusCase{"Three", "seen; exit 3", 3, Left::Nothing},
        StatusCase{"KilledByTerm", "seen; kill -TERM $$", 128 + SIGTERM, Left::Nothing},
        // A job of a script ignores SIGINT; the command gets the disposition the script got.
        StatusCase{"KilledByIntWhichTheScriptGotUnignored", "seen; kill -INT $$", 128 + SIGINT, Left::Nothing},
        // A program left running is ended, and the status stays the command's.
        StatusCase{"ThreeLeavingAProgram", "sleep 1000 & seen; exit 3", 3, Left::EndingOnTerm},
        StatusCase{"ZeroLeavingAProgramThatIgnoresTerm", "(trap '' TERM; exec sleep 1000) & seen; exit 0", 0,
                   Left::IgnoringTerm},
        StatusCase{"ZeroLeavingAStoppedProgram", "sleep 1000 & kill -STOP $!; seen; exit 0", 0, Left::EndingOnTerm},
        StatusCase{"FiveLeavingAProgramInASessionOfItsOwn", "setsid sleep 1000 & seen; exit 5", 5, Left::EndingOnTerm}),
    [](const auto& p) { return std::string(p.param.Name); });

// The value of the variable name in the environment process pid started with; empty where it has none.
std::string EnvironmentValue(pid_t pid, const std::string& name)
{
    std::istringstream entries(ReadAll("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(entries, entry, '\0');) {
        if (entry.rfind(name + "=", 0) == 0) {
            return entry.substr(name.size() + 1);
        }
    }
    return {};
}

// The user nobody, whose processes the tests start as another user's (as root).
constexpr uid_t Nobody = 65534;

// A process of the machine beside the script's run: sleep, started by the test (as user as where one is given)
// with nothing in its environment but HALVERN_TEST_RUNS=marks. It is ended and reaped at the end of the case.
class Stranger {
public:
    Stranger(std::string marks, std::optional<uid_t> as)
    {
        std::string entry = "HALVERN_TEST_RUNS=" + marks;
        char* const environment[] = {entry.data(), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            if (as &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(*as, *as, *as) != 0 || ::setresuid(*as, *as, *as) != 0)) {
                ::_exit(3);
            }
            ::execle("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr), environment);
            ::_exit(127);
        }
    }
    ~Stranger()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL); // not reaped yet, so the number is still its own
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The process pid once it has become sleep (within HangMs()).
std::optional<Process> Sleeping(pid_t pid)
{
    std::optional<Process> p;
    Within(HangMs(), [&] {
        p = ReadProcess(pid);
        return p && p->Name == "sleep";
    });
    return p && p->Name == "sleep" ? p : std::nullopt;
}

// A process beside the command's own.
enum class Stray {
    // Started by the test with a copy of the run's mark.
    CopyOfTheMark,
    // Started by the test with a mark made of what every user can read of the script: its number and start time.
    MarkOfTheScriptsNumberAndStartTime,
    // Started by the command, which it inherits the mark from.
    StartedByTheCommand,
};

struct MarkCase {
    const char* Name;
    Stray What;
    // The process is of user nobody (which needs root to start).
    bool AnotherUser;
    bool Ended;
};

class XvfbScriptMark : public ::testing::TestWithParam<MarkCase> {};

// What the command left is found by the run's mark, which nobody can make up, and only among the processes of the
// script's user: another user's process, also one that carries a copy of the mark or that the command started, is
// neither ended nor named.
TEST_P(XvfbScriptMark, FindsOnlyTheUsersOwnProcessesThatCarryTheRunsMark)
{
    const MarkCase& c = GetParam();
    if (c.AnotherUser && ::geteuid() != 0) {
        GTEST_SKIP() << "a process of another user is started as root (as CI runs)";
    }
    TempHome home;
    const fs::path ready = home.Path() / "command-runs";
    const fs::path go = home.Path() / "go";
    // The command tells its number (and that of what it started), waits until the test lets it go, and ends with 0.
    const std::string starts = c.What == Stray::StartedByTheCommand
                                   ? "setpriv --reuid=" + std::to_string(Nobody) +
                                         " --regid=" + std::to_string(Nobody) + " --clear-groups sleep 1000 & "
                                   : "";
    XvfbScript script(
        home, false, starts + Told(ready, "$$ $!") + " && while [ ! -e \"" + go.string() + "\" ]; do sleep 0.05; done");
    ASSERT_TRUE(Within(HangMs(), [&] { return fs::exists(ready) || script.EndedWithin(0); })) << script.Said();
    ASSERT_FALSE(script.EndedWithin(0)) << Status(script.EndedWithin(0)) << "\n" << script.Said();
    pid_t command = 0;
    pid_t started = 0;
    std::istringstream(ReadAll(ready)) >> command >> started;

    // The run's mark is the last of the command's list (those before are of the runs the script runs within).
    const std::string marks = EnvironmentValue(command, "HALVERN_TEST_RUNS");
    const std::string mark = marks.substr(marks.rfind(' ') + 1);
    ASSERT_FALSE(mark.empty()) << "the command carries no mark";
    std::optional<Stranger> stranger;
    if (c.What == Stray::CopyOfTheMark) {
        stranger.emplace(mark, c.AnotherUser ? std::optional<uid_t>(Nobody) : std::nullopt);
    } else if (c.What == Stray::MarkOfTheScriptsNumberAndStartTime) {
        const std::optional<Process> it = ReadProcess(script.Pid());
        ASSERT_TRUE(it);
        stranger.emplace(std::to_string(it->Pid) + "-" + std::to_string(it->Start), std::nullopt);
    }
    const std::optional<Process> stray = Sleeping(stranger ? stranger->Pid() : started);
    ASSERT_TRUE(stray) << "the stray process did not start";
    script.Track({*stray});

    std::ofstream{go};
    const std::optional<int> status = script.EndedWithin(HangMs());
    EXPECT_EQ(Status(status), "exit 0") << script.Said();
    // The script ends once it has ended all it found.
    EXPECT_EQ(Runs(*stray), !c.Ended) << script.Said();
    EXPECT_EQ(script.Said().find("(process " + std::to_string(stray->Pid) + ")") != std::string::npos, c.Ended)
        << script.Said();
}

INSTANTIATE_TEST_SUITE_P(Cases, XvfbScriptMark,
                         ::testing::Values(MarkCase{"ACopyOfTheMarkOfTheSameUser", Stray::CopyOfTheMark, false, true},
                                           MarkCase{"ACopyOfTheMarkOfAnotherUser", Stray::CopyOfTheMark, true, false},
                                           MarkCase{"AMarkOfTheScriptsNumberAndStartTime",
                                                    Stray::MarkOfTheScriptsNumberAndStartTime, false, false},
                                           MarkCase{"AProgramTheCommandStartedAsAnotherUser",
                                                    Stray::StartedByTheCommand, true, false}),
                         [](const auto& p) { return std::string(p.param.Name); });

struct FolderCase {
    const char* Name;
    std::string Folder;
};

class XvfbScriptTemporaryFolder : public ::testing::TestWithParam<FolderCase> {};

// The script's temporary folder, and the window manager's start command that names a file in it, hold whatever the
// name of the system's temporary folder holds; the command runs once the manager is ready, and the folder is left
// as it was.
TEST_P(XvfbScriptTemporaryFolder, MayHoldAnyName)
{
    TempHome home;
    XvfbScript script(home, true, "exit 0", GetParam().Folder);
    const std::optional<int> status = script.EndedWithin(HangMs());
    EXPECT_EQ(Status(status), "exit 0") << script.Said();
    EXPECT_TRUE(Within(HangMs(), [&] { return script.Left().empty(); })) << "left in the temporary folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, XvfbScriptTemporaryFolder,
                         ::testing::Values(FolderCase{"Blank", "a b"}, FolderCase{"Newline", "a\nb"},
                                           FolderCase{"ShellsCharacters", "it's \"$HOME\" \\ `x` *"}),
                         [](const auto& p) { return std::string(p.param.Name); });

// The time since boot, in seconds, on the clock of the processes' start times in /proc.
double SecondsSinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Each program of the command has its grace from its own SIGTERM: one that the command starts after the script's
// SIGTERM went out, and that ignores SIGTERM, runs its whole grace before its SIGKILL, and is named so. That it ran
// 3 s is what the script guarantees, not a guess at the machine's speed: it runs at least as long on any machine.
TEST(XvfbScriptGrace, CountsForEachProgramFromItsOwnSigterm)
{
    TempHome home;
    const fs::path ready = home.Path() / "command-runs";
    const fs::path late = home.Path() / "late";
    // On its SIGTERM the command waits half a second, then starts a program that ignores SIGTERM and tells its number.
    XvfbScript script(home, false,
                      "trap 'trap \"\" TERM; sleep 0.5; sleep 1000 & " + Told(late, "$!") + "' TERM; " +
                          Told(ready, "$$") + "; sleep 1000 & wait");
    ASSERT_TRUE(Within(HangMs(), [&] { return fs::exists(ready) || script.EndedWithin(0); })) << script.Said();
    ASSERT_FALSE(script.EndedWithin(0)) << Status(script.EndedWithin(0)) << "\n" << script.Said();

    ASSERT_EQ(::kill(script.Pid(), SIGTERM), 0);
    ASSERT_TRUE(Within(HangMs(), [&] { return fs::exists(late) || script.EndedWithin(0); })) << script.Said();
    pid_t latePid = 0;
    std::istringstream(ReadAll(late)) >> latePid;
    const std::optional<Process> program = ReadProcess(latePid);
    ASSERT_TRUE(program && Runs(*program)) << "the late program ended at once\n" << script.Said();
    script.Track({*program});
    ASSERT_TRUE(Within(HangMs(), [&] { return !Runs(*program); })) << script.Said();
    const double ranS = SecondsSinceBoot() - static_cast<double>(program->Start) / ::sysconf(_SC_CLK_TCK);

    EXPECT_GE(ranS, 3.0) << script.Said();
    EXPECT_NE(script.Said().find("sleep (process " + std::to_string(latePid) +
                                 ") of the command /bin/sh did not end within 3 s of SIGTERM, so it gets SIGKILL\n"),
              std::string::npos)
        << script.Said();
    EXPECT_EQ(Status(script.EndedWithin(HangMs())), Expected(128 + SIGTERM)) << script.Said();
}

} // namespace
