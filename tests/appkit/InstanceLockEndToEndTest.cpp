// The one-instance lock of the real programs (the display and the server), started as processes by a user
// other than the folder's owner where the test may do so (as root it drops to "nobody"): what each start
// finds at the lock file, what it tells and how it ends; many starts at once beside the lock of a killed
// program; a copy of a folder that a program runs from; two programs on a full disk, at their ends and during
// their runs.
#include "appkit/LogPrompter.h"
#include "display/link/ui/ConnectionDialogs.h"
#include "display/shell/ShellRules.h"
#include "display/shell/ui/MainWindow.h"
#include "display/theaters/ui/TheaterTools.h"
#include "display/theaters/ui/TheaterWindows.h"
#include "platform/sys/WindowDirectory.h"
#include "server/relay/ServerExitCodes.h"
#include "tests/display/FolderSnapshot.h"
#include "tests/display/InProcessKestrav.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/FileLease.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The user that runs the programs: "nobody" when the test runs as root, else the test's own user; and
// another user, who owns files that the first may not change.
constexpr uid_t Nobody = 65534;
constexpr uid_t OtherUser = 12345;
bool Privileged()
{
    return ::geteuid() == 0;
}
uid_t RunUser()
{
    return Privileged() ? Nobody : ::geteuid();
}

// Whether the user may run the program at path: every folder on the way must let it pass. A build folder in
// a home folder that only its owner may enter (/root) keeps "nobody" out.
bool MayRun(uid_t user, const fs::path& path)
{
    if (user == ::geteuid()) {
        return ::access(path.c_str(), X_OK) == 0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe in the child of a process with threads.
        const bool ok = ::setgid(user) == 0 && ::setuid(user) == 0 && ::access(path.c_str(), X_OK) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Own(const fs::path& path, uid_t user)
{
    if (Privileged()) {
        ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
    }
}

// The folder and everything in it (the program saves into its subfolders too).
void OwnFolder(const fs::path& folder, uid_t user)
{
    Own(folder, user);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        Own(entry.path(), user);
    }
}

void Mode(const fs::path& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The settings text of a second server beside a first one: its own ports, and the keepalive interval of
// the markers below.
std::string SecondServersSettings(std::string ini)
{
    const ServerPorts ports = FreeServerPorts();
    const std::pair<const char*, int> keys[] = {{"Molvy_PORT=", ports.Molvy},
                                                {"Kestrav_PORT=", ports.Awacs},
                                                {"SIMULATOR_PORT=", ports.Sim},
                                                {"VALIDATOR_PORT=", ports.Validator},
                                                {"TIMER_INTERVAL=", 60001}};
    for (const auto& [key, value] : keys) {
        const std::size_t at = ini.find(key);
        const std::size_t end = ini.find('\r', at);
        if (at != std::string::npos && end != std::string::npos) {
            ini.replace(at + std::strlen(key), end - at - std::strlen(key), std::to_string(value));
        }
    }
    return ini;
}

// A program of the family, as this test starts it.
struct Program {
    const char* Binary;
    // As its messages name it.
    std::string Name;
    const char* LockFile;
    // Lays the files the program needs to start in the folder.
    std::function<void(const TempHome&)> Fill;
    // The title of its boxes at the start.
    QString Title;
    // The box of a second start beside a running one.
    std::function<QString(const fs::path&)> RunningText;
    int BlockedExit;
    int NotSavedExit;
    // Its settings file, a line of it as Fill writes it and the same line as a second instance in the folder
    // reads it, which the program writes back as it read it, and the whole file as that second instance
    // reads it (one that listens on ports of its own).
    const char* SettingsFile;
    const char* FirstsLine;
    const char* SecondsLine;
    std::function<std::string(std::string)> SecondsSettings;
    // Whether a start that runs has read its settings, which are these: the display shows its window only
    // then, the server listens on the ports they name only then.
    std::function<bool(const std::string&)> HasRead;
};

bool ListensAsSettingsSay(const std::string& ini)
{
    const std::string key = "Kestrav_PORT=";
    const std::size_t at = ini.find(key);
    return at != std::string::npos && PlainPeer::Connect(std::atoi(ini.c_str() + at + key.size())).has_value();
}

const Program Programs[] = {
    {"kestrav", "Kestrav", "Kestrav.lock",
     [](const TempHome& home) { WriteProgramFolder(home, SampleProgramSettings(), "0"); },
     QStringLiteral("Kestrav v2.0.2"),
     [](const fs::path& folder) {
         return "Kestrav is already running from the folder \"" + QString::fromStdString(folder.string()) +
                "\". Only one Kestrav can run from a program folder, so this one ends now.";
     },
     ExitLockBlocked, ExitNotSaved, "Kestrav.ini", "CONNPORT=6001", "CONNPORT=6002",
     [](std::string ini) {
         ini.replace(ini.find("CONNPORT=6001"), 13, "CONNPORT=6002");
         return ini;
     },
     [](const std::string&) { return true; }},
    {"dunmarle", "Dunmarle", "Dunmarle.lock",
     [](const TempHome& home) { WriteServerSettings(home, FreeServerPorts(), 60000); },
     QStringLiteral("Validator Server"),
     [](const fs::path&) { return QStringLiteral("The application is allready running."); }, ServerExitLockBlocked,
     ServerExitNotSaved, "Dunmarle.ini", "TIMER_INTERVAL=60000", "TIMER_INTERVAL=60001", SecondServersSettings,
     ListensAsSettingsSay},
};

fs::path BinaryOf(const Program& program)
{
    const char* binDir = std::getenv("HALVERN_BIN_DIR");
    return fs::path(binDir != nullptr ? binDir : ".") / program.Binary;
}

// Why no start can be made as the user the programs run as; empty when it can.
std::string CannotRunPrograms()
{
    for (const Program& program : Programs) {
        if (!MayRun(RunUser(), BinaryOf(program))) {
            return "the user " + std::to_string(RunUser()) + " that the programs run as may not run " +
                   BinaryOf(program).string() +
                   " (a folder on the way keeps it out), so no start can be made as "
                   "that user";
        }
    }
    return {};
}

// One start of a program from a program folder, as RunUser(), with its boxes written to a log in its runtime
// folder (its own, so that starts at once each have theirs).
class Start {
public:
    Start(const fs::path& folder, const fs::path& runtime, const Program& program)
        : folder_(folder), runtime_(runtime), program_(program)
    {
    }
    Start(const TempHome& home, const Program& program) : Start(home.Path(), home.RuntimeDir(), program) {}
    ~Start()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(HangMs());
        }
    }
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    // More: environment settings of this start besides the test's own.
    void Begin(const std::vector<std::pair<QString, QString>>& more = {})
    {
        fs::create_directories(runtime_);
        Own(runtime_, RunUser());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVERN_HOME", QString::fromStdString(folder_.string()));
        env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(runtime_.string()));
        env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((runtime_ / "prompter.log").string()));
        env.insert("HOME", QString::fromStdString(runtime_.string()));
        const fs::path xdg = runtime_ / "xdg";
        fs::create_directories(xdg);
        Own(xdg, RunUser());
        Mode(xdg, 0700);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(xdg.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [key, value] : more) {
            env.insert(key, value);
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString binary = QString::fromStdString(BinaryOf(program_).string());
        if (Privileged()) {
            const QString user = QString::number(Nobody);
            process.start("setpriv", {"--reuid=" + user, "--regid=" + user, "--clear-groups", binary});
        } else {
            process.start(binary, {});
        }
        ASSERT_TRUE(process.waitForStarted(HangMs())) << binary.toStdString();
    }

    // Waits until the program shows its main window (it runs) or ends; whether it runs.
    bool Runs()
    {
        FileWindowDirectory directory(runtime_);
        QDeadlineTimer deadline(HangMs());
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            for (const WindowHandle& window : directory.TopLevelWindows()) {
                if (directory.ProcessId(window) == static_cast<long>(process.processId())) {
                    return true;
                }
            }
            QTest::qWait(50);
        }
        return false;
    }

    // The exit code of a start that ends by itself or after a termination signal; -1 when it did not end in
    // time, -2 when a signal ended it.
    int End(bool terminate)
    {
        if (terminate && process.state() != QProcess::NotRunning) {
            process.terminate();
        }
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(HangMs())) {
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    std::vector<PrompterLogRecord> Boxes() const { return ReadPrompterLog(runtime_ / "prompter.log"); }

    // The boxes, one text each: those the program showed, or with skipped also those it did not show since it
    // was ending (answered at once, after a termination signal).
    std::string BoxTexts(bool skipped = false) const
    {
        std::string texts;
        for (const PrompterLogRecord& box : Boxes()) {
            if (skipped || box.Kind != "skipped") {
                texts += "box \"" + box.Title.toStdString() + "\": " + box.Text.toStdString() + "\n";
            }
        }
        return texts;
    }

    QProcess process;

private:
    fs::path folder_;
    fs::path runtime_;
    const Program& program_;
};

