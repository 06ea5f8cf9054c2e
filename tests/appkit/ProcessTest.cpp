#include "appkit/AppPath.h"
#include "appkit/Clock.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/SingleInstance.h"
#include "appkit/TerminationSignals.h"
#include "appkit/TextConvert.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// A look at the lock takes nothing and names only a holder that runs: the process of a lock held (here through
// another instance in this process) while a later start still finds it held and no guard of a takeover is left; no
// one where no lock file is there, where it is given back, where its holder is gone or of another machine (those
// files stay), nor for the holder itself. The cause of a start that does not hold the lock is told in few words.
TEST(SingleInstanceTest, ALookAtTheLockTakesNothingAndNamesOnlyARunningHolder)
{
    TempHome home;
    const std::string host = QSysInfo::machineHostName().toStdString();
    SingleInstance look(home.Path(), QStringLiteral("kestrav"));
    EXPECT_EQ(look.HolderNow(), std::nullopt) << "no lock file";
    {
        SingleInstance holder(home.Path(), QStringLiteral("kestrav"));
        ASSERT_EQ(holder.TryAcquire(), LockState::Held);
        EXPECT_EQ(holder.HolderNow(), std::nullopt) << "the holder itself";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(look.HolderNow(), (LockHolderNow{QCoreApplication::applicationPid(), true}));
        }
        SingleInstance later(home.Path(), QStringLiteral("kestrav"));
        EXPECT_EQ(later.TryAcquire(), LockState::Running);
        EXPECT_EQ(later.Cause(), "is held by a running program");
        EXPECT_TRUE(holder.Held());
        EXPECT_FALSE(std::filesystem::exists(home.Path() / "kestrav.lock.rmlock"));
    }
    EXPECT_EQ(look.HolderNow(), std::nullopt) << "given back";
    // A lock file left by a holder that is gone, whose process id is a running program's of that name now (here this
    // very process's, as after a restart): nobody holds the lock.
    std::string self;
    std::getline(std::ifstream("/proc/self/comm"), self);
    const std::string reused = std::to_string(QCoreApplication::applicationPid()) + "\n" + self + "\n" + host + "\n";
    for (const std::string& lines :
         {"2147483646\nkestrav\n" + host + "\n", std::string("4242\nkestrav\nsomewhere-else\nfeedbeef\n"), reused}) {
        home.WriteFile("kestrav.lock", lines);
        EXPECT_EQ(look.HolderNow(), std::nullopt) << lines;
        EXPECT_EQ(home.ReadFile("kestrav.lock"), lines);
    }

    SingleInstance nowhere(home.Path() / "no-such-folder", QStringLiteral("kestrav"));
    EXPECT_EQ(nowhere.TryAcquire(), LockState::Unavailable);
    EXPECT_EQ(nowhere.Cause(), "could not be made (No such file or directory)");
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
// (also when its process id now belongs to another program, when the machine's host name has changed since,
// and when it names this program, which runs, but nobody holds it: a folder copied with its lock); one held
// through another open of it is "already running", an empty one too (a start that makes it holds it before
// it writes its lines), and so is one that names no holder beside the guard that its maker holds. One that names no
// holder (empty or damaged, made just now or long ago) and that nobody holds is taken over: a start killed between
// making it and writing its lines left it. One of another machine, or something other than a file in its place (or
// in the place of "<lock>.rmlock", the guard of a takeover) blocks the start and is named in the box, without a
// wait, with what the user can do. The guard is the file lock on
// "<lock>.rmlock": one held means another start is taking the lock over ("already running"); a file there
// that nobody holds, fresh or stale, is taken, and no further file beside it is opened (a named pipe there
// would hold the start for good); the guard is gone after the start. Where no lock can be made, the program
// runs without one and nothing is told.
TEST(SingleInstanceTest, LeftLockFilesAreTakenOverOrNamed)
{
    const std::string host = QSysInfo::machineHostName().toStdString();
    const std::string machine = QSysInfo::machineUniqueId().toStdString();
    const std::string self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const std::string ownPid = std::to_string(QCoreApplication::applicationPid());
    // A program of another name that runs, whose process id a gone holder's lock names.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted(HangMs()));
    const std::string otherPid = std::to_string(other.processId());

    // What is at the lock's path.
    enum class Laid { File, FileHeld, NoFolder, Pipe, LinkToNothing, Folder, GoneLockBesideAPipe };
    // "<lock>.rmlock": an empty file left a moment ago; one that Qt's lock of a gone process left long ago, with a
    // named pipe at "<lock>.rmlock.rmlock" (where Qt's lock would remove it); an empty one that another start
    // holds.
    enum class Guard { None, LeftJustNow, StaleBesideAPipe, Held };
    struct Row {
        const char* What;
        Laid At;
        std::string Content; // the lock file's bytes
        LockState State;
        std::vector<std::string> Named; // what the box names (Blocked)
        // How long ago the lock file was made: only an empty one made a moment ago is another start's, under
        // way.
        std::chrono::seconds Age = std::chrono::hours(1);
        // How the box begins, after "Kestrav cannot start: " (Blocked).
        std::string Begins = "its lock file \"{lock}\"";
        // What is beside the lock file where a takeover makes its guard.
        Guard Beside = Guard::None;
    };
    const std::string gone = "2147483646\nkestrav\n" + host + "\n";
    const Row rows[] = {
        {"gone, this host", Laid::File, gone, LockState::Held, {}},
        {"gone, this machine",
         Laid::File,
         "2147483646\nkestrav\n" + host + "\n" + machine + "\nboot\n",
         LockState::Held,
         {}},
        {"gone, this machine under its former host name",
         Laid::File,
         "2147483646\nkestrav\nthe-former-name\n" + machine + "\n",
         machine.empty() ? LockState::Blocked : LockState::Held,
         {}},
        {"id taken by another program",
         Laid::File,
         otherPid + "\nkestrav\n" + host + "\n" + machine + "\n",
         LockState::Held,
         {}},
        {"names this program, which runs, but nobody holds it (a copied folder)",
         Laid::File,
         ownPid + "\n" + self + "\n" + host + "\n" + machine + "\n",
         LockState::Held,
         {}},
        {"held through another open, as a running holder holds it",
         Laid::FileHeld,
         ownPid + "\n" + self + "\n" + host + "\n" + machine + "\n",
         LockState::Running,
         {}},
        {"another host",
         Laid::File,
         "4242\nkestrav\nsomewhere-else\nfeedbeef\n",
         LockState::Blocked,
         {"is held by process 4242 (kestrav) on the computer \"somewhere-else\"",
          "When that program no longer runs, the lock file can be removed; then Kestrav starts."}},
        {"another machine of the same host name",
         Laid::File,
         "2147483646\nkestrav\n" + host + "\nfeedbeef\n",
         LockState::Blocked,
         {"is held by process 2147483646 (kestrav) on the computer \"" + host + "\""}},
        {"no holder, that nobody holds", Laid::File, "garbage", LockState::Held, {}},
        {"empty, that nobody holds", Laid::File, "", LockState::Held, {}},
        {"empty, made a moment ago, that nobody holds", Laid::File, "", LockState::Held, {}, std::chrono::seconds(0)},
        {"no holder, held through another open", Laid::FileHeld, "garbage", LockState::Running, {}},
        {"empty, beside a guard that another start holds: a start that is making it",
         Laid::File,
         "",
         LockState::Running,
         {},
         std::chrono::seconds(0),
         {},
         Guard::Held},
        {"empty, made a moment ago and held: a start that is making it",
         Laid::FileHeld,
         "",
         LockState::Running,
         {},
         std::chrono::seconds(0)},
        {"gone, beside a guard that a killed start left a moment ago",
         Laid::File,
         gone,
         LockState::Held,
         {},
         std::chrono::hours(1),
         {},
         Guard::LeftJustNow},
        {"gone, beside a stale guard with a named pipe beside it",
         Laid::File,
         gone,
         LockState::Held,
         {},
         std::chrono::hours(1),
         {},
         Guard::StaleBesideAPipe},
        {"gone, beside a guard that another start holds",
         Laid::File,
         gone,
         LockState::Running,
         {},
         std::chrono::hours(1),
         {},
         Guard::Held},
        {"held, beside a stale guard with a named pipe beside it",
         Laid::FileHeld,
         ownPid + "\n" + self + "\n" + host + "\n" + machine + "\n",
         LockState::Running,
         {},
         std::chrono::hours(1),
         {},
         Guard::StaleBesideAPipe},
        {"folder missing", Laid::NoFolder, "", LockState::Unavailable, {}},
        {"a named pipe",
         Laid::Pipe,
         "",
         LockState::Blocked,
         {"\" is a named pipe, not a file. Kestrav opens nothing but a file there, so it cannot tell whether another "
          "Kestrav runs from this folder. The named pipe can be removed; then Kestrav starts."}},
        {"a symbolic link to nothing",
         Laid::LinkToNothing,
         "",
         LockState::Blocked,
         {"\" is a symbolic link to \"{home}/gone/Kestrav.lock\" (which does not exist), not a file.",
          "The symbolic link can be removed; then Kestrav starts."}},
        {"a folder", Laid::Folder, "", LockState::Blocked, {"\" is a folder, not a file."}},
        {"a gone lock, with a named pipe where a takeover makes its own lock",
         Laid::GoneLockBesideAPipe,
         gone,
         LockState::Blocked,
         {", which it makes beside its lock file to take over the lock of a program that no longer runs, is a named "
          "pipe, not a file."},
         std::chrono::hours(1),
         "\"{lock}.rmlock\""},
    };
    const auto expand = [](std::string text, const std::filesystem::path& home, const std::string& lock) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{lock}", lock}, {"{home}", home.string()}}) {
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TempHome home;
        const std::filesystem::path folder = row.At == Laid::NoFolder ? home.Path() / "missing" : home.Path();
        const std::filesystem::path lock = folder / "Kestrav.lock";
        std::optional<QFile> holder;
        switch (row.At) {
        case Laid::File:
        case Laid::FileHeld:
        case Laid::GoneLockBesideAPipe: {
            const std::filesystem::path made = home.WriteFile("Kestrav.lock", row.Content);
            std::filesystem::last_write_time(made, std::filesystem::file_time_type::clock::now() - row.Age);
            if (row.At == Laid::FileHeld) {
                holder.emplace(QString::fromStdString(made.string()));
                ASSERT_TRUE(holder->open(QIODevice::ReadOnly));
                ASSERT_EQ(::flock(holder->handle(), LOCK_EX | LOCK_NB), 0);
            }
            if (row.At == Laid::GoneLockBesideAPipe) {
                ASSERT_EQ(::mkfifo((lock.string() + ".rmlock").c_str(), 0644), 0);
            }
            break;
        }
        case Laid::NoFolder:
            break;
        case Laid::Pipe:
            ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
            break;
        case Laid::LinkToNothing:
            std::filesystem::create_symlink(home.Path() / "gone" / "Kestrav.lock", lock);
            break;
        case Laid::Folder:
            std::filesystem::create_directory(lock);
            break;
        }
        const std::string guard = lock.string() + ".rmlock";
        std::optional<QFile> guardHolder;
        switch (row.Beside) {
        case Guard::None:
            break;
        case Guard::LeftJustNow:
            home.WriteFile("Kestrav.lock.rmlock", "");
            break;
        case Guard::StaleBesideAPipe:
            std::filesystem::last_write_time(home.WriteFile("Kestrav.lock.rmlock", gone),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            ASSERT_EQ(::mkfifo((guard + ".rmlock").c_str(), 0644), 0);
            break;
        case Guard::Held:
            guardHolder.emplace(QString::fromStdString(home.WriteFile("Kestrav.lock.rmlock", "").string()));
            ASSERT_TRUE(guardHolder->open(QIODevice::ReadOnly));
            ASSERT_EQ(::flock(guardHolder->handle(), LOCK_EX | LOCK_NB), 0);
            break;
        }
        const std::string before = WhatIsAt(lock);
        SingleInstance instance(folder, QStringLiteral("Kestrav"));
        ScriptedPrompter prompter;
        const InstanceStart start = AcquireOrTell(instance, prompter, QStringLiteral("running"), QStringLiteral("T"));
        EXPECT_EQ(instance.Held(), row.State == LockState::Held);
        const std::string path = lock.string();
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
            EXPECT_EQ(WhatIsAt(lock), before) << "the lock is left as it was";
            break;
        case LockState::Blocked: {
            EXPECT_EQ(start, InstanceStart::Blocked);
            ASSERT_EQ(prompter.Calls().size(), 1U);
            const std::string text = prompter.Calls()[0].Text.toStdString();
            EXPECT_EQ(prompter.Calls()[0].Title, QStringLiteral("T"));
            EXPECT_EQ(prompter.Calls()[0].Icon, MsgIcon::Exclamation);
            EXPECT_TRUE(text.starts_with("Kestrav cannot start: " + expand(row.Begins, home.Path(), path))) << text;
            for (const std::string& named : row.Named) {
                EXPECT_NE(text.find(expand(named, home.Path(), path)), std::string::npos) << named << "\n" << text;
            }
            // What the user can do, for a program that says it in its own words.
            const std::string remedy = instance.Remedy().toStdString();
            EXPECT_NE(remedy.find(" can be removed"), std::string::npos);
            EXPECT_TRUE(text.ends_with(". " + remedy + "; then Kestrav starts.")) << text;
            EXPECT_EQ(WhatIsAt(lock), before) << "the lock is left as it was";
            break;
        }
        }
        if (row.State == LockState::Unavailable) {
            EXPECT_NE(instance.Detail().toStdString().find(path), std::string::npos) << instance.Detail().toStdString();
        }
        // A guard taken is gone with the look; one held by another start, or not a file, is left as it is.
        EXPECT_EQ(std::filesystem::exists(guard), row.Beside == Guard::Held || row.At == Laid::GoneLockBesideAPipe);
        EXPECT_EQ(std::filesystem::exists(guard + ".rmlock"), row.Beside == Guard::StaleBesideAPipe);
    }
    other.kill();
    other.waitForFinished(HangMs());
}

