/*
 * Starts the demo script in a session of its own, so that its pid is also the number of its
 * process group, and uses that number to find, signal and kill what the script started. A run goes
 * one of two ways: RunToEnd blocks until the program is over, while DemoScript keeps it running
 * and gathers its output as the test asks for it. Both take their environment from
 * HeadlessDemoEnvironment. Whether anything is left is read from /proc by ProcessesLeft, on which
 * GroupAlive, ExpectGroupGone and DemoScript::Stop rest. StandInBuild, StandInDemo and HeldLock
 * set up the build folder, demo folder and lock that a test's starts meet.
 */
#include "tests/demo/DemoProcesses.h"

#include "tests/support/FreePorts.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Starts program in a process group of its own, so that whatever it leaves behind can be found, and killed
// should the test give up on it.
void StartInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments)
{
    // Runs in the child before the program does. After setsid() the pid, session and group numbers
    // are equal, which is why a signal to minus the pid reaches the whole group.
    process.setChildProcessModifier([] { ::setsid(); });
    // Kept apart so that RunToEnd can give the standard output alone in Out.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The entries of a NUL-separated list (a command line, an environment).
std::vector<std::string> Entries(const std::string& list)
{
    // A last entry without its NUL is still taken, and a closing NUL adds no empty entry:
    // "a\0bc\0" gives "a" (0 to 1) and "bc" (2 to 4), then at is 5, the size, and the loop ends.
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find('\0', at), list.size());
        entries.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

// The signal masks of a process's status, as the kernel writes them (hexadecimal, bit n - 1 for signal n).
std::string SignalMasks(const std::filesystem::path& process)
{
    // The masks come in the order of the status file, not of the names below. Bit n - 1 means that
    // SIGTERM (15) shows as 4000. A process that has gone gives an empty text.
    std::istringstream status(ReadAll(process / "status"));
    std::string masks;
    for (std::string line; std::getline(status, line);) {
        for (const char* name : {"SigBlk:", "SigIgn:", "SigCgt:", "SigPnd:", "ShdPnd:"}) {
            if (line.rfind(name, 0) == 0) {
                std::istringstream value(line.substr(std::string(name).size()));
                std::string mask;
                value >> mask;
                masks += std::string(masks.empty() ? "" : " ") + name + mask;
            }
        }
    }
    return masks;
}

// Only for a process that still runs: QProcess gives 0 as the pid of one that does not, and kill()
// on 0 signals the caller's own group.
void KillGroup(QProcess& process)
{
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(HangMs());
}

} // namespace

// The demo uses the port given and the three after it: 5000 stands for 5000 to 5003.
int FreeBasePort(int apartFrom)
{
    // The one port picker of the tests: the four ports stay held for this test, so that no test running beside
    // draws them between the demo's starts.
    return FreeConsecutivePorts(4, apartFrom);
}

QProcessEnvironment HeadlessDemoEnvironment(int basePort, int seconds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the test's environment is passed on. These go so that the script finds no
    // display and no Halvern or Wine folder of whoever runs the tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "HALVERN_HOME", "HALVERN_RUNTIME_DIR", "HALVERN_PROMPTER",
                             "WINEPREFIX", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    env.insert("DEMO_BASE_PORT", QString::number(basePort));
    env.insert("DEMO_SECONDS", QString::number(seconds));
    env.insert("HALVERN_DEMO_BUILD", HALVERN_BUILD_DIR);
    env.insert("HALVERN_JOBS", "1");
    return env;
}

ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments)
{
    ProgramRun run;
    StartInOwnGroup(process, program, arguments);
    run.Started = process.waitForStarted(HangMs());
    if (!run.Started) {
        return run;
    }
    // Noted while the program runs, since processId() is 0 once it has ended and the caller needs
    // the group to look for leftovers.
    run.Group = process.processId();
    run.Ended = process.waitForFinished(HangMs());
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // All of the standard output comes first, then all of the error output, so the order between
    // the two is lost. For a program that hangs, this is what it had said before it is killed
    // below.
    run.Said = run.Out.toStdString() + QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    if (!run.Ended) {
        KillGroup(process);
    }
    return run;
}

// Whether path is folder or lies in it.
bool InFolder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // Compares text only. The character after the prefix decides: "/tmp/ab" is not in "/tmp/a",
    // "/tmp/a/b" is. The folder must come without a trailing slash, and an empty one would match
    // every absolute path, so the caller rules that out.
    const std::string p = path.string();
    const std::string f = folder.string();
    return p.rfind(f, 0) == 0 && (p.size() == f.size() || p[f.size()] == '/');
}