std::string GoneLock(const Program& program)
{
    // A process id that no process has (above the system's largest), written by a program of this machine.
    return "2147483646\n" + std::string(program.Binary) + "\n" + QSysInfo::machineHostName().toStdString() + "\n";
}

// Starts the program from the folder and kills it (SIGKILL) once it runs: its lock stays, naming a process
// that is gone.
void LeaveTheLockOfAKilledOne(const fs::path& folder, const fs::path& runtime, const Program& program)
{
    Start killed(folder, runtime, program);
    killed.Begin();
    ASSERT_TRUE(killed.Runs()) << "the program to be killed did not run";
    killed.process.kill();
    ASSERT_TRUE(killed.process.waitForFinished(HangMs()));
    ASSERT_TRUE(fs::exists(folder / program.LockFile)) << "the killed program left its lock";
}

// A small disk of the test's own mounted on "<home>/disk", holding the program folder that the program's Fill
// lays in home, owned by the user the programs run as; null, with the reason, where none can be made.
std::unique_ptr<Tmpfs> FolderOnASmallDisk(const TempHome& home, const Program& program, std::string* whyNot)
{
    if (!Privileged()) {
        *whyNot = "a small disk of the test's own needs the right to mount (root)";
        return nullptr;
    }
    program.Fill(home);
    const fs::path disk = home.Path() / "disk";
    fs::create_directories(disk);
    auto mounted = std::make_unique<Tmpfs>(disk, "size=1m,mode=0755");
    if (!mounted->Problem().empty()) {
        *whyNot = "a small disk of the test's own cannot be made: " + mounted->Problem();
        return nullptr;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(home.Path())) {
        const fs::path name = entry.path().filename();
        if (name != "run" && name != "disk") {
            fs::copy(entry.path(), disk / name, fs::copy_options::recursive);
        }
    }
    OwnFolder(disk, RunUser());
    return mounted;
}

// The program folder on a small disk of the test's own (FolderOnASmallDisk), left full: no lock can be made.
std::unique_ptr<Tmpfs> FolderOnAFullSmallDisk(const TempHome& home, const Program& program, std::string* whyNot)
{
    std::unique_ptr<Tmpfs> mounted = FolderOnASmallDisk(home, program, whyNot);
    if (mounted != nullptr && !LeaveFree(home.Path() / "disk", 0)) {
        ADD_FAILURE() << "the small disk could not be filled";
        *whyNot = "the small disk could not be filled";
        return nullptr;
    }
    return mounted;
}

// Replaces the bytes of a file in place, without making a new file: on a full disk, where a file that takes
// no more room than it had can still be written.
void RewriteInPlace(const fs::path& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0) << path;
    ::close(fd);
}

ino_t InodeOf(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the process is stopped (by SIGSTOP), as the system tells.
bool Stopped(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] == 'T';
}

} // namespace

