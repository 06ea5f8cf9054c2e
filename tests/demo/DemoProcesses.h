// What the demo's tests share to run the script and the programs that compose the display or the server as a
// user runs them: each in a process group of its own, to its end, on free ports.
#pragma once

#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The first of four consecutive ports on 127.0.0.1 that are free now and held for this test (FreeConsecutivePorts),
// below the range of ports that the system gives outgoing connections, none of them among the four from apartFrom
// (a base taken for another demo); 0 when none were found.
int FreeBasePort(int apartFrom = 0);

// The environment of scripts/demo without a display on the programs of this build (used as it is configured),
// the server on the four ports from basePort, the headless display letting the picture build up for seconds.
QProcessEnvironment HeadlessDemoEnvironment(int basePort, int seconds);

// A program run in a group of its own until it ends (or the bound passes, when the group is killed).
struct ProgramRun {
    bool Started = false;
    bool Ended = false;
    qint64 Group = 0;
    QString Out;
    // The standard output and the standard error, for a failure's message.
    std::string Said;
};

ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments);

// scripts/demo of the source tree without a display (HeadlessDemoEnvironment, one second of picture) on the
// demo folder home, run to its end.
ProgramRun RunHeadlessDemoScript(QProcess& demo, const std::filesystem::path& home, int basePort);

// A process that a test finds left over, with what its failure names.
struct LeftProcess {
    pid_t Pid = 0;
    pid_t Parent = 0;
    pid_t Group = 0;
    // The state letter of /proc/<pid>/stat (R running, S sleeping, D in an uninterruptible wait, T stopped).
    char State = 0;
    // Its signal masks from /proc/<pid>/status: blocked, ignored, caught, pending for it and for its process.
    std::string Signals;
    std::string Command;
    // Why it counts: its process group, its program folder.
    std::string Why;
};

// Every process other than a zombie that is in the process group or, where home is given, has home as its
// program folder (HALVERN_HOME in the environment it started with), or, where folder is given, works in that
// folder or names it in its command (a build's cmake, ninja and compilers), wherever it runs.
std::vector<LeftProcess> ProcessesLeft(qint64 group, const std::filesystem::path& home = {},
                                       const std::filesystem::path& folder = {});
// What a failure says of them: one line each.
std::string Named(const std::vector<LeftProcess>& left);

// Whether a process of the group runs still (one that has ended and waits to be reaped does not).
bool GroupAlive(qint64 group);

// Nothing of the group is left within graceMs (a process told to end as the group's leader ends may take its
// own time); what is left is killed.
void ExpectGroupGone(qint64 group, int graceMs = 0);

// One run of scripts/demo without a display in a process group of its own, so that a signal to the group
// reaches it as a terminal's Ctrl+C or closing does: on the programs of this build, the demo folder home and
// the server's ports from basePort, the headless display running until the demo is ended. Each of extra
// sets one more variable (or another value); one with a null value (QString()) is not set. A wrapper (a tracer, say)
// runs the script as its command: the group is then the wrapper's. script names another copy of scripts/demo.
class DemoScript {
public:
    DemoScript(std::filesystem::path home, int basePort, const std::vector<std::pair<QString, QString>>& extra = {},
               const QStringList& wrapper = {}, const std::filesystem::path& script = {});
    ~DemoScript();
    DemoScript(const DemoScript&) = delete;
    DemoScript& operator=(const DemoScript&) = delete;

    // What the script has written so far (its standard output and its standard error).
    std::string Output();
    // Whether the script says text within ms; false at once when it ends without having said it.
    bool Says(const std::string& text, int ms = HangMs());
    // As Says, but returns the moment the text arrives (the wait is on the script's output itself): a signal
    // sent then meets the script at the next step after writing it.
    bool SaysNow(const std::string& text, int ms = HangMs());
    // The signal to the script's process group, as a terminal sends Ctrl+C or its closing.
    void Signal(int number) const;
    // The signal to the script alone, as `kill PID` sends it.
    void SignalScript(int number) const;
    // The exit code once the script has ended by itself (128 + the number of a signal that its handler
    // ended it with); -1 when it is still running after ms, or was killed by a signal.
    int Ended(int ms = HangMs());
    // Whether the script still runs.
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // Ends the script and every program it started; true when none is left.
    bool Stop();
    // The script's process id (the wrapper's, where there is one), which is also its process group's.
    pid_t Pid() const { return pid_; }
    const std::filesystem::path& Home() const { return home_; }

private:
    std::filesystem::path home_;
    QProcess process_;
    pid_t pid_ = 0;
    std::string output_;
};

// The whole content of a file (empty when it cannot be read).
std::string FileText(const std::filesystem::path& path);

// The names of what a folder holds, below it, relative to it.
std::set<std::string> FolderEntries(const std::filesystem::path& folder);

// A build folder of the test's own for the demo: configured from a project whose demo_programs target builds
// nothing, so the demo builds it as it is configured (and never runs a build in this build's folder); its bin/ holds
// this build's programs, and a test puts a stand-in of its own in place of one of them.
class StandInBuild {
public:
    explicit StandInBuild(const std::filesystem::path& folder);
    // Where the configuration failed, what cmake said; empty when the folder is ready.
    std::string Failure() const { return configured_ ? std::string() : "cmake failed:\n" + said_; }
    const std::filesystem::path& Path() const { return build_; }
    static std::filesystem::path RealProgram(const std::string& name);
    // bin/name becomes a bash script with this body.
    void Replace(const std::string& name, const std::string& body) const;

private:
    std::filesystem::path build_;
    bool configured_ = false;
    std::string said_;
};

// Neither the display nor the server left its lock in home: both ended in order.
void ExpectNoLockLeft(const std::filesystem::path& home, const std::string& said);

std::string SignalName(int signal);

// How a test stops the demo: to the process group (a terminal's Ctrl+C or closing, `kill -- -PGID`), or to
// the script alone (`kill PID`).
enum class StopTo { Group, Script };
void Stop(const DemoScript& demo, StopTo to, int signal);

// A demo folder, alone in a folder of its own (so that nothing else of it can hide there), four free ports, and a
// stand-in build folder with this build's programs: demos that build nothing in this build's folder, so that the
// suites that use it run beside the others.
struct StandInDemo : ::testing::Test {
    TempHome temp;
    std::filesystem::path homes = temp.Path() / "homes";
    std::filesystem::path home = homes / "demo-home";
    int base = FreeBasePort();
    StandInBuild build{temp.Path() / "plain"};

    void SetUp() override;
    // The variables of a demo on the stand-in build, and more.
    std::vector<std::pair<QString, QString>> Built(std::vector<std::pair<QString, QString>> more = {}) const;
};

// Holds the lock (flock) of a file or a folder, as a start of the demo holds the lock of its folder's lock file or
// of the folder above it, until it is let go.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& path);
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return held_; }
    void Release();

private:
    int fd_ = -1;
    bool held_ = false;
};

// Why strace cannot trace a child here (it needs no more than the system lets every user), or nothing.
std::string TracerProblem(const std::filesystem::path& folder);
