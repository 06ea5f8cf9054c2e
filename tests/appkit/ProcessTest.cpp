#include "appkit/AppPath.h"
#include "appkit/Clock.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/SingleInstance.h"
#include "appkit/TerminationSignals.h"
#include "appkit/TextConvert.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(SingleInstanceTest, SecondLockInTheSameFolderFailsAndIsTold)
{
    TempHome home;
    const auto other = home.Path() / "other";
    std::filesystem::create_directories(other);

    SingleInstance first(home.Path(), QStringLiteral("dunmarle"));
    ASSERT_EQ(first.TryAcquire(), LockState::Held);
    EXPECT_EQ(first.TryAcquire(), LockState::Held) << "holding it already counts as held";
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "dunmarle.lock"));

    SingleInstance second(home.Path(), QStringLiteral("dunmarle"));
    ScriptedPrompter prompter;
    EXPECT_EQ(AcquireOrTell(second, prompter, QStringLiteral("The application is allready running."),
                            QStringLiteral("Validator Server")),
              InstanceStart::AlreadyRunning);
    ASSERT_EQ(prompter.Calls().size(), 1U);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("The application is allready running."));
    EXPECT_EQ(prompter.Calls()[0].Title, QStringLiteral("Validator Server"));
    EXPECT_EQ(prompter.Calls()[0].Buttons, MsgButtons::Ok);
    EXPECT_EQ(prompter.Calls()[0].Icon, MsgIcon::None);
    EXPECT_FALSE(second.Held());

    SingleInstance otherProgram(home.Path(), QStringLiteral("kestrav"));
    EXPECT_EQ(otherProgram.TryAcquire(), LockState::Held) << "each program has its own lock";
    SingleInstance otherFolder(other, QStringLiteral("dunmarle"));
    EXPECT_EQ(AcquireOrTell(otherFolder, prompter, QStringLiteral("x"), QStringLiteral("y")), InstanceStart::Run);
    EXPECT_EQ(prompter.Calls().size(), 1U) << "nothing is told when the lock is taken";
}

TEST(SingleInstanceTest, LockIsFreedWhenTheHolderEnds)
{
    TempHome home;
    {
        SingleInstance first(home.Path(), QStringLiteral("kestrav"));
        ASSERT_EQ(first.TryAcquire(), LockState::Held);
    }
    SingleInstance next(home.Path(), QStringLiteral("kestrav"));
    EXPECT_EQ(next.TryAcquire(), LockState::Held);
}