// Each row lays a folder (its owner and mode, and a lock file with its owner and mode) and says what a start
// of each program finds: a lock held by a running program is told as "already running" (exit 0); a lock of a
// process of this machine that is gone is taken over whoever owns it and whatever its mode, when the folder
// lets the user remove it, also when the machine's host name has changed since; a lock of another host, one
// that cannot be removed, or something other than a file in the lock's place is named (with who can remove
// it) and the start ends with the program's code for it, at once; where no lock can be made (a folder the
// user cannot write), the program runs and ends on a termination signal with its normal code.
TEST(InstanceLock, EachStartTellsWhatItFindsAtTheLock)
{
    enum class Outcome { Runs, ToldRunning, Blocked };
    struct Row {
        const char* What;
        // Files of another user: only when the test may make them.
        bool NeedsRoot;
        std::function<void(const TempHome&, const Program&)> Lay;
        Outcome Expected;
        // What the box of a blocked start names besides the lock file's path.
        std::vector<std::string> Named;
        // The exit code after the termination signal of a start that runs where it could save nothing.
        bool NothingSaved = false;
    };
    const auto readOnlyFolder = [](const TempHome& home) {
        // The folder stays the root's when the test runs as root; else the test's user takes its own right away.
        if (!Privileged()) {
            Mode(home.Path(), 0555);
        }
    };
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string machine = QSysInfo::machineUniqueId().toStdString();
    const Row rows[] = {
        {"a folder the user cannot write",
         false,
         [&](const TempHome& home, const Program&) { readOnlyFolder(home); },
         Outcome::Runs,
         {},
         true},
        {"a folder the user cannot write, with the lock of a gone process",
         false,
         [&](const TempHome& home, const Program& program) {
             home.WriteFile(program.LockFile, GoneLock(program));
             readOnlyFolder(home);
         },
         Outcome::Runs,
         {},
         true},
        {"the lock of another user's gone process",
         true,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             const fs::path lock = home.WriteFile(program.LockFile, GoneLock(program));
             Own(lock, OtherUser);
         },
         Outcome::Runs,
         {}},
        {"a read-only lock of a gone process",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             const fs::path lock = home.WriteFile(program.LockFile, GoneLock(program));
             Own(lock, RunUser());
             Mode(lock, 0444);
         },
         Outcome::Runs,
         {}},
        {"the lock of a gone process of this machine, made under its former host name",
         false,
         [&](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             home.WriteFile(program.LockFile,
                            "2147483646\n" + std::string(program.Binary) + "\nthe-former-name\n" + machine + "\n");
         },
         Outcome::Runs,
         {}},
        // What a start killed between making its lock file and writing its lines leaves, or a power cut: a lock file
        // that names no holder and that nobody holds, taken over as a gone process's.
        {"an empty lock file that nobody holds, a minute old",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             const fs::path lock = home.WriteFile(program.LockFile, "");
             fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(1));
         },
         Outcome::Runs,
         {}},
        {"a damaged lock file that nobody holds",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             home.WriteFile(program.LockFile, "\x01\x02 no holder\n");
         },
         Outcome::Runs,
         {}},
        {"the lock of another host",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             home.WriteFile(program.LockFile, "4242\n" + std::string(program.Binary) + "\nsomewhere-else\n");
         },
         Outcome::Blocked,
         {"process 4242", "\"somewhere-else\"", "When that program no longer runs, the lock file can be removed;"}},
        {"the lock of a gone process that the user may not remove",
         true,
         [](const TempHome& home, const Program& program) {
             // A folder that everyone may write, where only a file's owner may remove it.
             Mode(home.Path(), 01777);
             const fs::path lock = home.WriteFile(program.LockFile, GoneLock(program));
             Own(lock, OtherUser);
         },
         Outcome::Blocked,
         {"process 2147483646", "which no longer runs, and could not be removed",
          "the lock file can be removed only by its owner (the user with the id 12345), by the folder's owner (the "
          "user \"root\") or by an administrator; then"}},
        {"a named pipe in the lock's place",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             ASSERT_EQ(::mkfifo((home.Path() / program.LockFile).c_str(), 0644), 0);
         },
         Outcome::Blocked,
         {"is a named pipe, not a file.", "The named pipe can be removed; then"}},
        {"a symbolic link to nothing in the lock's place",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             fs::create_symlink(home.Path() / "gone" / program.LockFile, home.Path() / program.LockFile);
         },
         Outcome::Blocked,
         {"is a symbolic link to \"", "(which does not exist), not a file.", "The symbolic link can be removed; then"}},
        {"a program that runs",
         false,
         [](const TempHome& home, const Program&) { OwnFolder(home.Path(), RunUser()); },
         Outcome::ToldRunning,
         {}},
        // The guard of a takeover ("<lock>.rmlock") that a start killed in its takeover left: a file that nobody
        // holds is taken, fresh or stale, and nothing further beside it is opened (Qt's own lock, removing a
        // stale one, would wait for good in the open of the named pipe at "<lock>.rmlock.rmlock").
        {"the lock of a killed program, beside an empty guard left just now",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             LeaveTheLockOfAKilledOne(home.Path(), home.RuntimeDir() / "killed", program);
             Own(home.WriteFile(std::string(program.LockFile) + ".rmlock", ""), RunUser());
         },
         Outcome::Runs,
         {}},
        {"the lock of a killed program, beside a stale guard with a named pipe beside it",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             LeaveTheLockOfAKilledOne(home.Path(), home.RuntimeDir() / "killed", program);
             const fs::path guard = home.WriteFile(std::string(program.LockFile) + ".rmlock", GoneLock(program));
             Own(guard, RunUser());
             fs::last_write_time(guard, fs::file_time_type::clock::now() - std::chrono::hours(1));
             ASSERT_EQ(::mkfifo((guard.string() + ".rmlock").c_str(), 0644), 0);
         },
         Outcome::Runs,
         {}},
    };

    for (const Row& row : rows) {
        if (row.NeedsRoot && !Privileged()) {
            std::cout << "[ SKIPPED  ] " << row.What << ": files of another user need the test to run as root\n";
            continue;
        }
        if (machine.empty() && std::string(row.What).find("former host name") != std::string::npos) {
            std::cout << "[ SKIPPED  ] " << row.What << ": this system has no machine id\n";
            continue;
        }
        for (const Program& program : Programs) {
            SCOPED_TRACE(std::string(row.What) + ", " + program.Binary);
            TempHome home;
            program.Fill(home);
            Own(home.RuntimeDir(), RunUser());
            row.Lay(home, program);
            const fs::path lock = home.Path() / program.LockFile;
            const std::string lockBefore = WhatIsAt(lock);

            Start first(home, program);
            if (row.Expected == Outcome::ToldRunning) {
                first.Begin();
                ASSERT_TRUE(first.Runs()) << "the first start did not run";
            }
            Start start(home, program);
            start.Begin();
            const bool runs = start.Runs();
            const int code = start.End(true);
            const std::vector<PrompterLogRecord> boxes = start.Boxes();
            switch (row.Expected) {
            case Outcome::Runs:
                EXPECT_TRUE(runs) << "it did not run";
                EXPECT_EQ(code, row.NothingSaved ? program.NotSavedExit : 0);
                EXPECT_EQ(start.BoxTexts(), "");
                if (row.NothingSaved) {
                    EXPECT_EQ(WhatIsAt(lock), lockBefore) << "the folder holds what it held";
                } else {
                    EXPECT_FALSE(fs::exists(lock)) << "the lock taken over is gone with the program";
                }
                EXPECT_FALSE(fs::exists(lock.string() + ".rmlock")) << "the guard of the takeover is gone";
                break;
            case Outcome::ToldRunning:
                EXPECT_FALSE(runs) << "it ran beside the first";
                EXPECT_EQ(code, 0);
                ASSERT_EQ(boxes.size(), 1U);
                EXPECT_EQ(boxes[0].Kind, "message");
                EXPECT_EQ(boxes[0].Title, program.Title);
                EXPECT_EQ(boxes[0].Text, program.RunningText(home.Path()));
                EXPECT_TRUE(first.process.state() == QProcess::Running) << "the first runs on";
                EXPECT_EQ(first.End(true), 0);
                break;
            case Outcome::Blocked: {
                EXPECT_FALSE(runs) << "it ran";
                EXPECT_EQ(code, program.BlockedExit);
                ASSERT_EQ(boxes.size(), 1U);
                EXPECT_EQ(boxes[0].Kind, "message");
                EXPECT_EQ(boxes[0].Title, program.Title);
                const std::string text = boxes[0].Text.toStdString();
                EXPECT_NE(text.find("its lock file \"" + lock.string() + "\""), std::string::npos) << text;
                for (const std::string& named : row.Named) {
                    EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
                }
                EXPECT_EQ(WhatIsAt(lock), lockBefore) << "the lock is left as it was";
                break;
            }
            }
            // What the test took from the folder is given back so that it can be removed.
            Mode(home.Path(), 0755);
        }
    }
}