// A process counts once, with every reason found: its group, its HALVERN_HOME, or its working
// folder or command line. The last two also find programs that have left the group. A group of -1
// matches none, and an empty home or folder turns that look off. Processes may end during the
// walk, so a failed read counts as empty text.
std::vector<LeftProcess> ProcessesLeft(qint64 group, const std::filesystem::path& home,
                                       const std::filesystem::path& folder)
{
    const std::string ofHome = "HALVERN_HOME=" + home.string();
    std::vector<LeftProcess> left;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path process = it->path();
        const std::string name = process.filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (command) state ppid pgrp ...": the command may hold blanks and brackets.
        const std::string stat = ReadAll(process / "stat");
        // The last bracket ends the command, as the fields after it hold none: "12 (my (x) y) S 1
        // 12" gives state S, parent 1 and group 12.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        LeftProcess p;
        p.Pid = static_cast<pid_t>(std::stol(name));
        std::istringstream fields(stat.substr(close + 1));
        long parent = 0;
        long pgrp = 0;
        fields >> p.State >> parent >> pgrp;
        // Ended already and at most waiting to be reaped. Counted, they would keep a wait for an
        // empty list going for as long as the parent is slow to reap.
        if (p.State == 'Z' || p.State == 'X') {
            continue;
        }
        p.Parent = static_cast<pid_t>(parent);
        p.Group = static_cast<pid_t>(pgrp);
        std::vector<std::string> why;
        if (p.Group == group) {
            why.push_back("it is in the process group " + std::to_string(group));
        }
        if (!home.empty()) {
            // Whole entries are compared, so a home "/t/demo" does not match a process of
            // "/t/demo2".
            const std::vector<std::string> environment = Entries(ReadAll(process / "environ"));
            if (std::find(environment.begin(), environment.end(), ofHome) != environment.end()) {
                why.push_back("its " + ofHome);
            }
        }
        for (const std::string& word : Entries(ReadAll(process / "cmdline"))) {
            p.Command += (p.Command.empty() ? "" : " ") + word;
        }
        if (!folder.empty()) {
            std::error_code none;
            // A link that cannot be read gives an empty path, which lies in no folder, and the
            // command line is tried instead.
            if (InFolder(std::filesystem::read_symlink(process / "cwd", none), folder)) {
                why.push_back("it works in " + folder.string());
            } else if (p.Command.find(folder.string()) != std::string::npos) {
                why.push_back("its command names " + folder.string());
            }
        }
        if (why.empty()) {
            continue;
        }
        for (const std::string& reason : why) {
            p.Why += (p.Why.empty() ? "" : " and ") + reason;
        }
        // Without a command line the name from stat stands in: in "12 (kworker) S" the brackets
        // are at 3 and 11, so 11 - 3 - 1 = 7 characters give "[kworker]".
        if (p.Command.empty()) {
            p.Command = std::string("[") + stat.substr(stat.find('(') + 1, close - stat.find('(') - 1) + "]";
        }
        p.Signals = SignalMasks(process);
        left.push_back(std::move(p));
    }
    return left;
}

std::string Named(const std::vector<LeftProcess>& left)
{
    std::string text;
    for (const LeftProcess& p : left) {
        text += "process " + std::to_string(p.Pid) + " (parent " + std::to_string(p.Parent) + ", group " +
                std::to_string(p.Group) + ", state " + p.State + ", " + p.Signals + "): " + p.Command +
                "\n  counts as " + p.Why + "\n";
    }
    return text;
}

// The null signal is the cheap look, and only ESRCH from it proves the group gone, as EPERM means
// that a member exists. It also succeeds for ended members, hence the walk through /proc after it.
bool GroupAlive(qint64 group)
{
    // A member that has ended and waits to be reaped (by the system's first process, once its parent ended) runs
    // no more: it is not counted.
    return (::kill(-static_cast<pid_t>(group), 0) == 0 || errno != ESRCH) && !ProcessesLeft(group).empty();
}

void ExpectGroupGone(qint64 group, int graceMs)
{
    QDeadlineTimer bound(graceMs);
    while (GroupAlive(group) && !bound.hasExpired()) {
        ::usleep(10000);
    }
    EXPECT_FALSE(GroupAlive(group)) << "left of the group:\n" << Named(ProcessesLeft(group));
    // The failure is already noted with the names of what was left; the kill keeps it from running
    // on beside later tests.
    if (GroupAlive(group)) {
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    }
}