// What the lock file says of its holder, as the lock reads it back: the process id, the program's file
// name and the host name, one a line, then the machine's id.
TEST(SingleInstanceTest, TheLockFileNamesItsHolder)
{
    TempHome home;
    SingleInstance instance(home.Path(), QStringLiteral("kestrav"));
    ASSERT_EQ(instance.TryAcquire(), LockState::Held);
    EXPECT_EQ(instance.LockPath(), QString::fromStdString((home.Path() / "kestrav.lock").string()));
    const QStringList lines = QString::fromStdString(home.ReadFile("kestrav.lock")).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(lines[1], QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(lines[2], QSysInfo::machineHostName());
    EXPECT_EQ(lines[3].toUtf8(), QSysInfo::machineUniqueId());
}

// Lock files that no running program holds: a lock of a process of this machine that is gone is taken over
// (also when its process id now belongs to another program), one of a program that runs is "already
// running", and one of another machine, or one that names no holder, blocks the start and is named with its
// holder in the box. Where no lock can be made, the program runs without one and nothing is told.
TEST(SingleInstanceTest, LeftLockFilesAreTakenOverOrNamed)
{
    const std::string host = QSysInfo::machineHostName().toStdString();
    const std::string machine = QSysInfo::machineUniqueId().toStdString();
    const std::string self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const std::string ownPid = std::to_string(QCoreApplication::applicationPid());
    // A program of another name that runs, whose process id a gone holder's lock names.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted(HangMs));
    const std::string otherPid = std::to_string(other.processId());

    struct Row {
        const char* What;
        std::string Content; // the lock file's bytes; "-" for a folder where none can be made
        LockState State;
        std::vector<std::string> Named; // what the box names (Blocked)
        // How long ago the lock file was made: only an empty one made a moment ago is another start's, under
        // way.
        std::chrono::seconds Age = std::chrono::hours(1);
    };
    const Row rows[] = {
        {"gone, this host", "2147483646\nkestrav\n" + host + "\n", LockState::Held, {}},
        {"gone, this machine", "2147483646\nkestrav\n" + host + "\n" + machine + "\nboot\n", LockState::Held, {}},
        {"id taken by another program", otherPid + "\nkestrav\n" + host + "\n" + machine + "\n", LockState::Held, {}},
        {"this program, runs", ownPid + "\n" + self + "\n" + host + "\n", LockState::Running, {}},
        {"another host",
         "4242\nkestrav\nsomewhere-else\nfeedbeef\n",
         LockState::Blocked,
         {"is held by process 4242 (kestrav) on the computer \"somewhere-else\"",
          "When that program no longer runs, the lock file can be removed"}},
        {"another machine of the same host name",
         "2147483646\nkestrav\n" + host + "\nfeedbeef\n",
         LockState::Blocked,
         {"is held by process 2147483646 (kestrav) on the computer \"" + host + "\""}},
        {"no holder", "garbage", LockState::Blocked, {"names no holder", "the lock file can be removed"}},
        {"empty", "", LockState::Blocked, {"names no holder"}},
        {"empty, made a moment ago by another start", "", LockState::Running, {}, std::chrono::seconds(0)},
        {"folder missing", "-", LockState::Unavailable, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TempHome home;
        const std::filesystem::path folder = row.Content == "-" ? home.Path() / "missing" : home.Path();
        if (row.Content != "-") {
            const std::filesystem::path made = home.WriteFile("Kestrav.lock", row.Content);
            std::filesystem::last_write_time(made, std::filesystem::file_time_type::clock::now() - row.Age);
        }
        SingleInstance instance(folder, QStringLiteral("Kestrav"));
        ScriptedPrompter prompter;
        const InstanceStart start = AcquireOrTell(instance, prompter, QStringLiteral("running"), QStringLiteral("T"));
        EXPECT_EQ(instance.Held(), row.State == LockState::Held);
        const std::string path = (folder / "Kestrav.lock").string();
        switch (row.State) {
        case LockState::Held:
        case LockState::Unavailable:
            EXPECT_EQ(start, InstanceStart::Run);
            EXPECT_TRUE(prompter.Calls().empty());
            break;
        case LockState::Running:
            EXPECT_EQ(start, InstanceStart::AlreadyRunning);
            ASSERT_EQ(prompter.Calls().size(), 1U);
            EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("running"));
            EXPECT_EQ(home.ReadFile("Kestrav.lock"), row.Content) << "the lock is left as it was";
            break;
        case LockState::Blocked: {
            EXPECT_EQ(start, InstanceStart::Blocked);
            ASSERT_EQ(prompter.Calls().size(), 1U);
            const std::string text = prompter.Calls()[0].Text.toStdString();
            EXPECT_EQ(prompter.Calls()[0].Title, QStringLiteral("T"));
            EXPECT_EQ(prompter.Calls()[0].Icon, MsgIcon::Exclamation);
            EXPECT_TRUE(text.starts_with("Kestrav cannot start: its lock file \"" + path + "\"")) << text;
            for (const std::string& named : row.Named) {
                EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
            }
            EXPECT_EQ(home.ReadFile("Kestrav.lock"), row.Content) << "the lock is left as it was";
            break;
        }
        }
        if (row.State == LockState::Unavailable) {
            EXPECT_NE(instance.Detail().toStdString().find(path), std::string::npos) << instance.Detail().toStdString();
        }
    }
    other.kill();
    other.waitForFinished(HangMs);
}

TEST(TerminationSignalsTest, SignalsReachTheCallbackThroughTheEventLoop)
{
    std::vector<int> received;
    {
        TerminationSignals handler([&](int number) { received.push_back(number); });
        ASSERT_TRUE(handler.Ok()) << handler.Error().toStdString();
        TerminationSignals second([](int) {});
        EXPECT_FALSE(second.Ok()) << "only one handler object at a time";

        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_TRUE(received.empty()) << "nothing runs inside the handler";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, HangMs));
        ASSERT_EQ(std::raise(SIGINT), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }, HangMs));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
    }
    // Once the object is gone (main() has returned and the process ends), a signal neither kills the process
    // nor reaches anything.
    for (const int number : {SIGTERM, SIGINT}) {
        ASSERT_EQ(std::raise(number), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
    TerminationSignals again([&](int number) { received.push_back(number); });
    EXPECT_TRUE(again.Ok()) << "a new object may be made after the old one is gone";
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, HangMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGINT}))
        << "the signals that came while no object was there are not the new object's";
}