// A program that runs without its lock (none could be made at its start) takes it before it saves, and then
// saves; where it still cannot be made, the save goes ahead (and tells what it could not write). Once another
// program has taken the lock since the start, it saves nothing, also after that program has ended (its lock
// file, made since the start, is the trace), and says which lock file and who took it; so too where another
// holds a lock file made before. A lock file that names no holder yet (half-written, or being made: held by its
// maker, empty) is no other program's taking: the save goes ahead, and once that file is gone the lock is taken. One
// that names no holder and that nobody holds (a start killed before it wrote its lines left it), and a lock of a gone
// process made before the start, are taken over as at a start. It also takes
// the lock by itself, once it can be made, without a save; and a lock taken so late stays in the folder after
// the program's end.
TEST(SingleInstanceTest, AProgramWithoutItsLockTakesItBeforeItSavesUnlessAnotherTookIt)
{
    const std::string ownPid = std::to_string(QCoreApplication::applicationPid());
    const std::string host = QSysInfo::machineHostName().toStdString();
    // What the test lays in the folder after the start, and holds until the end of the row.
    struct Laid {
        std::filesystem::path Folder;
        std::unique_ptr<SingleInstance> Other;
        std::optional<QFile> Holder;
    };
    struct Row {
        const char* What;
        // What comes to the folder after the start, before the save.
        std::function<void(Laid&)> Meanwhile;
        bool Saves;
        // What the reason names after the lock file's path (no save).
        std::string Named;
        // Whether what came is removed after the first save, before another.
        bool Goes = false;
    };
    const auto makeFolder = [](Laid& laid) { std::filesystem::create_directories(laid.Folder); };
    // A lock file with these bytes, made that long ago, held by the test through an open of its own.
    const auto lockFile = [](std::string bytes, std::chrono::seconds age, bool held) {
        return [=](Laid& laid) {
            std::filesystem::create_directories(laid.Folder);
            const std::filesystem::path lock = laid.Folder / "Kestrav.lock";
            std::ofstream(lock) << bytes;
            std::filesystem::last_write_time(lock, std::filesystem::file_time_type::clock::now() - age);
            if (held) {
                laid.Holder.emplace(QString::fromStdString(lock.string()));
                ASSERT_TRUE(laid.Holder->open(QIODevice::ReadOnly));
                ASSERT_EQ(::flock(laid.Holder->handle(), LOCK_EX | LOCK_NB), 0);
            }
        };
    };
    const std::string gone = "2147483646\nkestrav\n" + host + "\n";
    const std::chrono::seconds madeNow(0);
    const std::chrono::hours madeBefore(1);
    const Row rows[] = {
        {"the lock can be made now", makeFolder, true, {}},
        {"still no lock can be made", [](Laid&) {}, true, {}},
        {"another program holds it now",
         [](Laid& laid) {
             std::filesystem::create_directories(laid.Folder);
             laid.Other = std::make_unique<SingleInstance>(laid.Folder, QStringLiteral("Kestrav"));
             ASSERT_EQ(laid.Other->TryAcquire(), LockState::Held);
         },
         false, "was made by process " + ownPid + " ("},
        {"another program took it since and has ended", lockFile(gone, madeNow, false), false,
         "was made by process 2147483646 (kestrav) after this one started"},
        {"another program holds a lock file made before", lockFile(gone, madeBefore, true), false,
         "was made by process 2147483646 (kestrav)"},
        {"a lock of a gone process made before the start", lockFile(gone, madeBefore, false), true, {}},
        {"an empty lock file, made since, that nobody holds", lockFile("", madeNow, false), true, {}},
        {"an empty lock file being made (held by its maker), that goes", lockFile("", madeNow, true), true, {}, true},
        {"a half-written lock file, made since, that goes",
         lockFile("2147483646\nkestrav\nho", madeNow, false),
         true,
         {},
         true},
        {"a lock file naming nobody, made since, that nobody holds", lockFile("garbage\n", madeNow, false), true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TempHome home;
        Laid laid{home.Path() / "later", nullptr, std::nullopt};
        const std::string lock = (laid.Folder / "Kestrav.lock").string();
        {
            SingleInstance instance(laid.Folder, QStringLiteral("Kestrav"));
            ASSERT_EQ(instance.TryAcquire(), LockState::Unavailable);
            row.Meanwhile(laid);
            const std::string before = WhatIsAt(lock);
            const Status saves = instance.MaySave();
            EXPECT_EQ(saves.Ok(), row.Saves) << saves.Error();
            if (row.Goes) {
                EXPECT_FALSE(instance.Held());
                EXPECT_EQ(WhatIsAt(lock), before) << "what came is left as it was";
                laid.Holder.reset();
                std::filesystem::remove(lock);
                const Status then = instance.MaySave();
                EXPECT_TRUE(then.Ok()) << then.Error();
                EXPECT_TRUE(instance.Held());
            } else if (row.Saves) {
                EXPECT_EQ(instance.Held(), std::filesystem::exists(laid.Folder));
            } else {
                EXPECT_FALSE(instance.Held());
                EXPECT_EQ(WhatIsAt(lock), before) << "the other's lock is left as it was";
                const std::string reason = "Kestrav ran without its lock, since none could be made when it started, "
                                           "and saves nothing over the files of its folder: its lock file \"" +
                                           lock + "\" " + row.Named;
                EXPECT_TRUE(saves.Error().starts_with(reason)) << saves.Error();
                // Also once the other has ended.
                laid.Other.reset();
                laid.Holder.reset();
                EXPECT_FALSE(instance.MaySave().Ok());
            }
        }
        if (row.Saves && std::filesystem::exists(laid.Folder)) {
            EXPECT_EQ(WhatIsAt(lock).rfind(ownPid + "\n", 0), 0U) << "the lock taken late stays: " << WhatIsAt(lock);
        }
    }

    // Without a save: it takes the lock by itself once the lock can be made.
    TempHome home;
    const std::filesystem::path folder = home.Path() / "later";
    SingleInstance instance(folder, QStringLiteral("Kestrav"));
    ASSERT_EQ(instance.TryAcquire(), LockState::Unavailable);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return instance.Held(); }, HangMs()));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, HangMs()));
        ASSERT_EQ(std::raise(SIGINT), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }, HangMs()));
        // A closed terminal's hang-up.
        ASSERT_EQ(std::raise(SIGHUP), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, HangMs()));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }
    // Once the object is gone (main() has returned and the process ends), a signal neither kills the process
    // nor reaches anything.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(std::raise(number), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    TerminationSignals again([&](int number) { received.push_back(number); });
    EXPECT_TRUE(again.Ok()) << "a new object may be made after the old one is gone";
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 4; }, HangMs()));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGINT}))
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, HangMs()));
        QCoreApplication::processEvents();
        EXPECT_EQ(received, std::vector<int>{SIGINT});
    }
}