// The caller owns the QProcess, so that it can still ask for the exit status and code after the
// run.
ProgramRun RunHeadlessDemoScript(QProcess& demo, const std::filesystem::path& home, int basePort)
{
    QProcessEnvironment env = HeadlessDemoEnvironment(basePort, 1);
    env.insert("DEMO_HOME", QString::fromStdString(home.string()));
    demo.setProcessEnvironment(env);
    const std::filesystem::path script = std::filesystem::path(HALVERN_SOURCE_DIR) / "scripts" / "demo";
    return RunToEnd(demo, "bash", {QString::fromStdString(script.string())});
}

DemoScript::DemoScript(std::filesystem::path home, int basePort, const std::vector<std::pair<QString, QString>>& extra,
                       const QStringList& wrapper, const std::filesystem::path& script)
    : home_(std::move(home))
{
    // The headless display runs until the test ends the demo.
    QProcessEnvironment env = HeadlessDemoEnvironment(basePort, 3600);
    env.insert("DEMO_HOME", QString::fromStdString(home_.string()));
    // Applied last, so these win over the values set above. A null QString removes the variable,
    // while an empty one sets it to nothing.
    for (const auto& [name, value] : extra) {
        if (value.isNull()) {
            env.remove(name);
        } else {
            env.insert(name, value);
        }
    }
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setChildProcessModifier([] { ::setsid(); });
    const QString run = QString::fromStdString(
        (script.empty() ? std::filesystem::path(HALVERN_SOURCE_DIR) / "scripts" / "demo" : script).string());
    if (wrapper.isEmpty()) {
        process_.start(run, {});
    } else {
        // The wrapper's own arguments come first, then the script: {"strace", "-f"} runs "strace
        // -f .../scripts/demo". The pid kept below is then the wrapper's, and its group holds
        // both.
        process_.start(wrapper.front(), wrapper.mid(1) << run);
    }
    if (process_.waitForStarted(HangMs())) {
        // Kept here because QProcess forgets the pid at the end, while the group may still have
        // members to find.
        pid_ = static_cast<pid_t>(process_.processId());
    }
}

DemoScript::~DemoScript()
{
    // Also reached when a failed ASSERT leaves the test early, so the demo's other programs end
    // with the script.
    Stop();
}

std::string DemoScript::Output()
{
    // Each read empties QProcess's buffer, so the text is gathered: every call gives all that was
    // said since the start.
    output_ += process_.readAll().toStdString();
    return output_;
}

// The wait also ends when the script does, so the text is looked for once more: that tells the two
// apart and catches words said just before the end.
bool DemoScript::Says(const std::string& text, int ms)
{
    // A script that has ended says nothing more.
    return QTest::qWaitFor(
               [&] { return Output().find(text) != std::string::npos || process_.state() == QProcess::NotRunning; },
               ms) &&
           Output().find(text) != std::string::npos;
}

// Blocks on the script's output instead of looking at intervals, so it returns as soon as the text
// arrives and a test can signal at that very moment.
bool DemoScript::SaysNow(const std::string& text, int ms)
{
    const QDeadlineTimer bound(ms);
    while (Output().find(text) == std::string::npos) {
        if (bound.hasExpired() || process_.state() == QProcess::NotRunning) {
            return false;
        }
        // At least 1 ms, as a negative time would mean waiting without limit. The result is not
        // needed, since the loop looks at the output and the time again.
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, bound.remainingTime())));
    }
    return true;
}

// Needs a script that has started: with a pid of 0 the signal would go to the test's own group.
void DemoScript::Signal(int number) const
{
    ::kill(-pid_, number);
}

void DemoScript::SignalScript(int number) const
{
    ::kill(pid_, number);
}

// Gives -1 both when the time runs out and when a signal killed the script. A script that catches
// the signal and exits by itself gives its code, such as 128 + 15 = 143 for SIGTERM.
int DemoScript::Ended(int ms)
{
    if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, ms)) {
        return -1;
    }
    Output();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// True if the whole group went without SIGKILL, or nothing was started. A second call, as from the
// destructor, finds nobody alive and signals nothing.
bool DemoScript::Stop()
{
    const pid_t group = pid_;
    if (group <= 0) {
        return true;
    }
    // Asks for the group, not the script alone, because programs it started may outlive it.
    const auto alive = [group] { return !ProcessesLeft(group).empty(); };
    if (alive()) {
        ::kill(-group, SIGTERM);
    }
    process_.waitForFinished(HangMs());
    Output();
    if (!QTest::qWaitFor([&] { return !alive(); }, HangMs())) {
        ::kill(-group, SIGKILL);
        return false;
    }
    return true;
}