// Many starts at once beside the lock that a killed program left: exactly one runs, every other is told that
// it runs (exit 0), however their looks at the lock, their removals of it and their new locks interleave.
TEST(InstanceLock, ManyStartsAtOnceBesideTheLockOfAKilledProgramRunOne)
{
    constexpr int Tries = 20;
    constexpr int AtOnce = 8;
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Program& program : Programs) {
        TempHome home;
        program.Fill(home);
        OwnFolder(home.Path(), RunUser());
        for (int attempt = 1; attempt <= Tries; ++attempt) {
            SCOPED_TRACE(std::string(program.Binary) + ", try " + std::to_string(attempt));
            const fs::path run = home.RuntimeDir() / ("try" + std::to_string(attempt));
            ASSERT_NO_FATAL_FAILURE(LeaveTheLockOfAKilledOne(home.Path(), run / "killed", program));

            std::vector<std::unique_ptr<Start>> starts;
            for (int i = 0; i < AtOnce; ++i) {
                starts.push_back(std::make_unique<Start>(home.Path(), run / ("start" + std::to_string(i)), program));
            }
            for (const auto& start : starts) {
                start->Begin();
            }
            int running = 0;
            for (const auto& start : starts) {
                if (start->Runs()) {
                    ++running;
                    continue;
                }
                EXPECT_EQ(start->End(false), 0);
                const std::vector<PrompterLogRecord> boxes = start->Boxes();
                ASSERT_EQ(boxes.size(), 1U) << start->BoxTexts();
                EXPECT_EQ(boxes[0].Text, program.RunningText(home.Path()));
            }
            EXPECT_EQ(running, 1) << "starts that run from one folder";
            for (const auto& start : starts) {
                if (start->process.state() != QProcess::NotRunning) {
                    EXPECT_EQ(start->End(true), 0);
                }
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The moment of that race that a start beside another's takeover must not run into: one start, taking over
// the lock of a killed program, is held (by a read lease on the lock file) in its open of the lock for the
// removal, after its look found the holder gone; the others start then, and it goes on once each of them has
// run or ended. Exactly one runs: none removes the lock while the first is about to, and the first then
// removes no lock that another start has made meanwhile.
TEST(InstanceLock, StartsBesideAStartThatTakesOverTheLockOfAKilledProgramRunOne)
{
    constexpr int Beside = 7;
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.Binary);
        TempHome home;
        program.Fill(home);
        OwnFolder(home.Path(), RunUser());
        const fs::path lock = home.Path() / program.LockFile;
        ASSERT_NO_FATAL_FAILURE(LeaveTheLockOfAKilledOne(home.Path(), home.RuntimeDir() / "killed", program));
        FileLease lease(lock, F_RDLCK);
        if (!lease.Held()) {
            GTEST_SKIP() << "no lease can be taken on the lock file (it needs root, and a file system that takes "
                            "them): "
                         << lease.Error();
        }
        Start taker(home.Path(), home.RuntimeDir() / "taker", program);
        taker.Begin();
        QDeadlineTimer deadline(HangMs());
        while (!lease.Waited() && taker.process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        ASSERT_TRUE(lease.Waited()) << "the start never opened the lock to remove it";

        std::vector<std::unique_ptr<Start>> starts;
        for (int i = 0; i < Beside; ++i) {
            starts.push_back(
                std::make_unique<Start>(home.Path(), home.RuntimeDir() / ("beside" + std::to_string(i)), program));
            starts.back()->Begin();
        }
        int running = 0;
        for (const auto& start : starts) {
            running += start->Runs() ? 1 : 0;
        }
        lease.Release();
        running += taker.Runs() ? 1 : 0;
        EXPECT_EQ(running, 1) << "starts that run from one folder";
        for (const auto& start : starts) {
            if (start->process.state() == QProcess::NotRunning) {
                EXPECT_EQ(start->End(false), 0);
                ASSERT_EQ(start->Boxes().size(), 1U) << start->BoxTexts();
                EXPECT_EQ(start->Boxes()[0].Text, program.RunningText(home.Path()));
            } else {
                EXPECT_EQ(start->End(true), 0);
            }
        }
        EXPECT_EQ(taker.End(true), 0);
    }
}

// A folder copied (as "cp -a" copies) while its program runs holds a lock naming that program's process,
// which runs; nobody holds the copy's lock file, so a start from the copy takes it over and runs, beside the
// first, which runs on.
TEST(InstanceLock, ACopyOfAFolderThatAProgramRunsFromStarts)
{
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.Binary);
        TempHome original;
        program.Fill(original);
        OwnFolder(original.Path(), RunUser());
        Start first(original, program);
        first.Begin();
        ASSERT_TRUE(first.Runs()) << "the first did not run";

        TempHome copy;
        for (const fs::directory_entry& entry : fs::directory_iterator(original.Path())) {
            if (entry.path().filename() == "run") {
                continue;
            }
            QProcess cp;
            cp.start("cp", {"-a", QString::fromStdString(entry.path().string()),
                            QString::fromStdString(copy.Path().string())});
            ASSERT_TRUE(cp.waitForFinished(HangMs()) && cp.exitCode() == 0) << entry.path();
        }
        const std::string copiedLock = copy.ReadFile(program.LockFile);
        ASSERT_EQ(copiedLock.rfind(std::to_string(first.process.processId()) + "\n", 0), 0U)
            << "the copy's lock names the first: " << copiedLock;
        // A server from the copy listens on ports of its own.
        copy.WriteFile(program.SettingsFile, program.SecondsSettings(copy.ReadFile(program.SettingsFile)));
        OwnFolder(copy.Path(), RunUser());

        Start second(copy, program);
        second.Begin();
        EXPECT_TRUE(second.Runs()) << "the copy's start did not run: " << second.BoxTexts();
        EXPECT_EQ(second.BoxTexts(), "");
        EXPECT_EQ(second.End(true), 0);
        EXPECT_FALSE(fs::exists(copy.Path() / program.LockFile)) << "the lock taken over is gone with the second";
        EXPECT_TRUE(first.process.state() == QProcess::Running) << "the first runs on";
        EXPECT_EQ(first.End(true), 0);
    }
}

