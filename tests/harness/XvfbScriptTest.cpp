// scripts/with-xvfb, through which ctest runs every suite under X: nothing of it outlives it however it ends. A
// signal to it ends its command and all the command started (also what went into a session of its own or lost the
// script's environment), the window manager and the X server at once (a SIGKILL to it too, through its watchdog), it
// ends with the command's status or 128 + the signal's number, and its temporary folder goes. What a command that
// has ended by itself leaves running is ended before the script ends with the command's status.
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A process as /proc tells it.
struct Process {
    pid_t Pid = 0;
    // Its start time (clock ticks since boot): with the number, it names the process, whose number may be another's
    // once it has ended.
    unsigned long long Start = 0;
    std::string Name;
    pid_t Session = 0;
    char State = 0;
};

// The process a line of /proc/<pid>/stat tells of.
std::optional<Process> ParseStat(const std::string& stat)
{
    // "pid (name) state ppid pgrp session ... starttime": the name may hold blanks and brackets.
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || open == 0 || close < open) {
        return std::nullopt;
    }
    Process p;
    try {
        p.Pid = static_cast<pid_t>(std::stol(stat.substr(0, open)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    p.Name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 1));
    long parent = 0;
    long group = 0;
    long session = 0;
    fields >> p.State >> parent >> group >> session;
    std::string skipped;
    // Fields 8 to 21, then the start time (22).
    for (int field = 8; field <= 21; ++field) {
        fields >> skipped;
    }
    fields >> p.Start;
    p.Session = static_cast<pid_t>(session);
    return fields ? std::optional<Process>(p) : std::nullopt;
}

std::optional<Process> ReadProcess(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    return ParseStat(stat);
}

// Whether the process still runs: the same start time under its number, and not ended awaiting its reaping.
bool Runs(const Process& p)
{
    const std::optional<Process> now = ReadProcess(p.Pid);
    return now && now->Start == p.Start && now->State != 'Z' && now->State != 'X';
}

// Every process of the session that still runs.
std::vector<Process> InSession(pid_t session)
{
    std::vector<Process> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::optional<Process> p = ReadProcess(static_cast<pid_t>(std::stol(name)));
        if (p && p->Session == session && p->State != 'Z' && p->State != 'X') {
            found.push_back(*p);
        }
    }
    return found;
}

std::string Named(const std::vector<Process>& processes)
{
    std::string text;
    for (const Process& p : processes) {
        text += " " + p.Name + " (" + std::to_string(p.Pid) + ")";
    }
    return text;
}

std::vector<Process> StillRunning(const std::vector<Process>& processes)
{
    std::vector<Process> running;
    for (const Process& p : processes) {
        if (Runs(p)) {
            running.push_back(p);
        }
    }
    return running;
}

// Waits (a fiftieth of a second at a time, up to boundMs) until condition holds; whether it does.
template <typename Condition> bool Within(int boundMs, Condition condition)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= bound) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The script run on a command in a session of its own, with the signals' dispositions a terminal gives (none
// ignored), its temporary files in a folder of the test's, its output to a file.
class XvfbScript {
public:
    XvfbScript(const TempHome& home, bool manage, const std::string& command)
        : tmp_(home.Path() / "tmp"), output_(home.Path() / "said")
    {
        fs::create_directories(tmp_);
        const std::string script = std::string(HALVERN_SOURCE_DIR) + "/scripts/with-xvfb";
        std::vector<std::string> words = {"/bin/bash", script};
        if (manage) {
            words.push_back("--wm");
        }
        for (const char* word : {"/bin/sh", "-c", command.c_str()}) {
            words.emplace_back(word);
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string tmpdir = tmp_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
                ::signal(signal, SIG_DFL);
            }
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }

    ~XvfbScript()
    {
        // Whatever a failed case left: the script (not reaped yet, so its number is still its own) and what ran
        // of its session.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const Process& p : StillRunning(seen_)) {
            ::kill(p.Pid, SIGKILL);
        }
    }
    XvfbScript(const XvfbScript&) = delete;
    XvfbScript& operator=(const XvfbScript&) = delete;

    pid_t Pid() const { return pid_; }

    // What of the script's session runs now (kept, to be ended should the case fail).
    std::vector<Process> Running()
    {
        std::vector<Process> running = InSession(pid_);
        Track(running);
        return running;
    }
    // Processes of the script's run found otherwise, to be ended should the case fail.
    void Track(const std::vector<Process>& processes) { seen_.insert(seen_.end(), processes.begin(), processes.end()); }

    // The script's status once it has ended within boundMs.
    std::optional<int> EndedWithin(int boundMs)
    {
        Within(boundMs, [this] {
            int status = 0;
            if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            }
            return status_.has_value();
        });
        return status_;
    }

    std::string Said() const { return ReadAll(output_); }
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
    fs::path tmp_;
    fs::path output_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::vector<Process> seen_;
};

// How a status reads in a failure's message.
std::string Status(const std::optional<int>& status)
{
    if (!status) {
        return "still running";
    }
    if (WIFEXITED(*status)) {
        return "exit " + std::to_string(WEXITSTATUS(*status));
    }
    return WIFSIGNALED(*status) ? "killed by signal " + std::to_string(WTERMSIG(*status)) : "other";
}

// How an expected status reads: an exit code, else (-n) killed by signal n.
std::string Expected(int ends)
{
    return ends >= 0 ? "exit " + std::to_string(ends) : "killed by signal " + std::to_string(-ends);
}

// The command, once the X server (and the window manager) serve: it starts what background gives (in the
// background, with the command's dispositions), tells its own process number and the background program's through a
// file made whole, then sleeps as long as the test lasts; where it ignores SIGTERM, so does all it starts.
std::string Sleeper(const fs::path& ready, bool ignoresTerm, const std::string& background)
{
    return std::string(ignoresTerm ? "trap '' TERM; " : "") + background + "echo $$ $! >'" + ready.string() +
           ".part' && mv '" + ready.string() + ".part' '" + ready.string() + "' && exec sleep 1000";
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

// The expected status of a script killed by signal.
constexpr int Killed(int signal)
{
    return -signal;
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

} // namespace
