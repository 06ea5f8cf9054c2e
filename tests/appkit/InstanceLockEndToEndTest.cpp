// The one-instance lock of the real programs (the display and the server), started as processes by a user
// other than the folder's owner where the test may do so (as root it drops to "nobody"): what each start
// finds at the lock file, what it tells and how it ends.
#include "appkit/LogPrompter.h"
#include "display/shell/ShellRules.h"
#include "platform/sys/WindowDirectory.h"
#include "server/relay/ServerApp.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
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

// A program of the family, as this test starts it.
struct Program {
    const char* Binary;
    const char* LockFile;
    // Lays the files the program needs to start in the folder.
    std::function<void(const TempHome&)> Fill;
    // The title of its boxes at the start.
    QString Title;
    // The box of a second start beside a running one.
    std::function<QString(const TempHome&)> RunningText;
    int BlockedExit;
    int NotSavedExit;
};

const Program Programs[] = {
    {"kestrav", "Kestrav.lock", [](const TempHome& home) { WriteProgramFolder(home, SampleProgramSettings(), "0"); },
     QStringLiteral("Kestrav v2.0.2"),
     [](const TempHome& home) {
         return "Kestrav is already running from the folder \"" + QString::fromStdString(home.Path().string()) +
                "\". Only one Kestrav can run from a program folder, so this one ends now.";
     },
     ExitLockBlocked, ExitNotSaved},
    {"dunmarle", "Dunmarle.lock", [](const TempHome& home) { WriteServerSettings(home, FreeServerPorts(), 60000); },
     QStringLiteral("Validator Server"),
     [](const TempHome&) { return QStringLiteral("The application is allready running."); }, ServerExitLockBlocked,
     ServerExitNotSaved},
};

// One start of a program in the folder, as RunUser(), with its boxes written to a log in the runtime folder.
class Start {
public:
    Start(const TempHome& home, const Program& program) : home_(home), program_(program) {}
    ~Start()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(HangMs);
        }
    }

    void Begin()
    {
        const fs::path run = home_.RuntimeDir();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVERN_HOME", QString::fromStdString(home_.Path().string()));
        env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(run.string()));
        env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((run / "prompter.log").string()));
        env.insert("HOME", QString::fromStdString(run.string()));
        const fs::path xdg = run / "xdg";
        fs::create_directories(xdg);
        Own(xdg, RunUser());
        Mode(xdg, 0700);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(xdg.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const char* binDir = std::getenv("HALVERN_BIN_DIR");
        const QString binary = QString::fromUtf8(binDir != nullptr ? binDir : ".") + "/" + program_.Binary;
        if (Privileged()) {
            const QString user = QString::number(Nobody);
            process.start("setpriv", {"--reuid=" + user, "--regid=" + user, "--clear-groups", binary});
        } else {
            process.start(binary, {});
        }
        ASSERT_TRUE(process.waitForStarted(HangMs)) << binary.toStdString();
    }

    // Waits until the program shows its main window (it runs) or ends; whether it runs.
    bool Runs()
    {
        FileWindowDirectory directory(home_.RuntimeDir());
        QDeadlineTimer deadline(HangMs);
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
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(HangMs)) {
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    std::vector<PrompterLogRecord> Boxes() const { return ReadPrompterLog(home_.RuntimeDir() / "prompter.log"); }

    QProcess process;

private:
    const TempHome& home_;
    const Program& program_;
};

std::string GoneLock(const Program& program)
{
    // A process id that no process has (above the system's largest), written by a program of this machine.
    return "2147483646\n" + std::string(program.Binary) + "\n" + QSysInfo::machineHostName().toStdString() + "\n";
}

} // namespace

// Each row lays a folder (its owner and mode, and a lock file with its owner and mode) and says what a start
// of each program finds: a lock held by a running program is told as "already running" (exit 0); a lock of a
// process of this machine that is gone is taken over whoever owns it and whatever its mode, when the folder
// lets the user remove it; a lock of another host, or one that cannot be removed, is named with its holder
// and the start ends with the program's code for it; where no lock can be made (a folder the user cannot
// write), the program runs and ends on a termination signal with its normal code.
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
    const char* binDir = std::getenv("HALVERN_BIN_DIR");
    for (const Program& program : Programs) {
        const fs::path binary = fs::path(binDir != nullptr ? binDir : ".") / program.Binary;
        if (!MayRun(RunUser(), binary)) {
            GTEST_SKIP() << "the user " << RunUser() << " that the programs run as may not run " << binary
                         << " (a folder on the way keeps it out), so no start can be made as that user";
        }
    }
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
        {"the lock of another host",
         false,
         [](const TempHome& home, const Program& program) {
             OwnFolder(home.Path(), RunUser());
             home.WriteFile(program.LockFile, "4242\n" + std::string(program.Binary) + "\nsomewhere-else\n");
         },
         Outcome::Blocked,
         {"process 4242", "\"somewhere-else\"", "When that program no longer runs, the lock file can be removed"}},
        {"the lock of a gone process that the user may not remove",
         true,
         [](const TempHome& home, const Program& program) {
             // A folder that everyone may write, where only a file's owner may remove it.
             Mode(home.Path(), 01777);
             const fs::path lock = home.WriteFile(program.LockFile, GoneLock(program));
             Own(lock, OtherUser);
         },
         Outcome::Blocked,
         {"process 2147483646", "which no longer runs, and could not be removed", "the lock file can be removed"}},
        {"a program that runs",
         false,
         [](const TempHome& home, const Program&) { OwnFolder(home.Path(), RunUser()); },
         Outcome::ToldRunning,
         {}},
    };

    for (const Row& row : rows) {
        if (row.NeedsRoot && !Privileged()) {
            std::cout << "[ SKIPPED  ] " << row.What << ": files of another user need the test to run as root\n";
            continue;
        }
        for (const Program& program : Programs) {
            SCOPED_TRACE(std::string(row.What) + ", " + program.Binary);
            TempHome home;
            program.Fill(home);
            Own(home.RuntimeDir(), RunUser());
            row.Lay(home, program);
            const fs::path lock = home.Path() / program.LockFile;
            const std::string lockBefore = home.ReadFile(program.LockFile);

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
                for (const PrompterLogRecord& box : boxes) {
                    if (box.Kind != "skipped") {
                        ADD_FAILURE() << "box \"" << box.Title.toStdString() << "\": " << box.Text.toStdString();
                    }
                }
                if (row.NothingSaved) {
                    EXPECT_EQ(home.ReadFile(program.LockFile), lockBefore) << "the folder holds what it held";
                } else {
                    EXPECT_FALSE(fs::exists(lock)) << "the lock taken over is gone with the program";
                }
                break;
            case Outcome::ToldRunning:
                EXPECT_FALSE(runs) << "it ran beside the first";
                EXPECT_EQ(code, 0);
                ASSERT_EQ(boxes.size(), 1U);
                EXPECT_EQ(boxes[0].Kind, "message");
                EXPECT_EQ(boxes[0].Title, program.Title);
                EXPECT_EQ(boxes[0].Text, program.RunningText(home));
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
                EXPECT_EQ(home.ReadFile(program.LockFile), lockBefore) << "the lock is left as it was";
                break;
            }
            }
            // What the test took from the folder is given back so that it can be removed.
            Mode(home.Path(), 0755);
        }
    }
}