// Two programs from one folder on a full disk: neither can make its lock, so both run. The first reads the
// settings file as it was laid, the second as the test rewrote it in place meanwhile, so the file tells who
// saved. Once room is made and both have ended, in either order, the file holds what the second read: the
// first never saves over a file changed since it read it. Where the second takes the lock (as it tries every
// second, or at its end), it saves and the first then finds the lock taken; where the first takes it, it finds
// the settings file changed and saves nothing over it, and the second then finds the lock taken. Each that did
// not save said so in the box of its end and ended with its code for an end that could not save.
TEST(InstanceLock, TwoProgramsOnAFullDiskSaveOverNoOthersFiles)
{
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const bool firstEndsFirst : {true, false}) {
        for (const Program& program : Programs) {
            SCOPED_TRACE(std::string(program.Binary) +
                         (firstEndsFirst ? ", the first ends first" : ", the second ends first"));
            TempHome home;
            const fs::path disk = home.Path() / "disk";
            std::string whyNot;
            const std::unique_ptr<Tmpfs> mounted = FolderOnAFullSmallDisk(home, program, &whyNot);
            if (mounted == nullptr) {
                GTEST_SKIP() << whyNot;
            }
            const fs::path settings = disk / program.SettingsFile;
            const std::string laid = WhatIsAt(settings);
            ASSERT_NE(laid.find(program.FirstsLine), std::string::npos) << laid;

            Start first(disk, home.RuntimeDir() / "first", program);
            first.Begin();
            ASSERT_TRUE(first.Runs()) << "the first did not run";
            ASSERT_TRUE(QTest::qWaitFor([&] { return program.HasRead(laid); }, HangMs()))
                << "the first never read its settings";
            ASSERT_FALSE(fs::exists(disk / program.LockFile)) << "the disk had room for a lock";
            RewriteInPlace(settings, program.SecondsSettings(laid));
            // A start that comes just as the first tries again to make its lock meets the lock file being made,
            // and is rightly told that the first runs: the second is then started again.
            std::unique_ptr<Start> started;
            for (int attempt = 0; attempt < 5 && started == nullptr; ++attempt) {
                auto start =
                    std::make_unique<Start>(disk, home.RuntimeDir() / ("second" + std::to_string(attempt)), program);
                start->Begin();
                if (start->Runs()) {
                    started = std::move(start);
                } else {
                    ASSERT_EQ(start->End(false), 0);
                    ASSERT_EQ(start->BoxTexts(), "box \"" + program.Title.toStdString() +
                                                     "\": " + program.RunningText(disk).toStdString() + "\n");
                }
            }
            ASSERT_NE(started, nullptr) << "the second never ran";
            Start& second = *started;

            const std::string firstPid = std::to_string(first.process.processId());
            fs::remove(disk / "filler.bin");
            Start& firstToEnd = firstEndsFirst ? first : second;
            Start& lastToEnd = firstEndsFirst ? second : first;
            const int firstCode = firstToEnd.End(true);
            const int lastCode = lastToEnd.End(true);
            const int firstsCode = firstEndsFirst ? firstCode : lastCode;
            const int secondsCode = firstEndsFirst ? lastCode : firstCode;

            // Whichever took the lock once room came back (each tries every second, and at its end) keeps it.
            const bool firstTookTheLock = WhatIsAt(disk / program.LockFile).rfind(firstPid + "\n", 0) == 0;
            EXPECT_EQ(firstsCode, program.NotSavedExit)
                << "exit codes: first " << firstsCode << ", second " << secondsCode;
            EXPECT_EQ(secondsCode, firstTookTheLock ? program.NotSavedExit : 0)
                << "exit codes: first " << firstsCode << ", second " << secondsCode;
            const std::string saved = WhatIsAt(settings);
            EXPECT_NE(saved.find(program.SecondsLine), std::string::npos) << "the file holds what the second read:\n"
                                                                          << saved;
            EXPECT_EQ(saved.find(program.FirstsLine), std::string::npos) << "the first wrote over it:\n" << saved;
            const std::string lockTaken = "ran without its lock, since none could be made when it started, and saves "
                                          "nothing over the files of its folder: its lock file \"" +
                                          (disk / program.LockFile).string() + "\"";
            const std::string changed = "Could not write \"" + settings.string() + "\": " + program.Name +
                                        " ran without its lock and saves nothing over what another program saved: "
                                        "the file was changed by another program after " +
                                        program.Name + " read it";
            const std::string firstTold = first.BoxTexts(true);
            const std::string secondTold = second.BoxTexts(true);
            EXPECT_NE(firstTold.find(firstTookTheLock ? changed : lockTaken), std::string::npos) << firstTold;
            if (firstTookTheLock) {
                EXPECT_NE(secondTold.find(lockTaken), std::string::npos) << secondTold;
            } else {
                EXPECT_EQ(secondTold, "");
            }
        }
    }
}

// Waits until count opens of the file were closed (by anyone, for reading), the test making none meanwhile;
// whether they were.
bool WaitForLooks(const fs::path& file, int count)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, file.c_str(), IN_CLOSE_NOWRITE) < 0) {
        ADD_FAILURE() << "the file cannot be watched: " << std::strerror(errno);
        if (watch >= 0) {
            ::close(watch);
        }
        return false;
    }
    int seen = 0;
    for (QDeadlineTimer deadline(HangMs()); seen < count && !deadline.hasExpired();) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            alignas(inotify_event) char events[4096];
            const ssize_t size = ::read(watch, events, sizeof(events));
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                seen += (event->mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    ::close(watch);
    return seen >= count;
}

// A program that runs without its lock (a full disk) tries every second to take it; on a full disk each
// making of a lock (by a start, by another program's try) leaves a lock file for a moment, empty or cut short,
// held by its maker or not. Such a file, which names no other holder, is no other program's taking: the
// program looks again at its next try (one that nobody holds and that names no holder it takes over, as at a
// start, and so removes), takes the lock once room has come back and that file has gone, and saves at its end,
// with the code of an end that saved. Its end, with the lock taken that late and kept to the
// end of the process, is as orderly with the leak check of the sanitizer build on: the exit code is the
// optimised build's. The settings file is replaced by the program's save at its end (a new file, holding what
// the program read): it saved. Nothing else touches it, since a program that ran without its lock saves over no
// file that another program changed meanwhile.
TEST(InstanceLock, AProgramWithoutItsLockTakesItOnceWhatCameMeanwhileHasGone)
{
    struct Row {
        const char* What;
        // The lock file that comes for a while, if any; held by its maker (the test) or not.
        bool Comes;
        std::string Bytes;
        bool Held;
        // The program removes it as it takes over a lock file that names no holder and that nobody holds.
        bool TakenOver = false;
    };
    const Row rows[] = {
        {"nothing comes", false, "", false},
        {"an empty lock file that nobody holds", true, "", false, true},
        {"an empty lock file held by its maker", true, "", true},
        {"a lock file cut short", true, "2147483646\nkestrav\nhost-", false},
    };
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Program& program : Programs) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(program.Binary) + ", " + row.What);
            TempHome home;
            const fs::path disk = home.Path() / "disk";
            std::string whyNot;
            const std::unique_ptr<Tmpfs> mounted = FolderOnASmallDisk(home, program, &whyNot);
            if (mounted == nullptr) {
                GTEST_SKIP() << whyNot;
            }
            // The lock file that comes is written while there is room, and put in place (which needs none) later.
            const fs::path coming = row.Comes ? home.WriteFile("disk/coming", row.Bytes) : fs::path();
            ASSERT_TRUE(LeaveFree(disk, 0));
            const fs::path settings = disk / program.SettingsFile;
            const fs::path lock = disk / program.LockFile;
            const std::string laid = WhatIsAt(settings);

            Start start(disk, home.RuntimeDir(), program);
            start.Begin({{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"}});
            ASSERT_TRUE(start.Runs()) << "it did not run: " << start.BoxTexts();
            ASSERT_TRUE(QTest::qWaitFor([&] { return program.HasRead(laid); }, HangMs()))
                << "it never read its settings";
            ASSERT_FALSE(fs::exists(lock)) << "the disk had room for a lock";
            struct stat before {};
            ASSERT_EQ(::stat(settings.c_str(), &before), 0) << std::strerror(errno);

            if (row.Comes) {
                // Made since the program started; gone once the program has looked at it twice (one try reads
                // it, then looks at it again to take the lock), or once it has taken it over.
                const int fd = ::open(coming.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0) << std::strerror(errno);
                if (row.Held) {
                    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
                }
                fs::rename(coming, lock);
                fs::last_write_time(lock, fs::file_time_type::clock::now());
                if (row.TakenOver) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(lock); }, HangMs()))
                        << "the program did not take over a lock file that nobody holds";
                } else {
                    const bool looked = WaitForLooks(lock, 2);
                    fs::remove(lock);
                    EXPECT_TRUE(looked) << "the program looked at the lock file less than twice: it gave up taking "
                                           "the lock (or it hangs)";
                }
                ::close(fd);
                ASSERT_EQ(start.process.state(), QProcess::Running);
            }
            fs::remove(disk / "filler.bin");
            const std::string pid = std::to_string(start.process.processId());
            ASSERT_TRUE(QTest::qWaitFor([&] { return WhatIsAt(lock).rfind(pid + "\n", 0) == 0; }, HangMs()))
                << "it never took the lock: " << WhatIsAt(lock) << start.BoxTexts(true);
            EXPECT_EQ(start.End(true), 0);
            EXPECT_EQ(start.BoxTexts(true), "");
            struct stat after {};
            ASSERT_EQ(::stat(settings.c_str(), &after), 0) << std::strerror(errno);
            EXPECT_NE(after.st_ino, before.st_ino) << "the settings were not saved";
            const std::string saved = WhatIsAt(settings);
            EXPECT_NE(saved.find(program.FirstsLine), std::string::npos) << saved;
        }
    }
}

