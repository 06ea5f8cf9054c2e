// What the demo's tests share to run the script and the programs that compose the display or the server as a
// user runs them: each in a process group of its own, to its end, on free ports.
#pragma once

#include "tests/support/Waits.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// A demo builds nothing in the tests (the test build's programs are there), but it starts a server, four peers
// and the display, and lets the picture build up for a few seconds: far above what it takes.
inline constexpr int DemoBoundMs = 4 * HangMs;

// The first of four consecutive ports on 127.0.0.1 that are free now; 0 when none were found.
int FreeBasePort();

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
// program folder (HALVERN_HOME in the environment it started with), wherever it runs.
std::vector<LeftProcess> ProcessesLeft(qint64 group, const std::filesystem::path& home = {});
// What a failure says of them: one line each.
std::string Named(const std::vector<LeftProcess>& left);

// Nothing of the group is left within graceMs (a process told to end as the group's leader ends may take its
// own time); what is left is killed.
void ExpectGroupGone(qint64 group, int graceMs = 0);