// The terminal that the end-to-end tests close: an interactive shell with job control, a foreground job whose
// exit code is recorded, and the hang-up that closing the master sends. A job that keeps SIGHUP's default action
// dies of it; one that handles it ends its own way, and that way is what is recorded.
TEST(PseudoTerminalTest, ClosingTheTerminalHangsUpTheForegroundJob)
{
    struct Case {
        const char* Name;
        std::string Job; // writes "ready-2" once it runs
        int Code;
    };
    const Case cases[] = {
        {"SIGHUP's default action", "bash -c 'echo ready-$((1+1)); exec sleep 1000'", 128 + SIGHUP},
        {"a handler of its own", "bash -c 'trap \"exit 3\" HUP; echo ready-$((1+1)); while :; do sleep 1; done'", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        const std::filesystem::path status = home.Path() / "status";
        PseudoTerminal terminal(home.Path(), CurrentEnvironmentWith({{"PS1", "$ "}}));
        ASSERT_TRUE(terminal.Started()) << terminal.Error();
        // What is typed shows as typed; what the shell works out shows only as its output.
        ASSERT_TRUE(terminal.Type("[[ $- == *m* ]] && echo \"job control $((40+2)) in $PWD\""));
        ASSERT_TRUE(terminal.WaitForText("job control 42 in " + home.Path().string())) << terminal.Shown();

        ASSERT_TRUE(terminal.Type(PseudoTerminal::RecordingExit(c.Job, status)));
        ASSERT_TRUE(terminal.WaitForText("ready-2")) << terminal.Shown();
        terminal.Close();
        EXPECT_FALSE(terminal.Type("echo too late")) << "nothing is typed into a closed terminal";
        const std::optional<int> shell = terminal.WaitForShellEnd();
        ASSERT_TRUE(shell.has_value()) << "the shell ends with its terminal";
        EXPECT_EQ(PseudoTerminal::WaitForRecordedExit(status), std::optional<int>(c.Code));
        EXPECT_FALSE(std::filesystem::exists(status.string() + ".part"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.TickCount() != first; }, HangMs()));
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