namespace {

// What another hand does to a file of the folder that leaves its content as it was.
enum class Hand { Touch, SameBytesInPlace, SameSizeCopyOver, Chmod640, HardLinkBeside };

struct HandRow {
    const char* What;
    Hand Act;
};

const HandRow Hands[] = {
    {"touched", Hand::Touch},
    {"its same bytes written back in place", Hand::SameBytesInPlace},
    {"a copy of the same bytes copied over it", Hand::SameSizeCopyOver},
    {"given the mode 640", Hand::Chmod640},
    {"hard-linked beside, as a backup made of hard links", Hand::HardLinkBeside},
};

// The hand, as the tools do it (touch, an editor's save in place, cp, chmod, ln); scratch is a folder outside the
// program folder for the copy.
void ActAsAnotherHand(Hand hand, const fs::path& file, const fs::path& scratch)
{
    switch (hand) {
    case Hand::Touch:
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0) << std::strerror(errno);
        return;
    case Hand::SameBytesInPlace:
        RewriteInPlace(file, WhatIsAt(file));
        return;
    case Hand::SameSizeCopyOver: {
        const fs::path copy = scratch / ("copy of " + file.filename().string());
        std::ofstream(copy, std::ios::binary) << WhatIsAt(file);
        fs::copy_file(copy, file, fs::copy_options::overwrite_existing);
        return;
    }
    case Hand::Chmod640:
        Mode(file, 0640);
        return;
    case Hand::HardLinkBeside:
        fs::create_hard_link(file, file.string() + ".bak");
        return;
    }
}

std::string BoxTexts(const std::vector<PromptRecord>& boxes)
{
    std::string texts;
    for (const PromptRecord& box : boxes) {
        texts += "box \"" + box.Title.toStdString() + "\": " + box.Text.toStdString() + "\n";
    }
    return texts;
}

} // namespace

// A display that ran without its lock on a full disk and took it late, once room came back, saves over a file
// whose content is what it read, whatever another hand did meanwhile to the file's times, mode or links:
// Kestrav.ini and the current theater's areas file touched, written back as they were, copied over by a copy of
// the same bytes, given the mode 640, or hard-linked beside. Nobody else runs. The real display, ended by a
// termination signal, saves both (each a new file) with no box and the code of an end that saved. The display as
// main builds it, run in the test's process, hides CLIENTS and switches the theater: the switch saves without a
// box, the settings keep CLIENTS hidden, and its end saves with 0.
TEST(InstanceLock, AProgramThatTookItsLockLateSavesOverFilesWhoseContentIsWhatItRead)
{
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Program& program = Programs[0];
    ASSERT_EQ(std::string(program.Binary), "kestrav");
    for (const HandRow& hand : Hands) {
        for (const bool inProcess : {false, true}) {
            SCOPED_TRACE(std::string(hand.What) + (inProcess ? ", the display in the test's process" : ", kestrav"));
            TempHome home;
            home.WriteFile("Theaters/Korea_Areas.dat", SampleAreasFile());
            const fs::path disk = home.Path() / "disk";
            std::string whyNot;
            const std::unique_ptr<Tmpfs> mounted = FolderOnAFullSmallDisk(home, program, &whyNot);
            if (mounted == nullptr) {
                GTEST_SKIP() << whyNot;
            }
            const fs::path settings = disk / program.SettingsFile;
            const fs::path lock = disk / program.LockFile;
            const std::vector<fs::path> touched = {settings, disk / "Theaters" / "Korea_Areas.dat"};
            ASSERT_NE(WhatIsAt(settings).find("CLIENTSFORMHID=0"), std::string::npos);
            const auto takesItsLock = [&](long long pid) {
                return QTest::qWaitFor([&] { return WhatIsAt(lock).rfind(std::to_string(pid) + "\n", 0) == 0; },
                                       HangMs());
            };
            const auto actOnEach = [&] {
                for (const fs::path& file : touched) {
                    ActAsAnotherHand(hand.Act, file, home.Path());
                }
            };

            if (!inProcess) {
                Start start(disk, home.RuntimeDir(), program);
                start.Begin();
                ASSERT_TRUE(start.Runs()) << "it did not run: " << start.BoxTexts();
                ASSERT_FALSE(fs::exists(lock)) << "the disk had room for a lock";
                fs::remove(disk / "filler.bin");
                ASSERT_TRUE(takesItsLock(start.process.processId())) << "it never took the lock";
                ASSERT_NO_FATAL_FAILURE(actOnEach());
                std::vector<ino_t> before;
                for (const fs::path& file : touched) {
                    before.push_back(InodeOf(file));
                }
                EXPECT_EQ(start.End(true), 0);
                EXPECT_EQ(start.BoxTexts(true), "");
                for (std::size_t i = 0; i < touched.size(); ++i) {
                    EXPECT_NE(InodeOf(touched[i]), before[i]) << touched[i] << " was not saved";
                }
                continue;
            }

            InProcessKestrav display(disk);
            KestravApp& app = display.Program.App();
            ASSERT_EQ(display.Program.Start(), 0);
            ASSERT_FALSE(fs::exists(lock)) << "the disk had room for a lock";
            fs::remove(disk / "filler.bin");
            ASSERT_TRUE(takesItsLock(::getpid())) << "it never took the lock";
            ASSERT_NO_FATAL_FAILURE(actOnEach());
            app.Main()->MenuTwin(ToolWindowId::Clients)->trigger();
            ASSERT_TRUE(app.Values().Settings.ClientsFormState.Hidden);
            app.Main()->MenuArrayItems(MenuArray::Theatername)[1]->trigger();
            EXPECT_EQ(BoxTexts(display.Prompter.Calls()), "");
            EXPECT_EQ(app.Values().Settings.CurrentMap, 2) << "the theater switch saved nothing";
            EXPECT_NE(WhatIsAt(settings).find("CLIENTSFORMHID=1"), std::string::npos) << WhatIsAt(settings);
            app.Exit();
            ASSERT_TRUE(app.Finished());
            EXPECT_EQ(app.ExitCode(), 0) << BoxTexts(display.Prompter.Calls());
            EXPECT_NE(WhatIsAt(settings).find("CLIENTSFORMHID=1"), std::string::npos) << WhatIsAt(settings);
        }
    }
}