std::string FileText(const std::filesystem::path& path)
{
    return ReadAll(path);
}

// Names files and folders at every depth, relative to folder, such as "demo-home/demo.lock". A
// folder that is not there gives an empty set.
std::set<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Named without a look at the file system: an entry may go while the folder is read (a registration being
        // rewritten passes through a temporary file).
        names.insert(it->path().lexically_relative(folder).string());
    }
    return names;
}

// The project has no language, so cmake looks for no compiler, and its demo_programs target has
// nothing to build. The folder must be new, as making a link that already exists throws.
StandInBuild::StandInBuild(const std::filesystem::path& folder) : build_(folder / "build")
{
    const std::filesystem::path source = folder / "source";
    std::filesystem::create_directories(source);
    std::ofstream(source / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\n"
                                                "project(demo_stand_ins NONE)\n"
                                                "add_custom_target(demo_programs)\n";
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start("cmake", {"-S", QString::fromStdString(source.string()), "-B", QString::fromStdString(build_.string()),
                          "-G", "Ninja"});
    configured_ =
        cmake.waitForFinished(HangMs()) && cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
    said_ = cmake.readAll().toStdString();
    std::filesystem::create_directories(build_ / "bin");
    for (const char* program : {"dunmarle", "fake_memreader", "fake_simclient", "fake_validator", "fake_voiceclient",
                                "kestrav", "kestrav_headless", "make_demo_data"}) {
        std::filesystem::create_symlink(RealProgram(program), build_ / "bin" / program);
    }
}

std::filesystem::path StandInBuild::RealProgram(const std::string& name)
{
    return std::filesystem::path(HALVERN_BUILD_DIR) / "bin" / name;
}

void StandInBuild::Replace(const std::string& name, const std::string& body) const
{
    const std::filesystem::path program = build_ / "bin" / name;
    // The link has to go first: writing through it would overwrite the real program in the build
    // folder.
    std::filesystem::remove(program);
    std::ofstream(program) << "#!/usr/bin/env bash\n" << body;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The demo's own demo.lock is not looked for, since it stays in the folder after a stop.
void ExpectNoLockLeft(const std::filesystem::path& home, const std::string& said)
{
    for (const char* lock : {"Kestrav.lock", "Dunmarle.lock"}) {
        EXPECT_FALSE(std::filesystem::exists(home / lock)) << lock << "\n" << said;
    }
}

// Knows three signals only; any other would be named SIGHUP.
std::string SignalName(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
}

void Stop(const DemoScript& demo, StopTo to, int signal)
{
    if (to == StopTo::Group) {
        demo.Signal(signal);
    } else {
        demo.SignalScript(signal);
    }
}

void StandInDemo::SetUp()
{
    // A failed ASSERT here keeps the test's body from running. Only the parent folder is made
    // below, so each test chooses whether the demo folder exists.
    ASSERT_NE(base, 0) << "no four free ports in a row";
    ASSERT_EQ(build.Failure(), "");
    std::filesystem::create_directories(homes);
}

std::vector<std::pair<QString, QString>> StandInDemo::Built(std::vector<std::pair<QString, QString>> more) const
{
    // Added last, so it replaces any HALVERN_DEMO_BUILD in more as well as the real build folder
    // from HeadlessDemoEnvironment.
    more.emplace_back("HALVERN_DEMO_BUILD", QString::fromStdString(build.Path().string()));
    return more;
}

// The file must exist, as it is not created here. Close-on-exec keeps programs started meanwhile
// from inheriting the descriptor, which would hold the lock after Release().
HeldLock::HeldLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    // Does not wait: if another holds the lock, held_ is false at once.
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

void HeldLock::Release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    held_ = false;
}

// Tries strace on "true", since it may be missing or not allowed to trace here. An empty answer
// means that it works; otherwise the text is the reason for skipping the test.
std::string TracerProblem(const std::filesystem::path& folder)
{
    QProcess strace;
    strace.setProcessChannelMode(QProcess::MergedChannels);
    strace.start("strace", {"-f", "--seccomp-bpf", "-qq", "-e", "trace=kill", "-o",
                            QString::fromStdString((folder / "probe").string()), "true"});
    if (!strace.waitForFinished(HangMs()) || strace.exitStatus() != QProcess::NormalExit || strace.exitCode() != 0) {
        return "strace cannot trace here: " + strace.readAll().toStdString() + strace.errorString().toStdString();
    }
    std::filesystem::remove(folder / "probe");
    return {};
}