// The descriptors of the process, each with what it is (a socket, a pipe, a file): "/proc/self/fd" holds a
// link per descriptor.
std::map<int, std::string> OpenDescriptors()
{
    std::map<int, std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        open[std::stoi(entry.path().filename().string())] = ec ? std::string() : target.string();
    }
    return open;
}

std::size_t Sockets(const std::map<int, std::string>& descriptors)
{
    std::size_t sockets = 0;
    for (const auto& [fd, what] : descriptors) {
        sockets += what.rfind("socket:", 0) == 0 ? 1 : 0;
    }
    return sockets;
}

TEST(TerminationSignalsTest, TheHandlersSocketOutlivesEveryObject)
{
    // A handler may run on another thread just as an object goes: what it writes to must still be the socket
    // then, not a closed descriptor nor one that a file opened since has been given.
    std::map<int, std::string> whileThere;
    {
        TerminationSignals handler([](int) {});
        ASSERT_TRUE(handler.Ok()) << handler.Error().toStdString();
        whileThere = OpenDescriptors();
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("after object " + std::to_string(round + 1));
        // Every descriptor the object's time had is still there, as it was: the socket pair included.
        const std::map<int, std::string> after = OpenDescriptors();
        for (const auto& [fd, what] : whileThere) {
            // The directory's own descriptor of the listing came and went.
            if (what.rfind("/proc/", 0) == 0) {
                continue;
            }
            const auto still = after.find(fd);
            ASSERT_NE(still, after.end()) << "descriptor " << fd << " (" << what << ") was closed";
            EXPECT_EQ(still->second, what) << "descriptor " << fd << " now is another file";
        }
        // A signal now goes to that socket and reaches no one.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        // The next object uses the same socket: no descriptor is added.
        std::vector<int> received;
        TerminationSignals next([&](int number) { received.push_back(number); });
        ASSERT_TRUE(next.Ok()) << next.Error().toStdString();
        EXPECT_EQ(Sockets(OpenDescriptors()), Sockets(whileThere));
        ASSERT_EQ(std::raise(SIGINT), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, HangMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(received, std::vector<int>{SIGINT});
    }
}

TEST(AppPathTest, HomeVariableWinsOverTheExecutableFolder)
{
    {
        TempHome home;
        EXPECT_EQ(AppPath(), home.Path());
    }
    const char* saved = std::getenv("HALVERN_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("HALVERN_HOME", "", 1);
    EXPECT_EQ(AppPath(), std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    if (saved != nullptr) {
        setenv("HALVERN_HOME", keep.c_str(), 1);
    } else {
        unsetenv("HALVERN_HOME");
    }
}

TEST(ClockTest, ManualTickCountWrapsLikeTheClassicOne)
{
    ManualClock clock;
    const QDateTime start = clock.Now();
    clock.SetTickCount(2147483000);
    clock.Advance(1000);
    EXPECT_EQ(clock.TickCount(), -2147483296); // 2147484000 - 2^32
    EXPECT_EQ(start.msecsTo(clock.Now()), 1000);
    clock.SetTickCount(-1);
    clock.Advance(1);
    EXPECT_EQ(clock.TickCount(), 0);
}

TEST(ClockTest, SystemTickCountMovesForward)
{
    SystemClock clock;
    const std::int32_t first = clock.TickCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.TickCount() != first; }, HangMs));
    // Unsigned difference: correct across the wrap too.
    const auto moved = static_cast<std::uint32_t>(clock.TickCount()) - static_cast<std::uint32_t>(first);
    EXPECT_GT(moved, 0U);
    EXPECT_LT(moved, 60000U);
    EXPECT_LE(std::abs(clock.Now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(TextConvertTest, Cp1252RoundTripsThroughQString)
{
    struct Case {
        std::string Bytes;
        QString Text;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("plain")},
        {"\x80 \x9f \xe9 \xff", QStringLiteral("\u20ac \u0178 \u00e9 \u00ff")},
        {std::string("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
        {"", QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToQString(c.Bytes), c.Text);
        EXPECT_EQ(FromQString(c.Text), c.Bytes);
    }
    EXPECT_EQ(FromQString(QStringLiteral("\u4e2d \u00e9")), "? \xe9") << "characters the code page lacks";
}

} // namespace