// A display that ran without its lock on a full disk, once room has come back and another display has taken the
// lock, saves nothing into the folder in the middle of its run either: a new connection port confirmed in its
// dialog is not written over the settings that the other read (nothing in the folder changes), and the box that
// tells a failed save of the port says which file was not written and why, naming the lock file and the display
// that took it. Its end saves nothing and says so; the other's end saves. The display without its lock runs as
// main builds it, in the test's own process, so that the test can confirm the dialog and hold the display's
// retries at the lock until the other has taken it.
TEST(InstanceLock, AProgramWithoutItsLockSavesNothingDuringItsRunOnceAnotherHasTakenTheLock)
{
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Program& program = Programs[0];
    ASSERT_EQ(std::string(program.Binary), "kestrav");
    TempHome home;
    const fs::path disk = home.Path() / "disk";
    std::string whyNot;
    const std::unique_ptr<Tmpfs> mounted = FolderOnAFullSmallDisk(home, program, &whyNot);
    if (mounted == nullptr) {
        GTEST_SKIP() << whyNot;
    }
    const fs::path settings = disk / program.SettingsFile;
    const fs::path lock = disk / program.LockFile;

    InProcessKestrav lockless(disk);
    KestravApp& app = lockless.Program.App();
    ASSERT_EQ(lockless.Program.Start(), 0);
    ASSERT_FALSE(fs::exists(lock)) << "the disk had room for a lock";

    // Nothing runs this process's event loop (where the display tries again to take its lock) until the lock
    // file names the other display.
    fs::remove(disk / "filler.bin");
    Start other(disk, home.RuntimeDir() / "other", program);
    other.Begin();
    const std::string otherPid = std::to_string(other.process.processId());
    const auto otherHolds = [&] { return WhatIsAt(lock).rfind(otherPid + "\n", 0) == 0; };
    for (QDeadlineTimer deadline(HangMs()); !otherHolds() && !deadline.hasExpired();) {
        QTest::qSleep(20);
    }
    ASSERT_TRUE(otherHolds()) << "the other display did not take the lock: " << WhatIsAt(lock);
    ASSERT_TRUE(other.Runs()) << "the other display did not run";
    const Snapshot before = Take(disk);

    // Connection > Port: a new port, OK.
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, &app, [&] {
        if (auto* dialog = qobject_cast<frmConnPort*>(QApplication::activeModalWidget())) {
            confirm.stop();
            dialog->txtConnPort->setText(QStringLiteral("6003"));
            dialog->cmdOK->click();
        }
    });
    confirm.start(20);
    bool returned = false;
    QTimer::singleShot(0, &app, [&] {
        app.Main()->Command(QStringLiteral("mnuConnPort"))->trigger();
        returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned; }, HangMs())) << "the port dialog did not close";
    EXPECT_EQ(app.Values().Settings.ConnPort, 6003) << "the new port is in force";
    EXPECT_EQ(Differences(before, Take(disk)), "") << "the display without its lock wrote into the folder";

    const std::string reason = "Kestrav ran without its lock, since none could be made when it started, and saves "
                               "nothing over the files of its folder: its lock file \"" +
                               lock.string() + "\" was made by process " + otherPid + " (";
    const std::vector<PromptRecord>& boxes = lockless.Prompter.Calls();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].Title, "Error");
    EXPECT_EQ(boxes[0].Text.toStdString().rfind("Could not write \"" + settings.string() + "\": " + reason, 0), 0U)
        << boxes[0].Text.toStdString();

    // The end: nothing saved, and said so in one line.
    app.Exit();
    ASSERT_TRUE(app.Finished());
    EXPECT_EQ(app.ExitCode(), ExitNotSaved);
    ASSERT_EQ(boxes.size(), 2U);
    EXPECT_NE(boxes[1].Text.toStdString().find(reason), std::string::npos) << boxes[1].Text.toStdString();
    EXPECT_NE(boxes[1].Text.toStdString().find("; not saved: the areas, the frequencies and the settings."),
              std::string::npos)
        << boxes[1].Text.toStdString();
    EXPECT_EQ(Differences(before, Take(disk)), "") << "the display without its lock wrote into the folder at its end";

    EXPECT_EQ(other.End(true), 0);
    EXPECT_EQ(other.BoxTexts(true), "");
    const std::string saved = WhatIsAt(settings);
    EXPECT_NE(saved.find(program.FirstsLine), std::string::npos) << saved;
}

// A display that runs without its lock on a full disk is stopped (Ctrl+Z, a debugger) through another display's
// whole run: once room has come back the other takes the lock, hides CLIENTS, deletes the theater Balkans and
// ends in order, giving its lock back. The first, let go and ended, finds no lock and takes it; it saves nothing
// over what the other saved (Kestrav.ini keeps CLIENTS hidden and no Balkans line, the theater's files stay
// gone), says in the box of its end which files it did not save and why, and ends with its code for an end that
// could not save. The control: a display whose files nobody touched saves them after taking its lock late, and
// ends with 0. The same where the folder "Theaters" is a symbolic link to a folder elsewhere: the theater files
// reached through it are the display's as much as the others, and the folder elsewhere keeps what the other
// saved. The other display runs as main builds it, in the test's own process, so that the test can click.
TEST(InstanceLock, AProgramStoppedThroughAnothersWholeRunSavesNothingOverIt)
{
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Program& program = Programs[0];
    ASSERT_EQ(std::string(program.Binary), "kestrav");
    struct Case {
        bool TheatersLinked;
        bool AnotherRuns;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        const bool theatersLinked = c.TheatersLinked;
        const bool anotherRuns = c.AnotherRuns;
        SCOPED_TRACE(std::string(anotherRuns ? "another display runs meanwhile" : "nobody touches the files") +
                     (theatersLinked ? ", Theaters linked elsewhere" : ""));
        TempHome home;
        const fs::path disk = home.Path() / "disk";
        const fs::path elsewhere = home.Path() / "elsewhere";
        std::string whyNot;
        const std::unique_ptr<Tmpfs> mounted = FolderOnASmallDisk(home, program, &whyNot);
        if (mounted == nullptr) {
            GTEST_SKIP() << whyNot;
        }
        if (theatersLinked) {
            fs::copy(disk / "Theaters", elsewhere, fs::copy_options::recursive);
            fs::remove_all(disk / "Theaters");
            fs::create_symlink(elsewhere, disk / "Theaters");
            OwnFolder(elsewhere, RunUser());
        }
        ASSERT_TRUE(LeaveFree(disk, 0)) << "the small disk could not be filled";
        const fs::path settings = disk / program.SettingsFile;
        const fs::path lock = disk / program.LockFile;
        const fs::path balkans = disk / "Theaters" / "Balkans.ini";
        const std::string laid = WhatIsAt(settings);
        ASSERT_NE(laid.find("CLIENTSFORMHID=0"), std::string::npos) << laid;
        ASSERT_NE(laid.find("MAP2=Balkans.ini"), std::string::npos) << laid;
        ASSERT_TRUE(fs::exists(balkans));

        // The folder, and the folder elsewhere that its "Theaters" links to.
        const auto take = [&] {
            Snapshot s = Take(disk);
            if (theatersLinked) {
                for (auto& [name, bytes] : Take(elsewhere)) {
                    s["elsewhere/" + name] = std::move(bytes);
                }
            }
            return s;
        };

        Start first(disk, home.RuntimeDir() / "first", program);
        first.Begin();
        ASSERT_TRUE(first.Runs()) << "the first did not run";
        ASSERT_FALSE(fs::exists(lock)) << "the disk had room for a lock";
        const qint64 pid = first.process.processId();
        // What the folder holds before the first may take its lock and save: taken while nothing can write (the
        // disk full, the first stopped where another runs), since the first acts as soon as room comes back or
        // it is let go.
        Snapshot before;
        ino_t settingsFile = InodeOf(settings);
        if (anotherRuns) {
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Stopped(pid); }, HangMs())) << "the first was not stopped";
        }
        fs::remove(disk / "filler.bin");

        std::string othersSave;
        if (anotherRuns) {
            auto other = std::make_unique<InProcessKestrav>(disk);
            KestravApp& app = other->Program.App();
            ASSERT_EQ(other->Program.Start(), 0);
            ASSERT_EQ(WhatIsAt(lock).rfind(std::to_string(::getpid()) + "\n", 0), 0U) << "the other took no lock";
            app.Main()->MenuTwin(ToolWindowId::Clients)->trigger();
            ASSERT_TRUE(app.Values().Settings.ClientsFormState.Hidden);
            app.RunCommand("mnuModifyTheater");
            app.Theaters()->Theaters().SelectedIndex = 2;
            other->Prompter.QueueMessage(MsgResult::Yes);
            app.Theaters()->TheaterListDelete();
            ASSERT_FALSE(fs::exists(balkans)) << "the theater was not deleted";
            app.Exit();
            ASSERT_TRUE(app.Finished());
            EXPECT_EQ(app.ExitCode(), 0);
            other.reset();
            ASSERT_FALSE(fs::exists(lock)) << "the other's end gives its lock back";
            othersSave = WhatIsAt(settings);
            ASSERT_NE(othersSave.find("CLIENTSFORMHID=1"), std::string::npos) << othersSave;
            ASSERT_EQ(othersSave.find("Balkans"), std::string::npos) << othersSave;
            before = take();
            settingsFile = InodeOf(settings);
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGCONT), 0);
        }
        const int code = first.End(true);
        const std::string told = first.BoxTexts(true);
        // The lock that the first took late stays, naming it.
        Snapshot after = take();
        EXPECT_EQ(after.erase(program.LockFile), 1U) << "the first did not take its lock";
        if (!anotherRuns) {
            EXPECT_EQ(code, 0) << told;
            EXPECT_EQ(told, "");
            EXPECT_NE(InodeOf(settings), settingsFile) << "the first did not save its settings";
            continue;
        }
        EXPECT_EQ(code, ExitNotSaved) << told;
        EXPECT_EQ(InodeOf(settings), settingsFile) << "the first saved over the other's settings";
        EXPECT_EQ(WhatIsAt(settings), othersSave);
        EXPECT_FALSE(fs::exists(balkans)) << "the deleted theater's settings came back";
        EXPECT_EQ(Differences(before, after), "") << "the first saved over a file the other saved";
        const std::string why = "Kestrav ran without its lock and saves nothing over what another program saved: the "
                                "file was ";
        EXPECT_NE(told.find("Could not write \"" + settings.string() + "\": " + why +
                            "changed by another program after Kestrav read it"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find("Could not write \"" + balkans.string() + "\": " + why +
                            "removed by another program after Kestrav read it"),
                  std::string::npos)
            << told;
    }
}

// The server stopped through another server's whole run: the other reads the settings as the test rewrote them
// (ports of its own), takes the lock, saves them at its end (exit 0) and gives the lock back. The first, let go
// and ended, takes the lock and finds Dunmarle.ini changed since it read it: it does not write back what it read,
// says so in the box of its end and ends with its code for an end that could not save.
TEST(InstanceLock, AServerStoppedThroughAnothersWholeRunSavesNothingOverIt)
{
    if (const std::string why = CannotRunPrograms(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Program& program = Programs[1];
    ASSERT_EQ(std::string(program.Binary), "dunmarle");
    TempHome home;
    const fs::path disk = home.Path() / "disk";
    std::string whyNot;
    const std::unique_ptr<Tmpfs> mounted = FolderOnAFullSmallDisk(home, program, &whyNot);
    if (mounted == nullptr) {
        GTEST_SKIP() << whyNot;
    }
    const fs::path settings = disk / program.SettingsFile;
    const fs::path lock = disk / program.LockFile;
    const std::string laid = WhatIsAt(settings);

    Start first(disk, home.RuntimeDir() / "first", program);
    first.Begin();
    ASSERT_TRUE(first.Runs()) << "the first did not run";
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.HasRead(laid); }, HangMs()))
        << "the first never read its settings";
    ASSERT_FALSE(fs::exists(lock)) << "the disk had room for a lock";
    const auto pid = static_cast<pid_t>(first.process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stopped(pid); }, HangMs())) << "the first was not stopped";
    fs::remove(disk / "filler.bin");
    RewriteInPlace(settings, program.SecondsSettings(laid));

    Start other(disk, home.RuntimeDir() / "other", program);
    other.Begin();
    ASSERT_TRUE(other.Runs()) << "the other did not run";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(lock); }, HangMs())) << "the other took no lock";
    EXPECT_EQ(other.End(true), 0) << other.BoxTexts(true);
    ASSERT_FALSE(fs::exists(lock)) << "the other's end gives its lock back";
    const std::string othersSave = WhatIsAt(settings);
    ASSERT_NE(othersSave.find(program.SecondsLine), std::string::npos) << othersSave;
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    const int code = first.End(true);
    const std::string told = first.BoxTexts(true);
    EXPECT_EQ(code, program.NotSavedExit) << told;
    EXPECT_EQ(WhatIsAt(settings), othersSave) << "the first saved over the other's settings";
    EXPECT_NE(told.find("Could not write \"" + settings.string() +
                        "\": Dunmarle ran without its lock and saves nothing over what another program saved: the "
                        "file was changed by another program after Dunmarle read it"),
              std::string::npos)
        << told;
}
