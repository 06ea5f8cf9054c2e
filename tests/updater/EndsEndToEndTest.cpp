// Every way a person's run of the real updater ends: started as a person starts it (no arguments, its window shown)
// on the offscreen platform, the test standing in for the person (the boxes go to "prompter.log" and take their
// default answer: Yes to the update), against the tests' update site, in a program folder with two installed files.
// For each end: the exit code, the line on the error output or the box, and what the folder holds afterwards: the
// installation changed only where the end says so, and neither the work folder nor the folder's lock left behind.
// Where the updater waits with its window after its end has been told, SIGTERM ends it, as a closed session does.
#include "appkit/LogPrompter.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/core/UpdaterRun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string NewA = Noise(150000, 1);
const std::string NewB = Noise(150000, 2);
const std::string PatchAnswer = "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3";

// A program folder with the installed files a.txt and b.txt, and a site that offers version 2.0.3 of the display.
struct PersonsUpdate {
    TempHome home;
    UpdateSite site{home};
    QProcess updater;
    std::string errors; // what the updater wrote to its error output so far

    PersonsUpdate()
    {
        home.WriteFile("a.txt", "old a\r\n");
        home.WriteFile("b.txt", "old b\r\n");
    }

    // Starts the site: the answer of its version page, and the package that replaces a.txt and b.txt; update.txt
    // points at it.
    bool Serve(const QStringList& options = {}, const std::string& answer = PatchAnswer)
    {
        const std::string list =
            "VERSION*2.0.3\r\n" + CopyLine("a.txt", NewA) + "\r\n" + CopyLine("b.txt", NewB) + "\r\n";
        const fs::path package =
            home.WriteFile("site/p.zupd", UpdatePackage({{"update.lst", list}, {"a.txt", NewA}, {"b.txt", NewB}}));
        if (!site.Start(QStringList{"--app", "Kestrav", "--version-path",
                                    "/u/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2", "--answer",
                                    QString::fromStdString(answer), "--package",
                                    QString::fromStdString(package.string()), "--package-path", "/files/p.zupd"} +
                        options)) {
            return false;
        }
        home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() + "/u/\r\n");
        return true;
    }

    bool Start(OffscreenStart how = {.Person = true, .Arguments = {}})
    {
        return StartOffscreenUpdater(updater, home, how);
    }

    std::string Errors()
    {
        errors += updater.readAllStandardError().toStdString();
        return errors;
    }
    std::vector<PrompterLogRecord> Boxes() const { return ReadPrompterLog(home.Path() / "prompter.log"); }
    // The updater waits in its event loop, or has ended.
    bool Waits() const
    {
        return updater.state() == QProcess::NotRunning || WaitsInItsEventLoop(static_cast<pid_t>(updater.processId()));
    }
    // The download under way has written what the site sent before it began to hold the rest back: no byte is on
    // its way.
    bool DownloadStalled() const { return site.HoldsWhatWasSentIn(home.Path() / "UpdateTemp" / "p.zupd"); }
    // The exit code once it has ended in order; -1 where it has not ended, -2 where a signal killed it.
    int Ended()
    {
        if (updater.state() != QProcess::NotRunning && !updater.waitForFinished(HangMs())) {
            updater.kill();
            updater.waitForFinished(HangMs());
            return -1;
        }
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -2;
    }
    // Sends the signal to the updater while it runs (a process that has ended is not signalled).
    void Signal(int signal)
    {
        if (updater.state() == QProcess::Running && updater.processId() > 0) {
            ::kill(static_cast<pid_t>(updater.processId()), signal);
        }
    }
    // Ends with SIGTERM the updater that waits with its window; its exit code as Ended.
    int Terminate()
    {
        Signal(SIGTERM);
        return Ended();
    }
    // The installation as before, and nothing of the updater's work left.
    void ExpectNothingLeftOf(bool aReplaced = false, bool bReplaced = false) const
    {
        EXPECT_EQ(WhatIsAt(home.Path() / "a.txt"), aReplaced ? NewA : "old a\r\n");
        if (fs::is_regular_file(home.Path() / "b.txt")) {
            EXPECT_EQ(home.ReadFile("b.txt"), bReplaced ? NewB : "old b\r\n");
        }
        for (const char* left : {"UpdateTemp", "Pellwick.lock", "Loader.lst", "$a.txt", "$b.txt", "loader-ran.txt"}) {
            EXPECT_FALSE(fs::exists(home.Path() / left)) << left;
        }
    }
};

std::string EndedBy(const char* signal, const std::string& what)
{
    return std::string("pellwick: ended by ") + signal + what + '\n';
}
const std::string BeforeTheAnswer = " before the update site answered; nothing was changed.";
const std::string BeforeTheApply = " before the update was applied; nothing was changed.";

} // namespace

// SIGTERM, SIGINT or SIGHUP to a person's updater ends it in order, with a line that says what came of the run and the
// code of that: during its check (the site has the request and does not answer yet), during its download (the site
// holds the rest of the package back), and with its window up after the site answered. A stopped download leaves no
// work folder.
TEST(UpdaterEnds, ASignalEndsAPersonsRunWithItsLineAndItsCode)
{
    enum class Phase { Check, Download, Answered };
    struct Case {
        const char* Name;
        Phase When;
        int Signal;
        int Code;
        std::string Line;
    };
    const Case cases[] = {
        {"SIGTERM during the check", Phase::Check, SIGTERM, 3, EndedBy("SIGTERM", BeforeTheAnswer)},
        {"SIGINT during the check", Phase::Check, SIGINT, 3, EndedBy("SIGINT", BeforeTheAnswer)},
        {"SIGHUP during the check", Phase::Check, SIGHUP, 3, EndedBy("SIGHUP", BeforeTheAnswer)},
        {"SIGTERM during the download", Phase::Download, SIGTERM, 5, EndedBy("SIGTERM", BeforeTheApply)},
        {"SIGINT during the download", Phase::Download, SIGINT, 5, EndedBy("SIGINT", BeforeTheApply)},
        {"SIGHUP during the download", Phase::Download, SIGHUP, 5, EndedBy("SIGHUP", BeforeTheApply)},
        {"SIGTERM after the answer", Phase::Answered, SIGTERM, 0,
         EndedBy("SIGTERM", " after the update site answered; nothing was changed.")},
        {"SIGHUP after the answer", Phase::Answered, SIGHUP, 0,
         EndedBy("SIGHUP", " after the update site answered; nothing was changed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PersonsUpdate f;
        switch (c.When) {
        case Phase::Check:
            ASSERT_TRUE(f.Serve({"--silent"}));
            break;
        case Phase::Download:
            ASSERT_TRUE(f.Serve({"--hold-at", "60000", "--release-file", "/nonexistent/release"}));
            break;
        case Phase::Answered:
            // A major update: the person's Yes decides it and nothing more comes of it in this run.
            ASSERT_TRUE(f.Serve({}, "#Update*x*3.0.0"));
            break;
        }
        ASSERT_TRUE(f.Start());
        const auto there = [&] {
            switch (c.When) {
            case Phase::Check:
                return f.site.Requests().size() == 1;
            case Phase::Download:
                return f.DownloadStalled();
            case Phase::Answered:
                return f.Boxes().size() == 1 && f.Waits();
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return there() || f.updater.state() == QProcess::NotRunning; }, HangMs()) &&
                    there())
            << f.Errors();
        f.Signal(c.Signal);
        EXPECT_EQ(f.Ended(), c.Code) << f.Errors();
        EXPECT_EQ(f.Errors(), c.Line);
        f.ExpectNothingLeftOf();
        EXPECT_FALSE(fs::exists(f.home.Path() / "Update.log"));
    }
}

// A named pipe that is full before the program that writes to it starts: the program's first write stands still in
// the system until the test reads, so the test holds the program at its first byte.
class FullPipe {
public:
    explicit FullPipe(const fs::path& path) : path_(path)
    {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            return;
        }
        readEnd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writeEnd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(4096, '.');
        for (ssize_t n = 0; writeEnd_ >= 0 && (n = ::write(writeEnd_, block.data(), block.size())) > 0;) {
            filled_ += static_cast<std::size_t>(n);
        }
    }
    ~FullPipe()
    {
        for (const int fd : {readEnd_, writeEnd_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;

    bool Ok() const { return readEnd_ >= 0 && filled_ > 0; }
    const fs::path& Path() const { return path_; }
    // Once the writer has it open: the test's own write end goes, so that the pipe ends with the writer.
    void LetGo()
    {
        ::close(writeEnd_);
        writeEnd_ = -1;
    }
    // Reads until the writer has ended and closed the pipe: what it wrote after the filling.
    std::string Drain(QProcess& writer)
    {
        std::string all;
        const QDeadlineTimer deadline(HangMs());
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
            if (n > 0) {
                all.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || deadline.hasExpired()) {
                break;
            } else {
                pollfd ready{readEnd_, POLLIN, 0};
                ::poll(&ready, 1, 10);
                writer.waitForFinished(0);
            }
        }
        return all.size() > filled_ ? all.substr(filled_) : std::string();
    }

private:
    fs::path path_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::size_t filled_ = 0;
};

// Whether a process stands still in a write to its error output.
bool WritesToItsErrorOutput(pid_t pid)
{
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    return call >> number >> fd && number == SYS_write && std::stoull(fd, nullptr, 16) == 2;
}

// Where XDG_RUNTIME_DIR is not set (under cron or a service), the toolkit's warning is the first thing on the
// updater's error output: a SIGTERM at that first byte gets the updater's line and its code, unseen or with a person.
// The updater is held at that byte: its error output is a full pipe, which the test reads once the signal is sent.
// (With a runtime folder, the unseen updater's own first line: UnseenEndToEndTest.)
TEST(UpdaterEnds, ASignalAtTheFirstByteOnTheErrorOutputGetsTheUpdatersLineAndCode)
{
    struct Case {
        const char* Name;
        bool Person;
    };
    const Case cases[] = {{"unseen", false}, {"a person's", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PersonsUpdate f;
        ASSERT_TRUE(f.Serve({"--silent"}));
        FullPipe errorOutput(f.home.Path() / "errors.fifo");
        ASSERT_TRUE(errorOutput.Ok());
        f.updater.setStandardErrorFile(QString::fromStdString(errorOutput.Path().string()));
        ASSERT_TRUE(f.Start({.Person = c.Person, .Arguments = {}, .RuntimeFolder = false}));
        errorOutput.LetGo();
        const auto pid = static_cast<pid_t>(f.updater.processId());
        const bool held =
            QTest::qWaitFor([&] { return WritesToItsErrorOutput(pid) || f.updater.state() == QProcess::NotRunning; },
                            HangMs()) &&
            WritesToItsErrorOutput(pid);
        f.Signal(SIGTERM);
        const std::string errors = errorOutput.Drain(f.updater);
        ASSERT_TRUE(held) << errors;
        EXPECT_EQ(f.Ended(), UpdaterRun::ExitCheckFailed) << errors;
        // The case is what it says: the first line is the toolkit's.
        EXPECT_FALSE(errors.starts_with("pellwick: ")) << errors;
        EXPECT_TRUE(errors.ends_with('\n' + EndedBy("SIGTERM", BeforeTheAnswer))) << errors;
        f.ExpectNothingLeftOf();
    }
}

// An apply that leaves work to the loader (a file it could not replace: here a folder stands where b.txt is) in a
// folder whose loader cannot be started: missing, not executable, or no program. The box says so and what was left,
// the list and "Loader.lst" of work that no loader takes go, and the run does not end with 0: 2 where the apply changed
// part of the installation, 5 where it changed nothing. Where nothing is left to the loader, the update stands whole,
// the box says that the loader was not started, and the code is 0. A loader that starts takes what was left.
TEST(UpdaterEnds, ALoaderThatCannotBeStartedIsToldAndTheRunDoesNotEndWithZero)
{
    enum class Loader { Missing, NotExecutable, NoProgram, Runs };
    struct Case {
        const char* Name;
        Loader What;
        std::vector<std::string> Held; // the installed files that are folders, which no copy can replace
        int Code;
        std::string Box; // "{app}" stands for the program folder; empty: no box after the question
        std::string Logged = {};
    };
    const std::string missing = "the loader \"{app}/Loader\" is not there";
    const std::string takesNone = ", so it could not take the files left to it (b.txt).";
    const std::string partly = " The update stopped halfway: the installation is partly updated. Files already "
                               "replaced: a.txt. Files not replaced: b.txt.";
    const std::string again = " Start the update again once no program uses those files.";
    const Case cases[] = {
        {"missing, a file left to it",
         Loader::Missing,
         {"b.txt"},
         2,
         "The update could not be finished: " + missing + takesNone + partly + again,
         "> An error occurred. Err number 53 with description: File not found: " + missing +
             ", so it could not take the files left to it (b.txt)\r\n"},
        {"not executable, a file left to it",
         Loader::NotExecutable,
         {"b.txt"},
         2,
         "The update could not be finished: the loader \"{app}/Loader\" is not executable" + takesNone + partly + again,
         "> An error occurred. Err number 75 with description: Path/File access error: the loader \"{app}/Loader\" is "
         "not executable, so it could not take the files left to it (b.txt)\r\n"},
        {"no program, a file left to it",
         Loader::NoProgram,
         {"b.txt"},
         2,
         "The update could not be finished: the loader \"{app}/Loader\" could not be started" + takesNone + partly +
             again},
        {"missing, every file left to it",
         Loader::Missing,
         {"a.txt", "b.txt"},
         5,
         "The update could not be finished: " + missing +
             ", so it could not take the files left to it (a.txt, b.txt). Update is canceled. Nothing was changed." +
             again},
        {"missing, nothing left to it",
         Loader::Missing,
         {},
         0,
         "The update was applied, but " + missing + ", so it was not started; nothing was left for it to do.",
         "> The loader \"{app}/Loader\" is not there; nothing was left for it to do.\r\n"},
        {"running, a file left to it", Loader::Runs, {"b.txt"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PersonsUpdate f;
        const fs::path app = f.home.Path();
        const auto inFolder = [&app](std::string text) {
            for (std::size_t at = text.find("{app}"); at != std::string::npos; at = text.find("{app}", at)) {
                text.replace(at, 5, app.string());
            }
            return text;
        };
        for (const std::string& name : c.Held) {
            fs::remove(app / name);
            f.home.WriteFile(name + "/inside", "a folder where the file is");
        }
        switch (c.What) {
        case Loader::Missing:
            break;
        case Loader::NotExecutable:
            fs::copy_file(BuiltProgram("fake_loader").toStdString(), app / "Loader");
            fs::permissions(app / "Loader", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::others_read);
            break;
        case Loader::NoProgram:
            f.home.WriteFile("Loader", "MZ this is no program for this system\r\n");
            fs::permissions(app / "Loader", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
            break;
        case Loader::Runs:
            fs::create_symlink(BuiltProgram("fake_loader").toStdString(), app / "Loader");
            break;
        }
        ASSERT_TRUE(f.Serve());
        ASSERT_TRUE(f.Start());
        const bool stays = c.Code != 0;
        // An apply that stopped leaves the window up with its box told; the others end by themselves.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.updater.state() == QProcess::NotRunning || (f.Boxes().size() >= 2 && f.Waits()); },
            HangMs()));
        EXPECT_EQ(f.updater.state() == QProcess::Running, stays);
        EXPECT_EQ(stays ? f.Terminate() : f.Ended(), c.Code) << f.Errors();
        const std::vector<PrompterLogRecord> boxes = f.Boxes();
        EXPECT_EQ(boxes.size(), c.Box.empty() ? 1u : 2u);
        EXPECT_EQ(boxes.front().Title, "New update 2.0.3");
        if (!c.Box.empty()) {
            EXPECT_EQ(boxes.back().Text.toStdString(), inFolder(c.Box));
        }
        const std::string log = f.home.ReadFile("Update.log");
        if (!c.Logged.empty()) {
            EXPECT_NE(log.find(inFolder(c.Logged)), std::string::npos) << log;
        }

        // a.txt is new unless a folder stands in its place.
        if (std::find(c.Held.begin(), c.Held.end(), "a.txt") == c.Held.end()) {
            EXPECT_EQ(f.home.ReadFile("a.txt"), NewA);
        } else {
            EXPECT_TRUE(fs::is_directory(app / "a.txt"));
        }
        if (c.What == Loader::Runs) {
            // The loader took the list and the new b.txt waits beside the folder for it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(app / "loader-ran.txt"); }, HangMs()));
            EXPECT_EQ(f.home.ReadFile("loader-ran.txt"), "arguments:\nLoader.lst:\n$b.txt\r\n");
            EXPECT_EQ(f.home.ReadFile("$b.txt"), NewB);
            continue;
        }
        for (const char* left : {"UpdateTemp", "Pellwick.lock", "Loader.lst", "$a.txt", "$b.txt", "loader-ran.txt"}) {
            EXPECT_FALSE(fs::exists(app / left)) << left;
        }
        if (c.Held.empty()) {
            EXPECT_EQ(f.home.ReadFile("b.txt"), NewB);
        }
    }
}

// "Update.log" is the record of what each update changed. Where it cannot be written (a folder in its place, a full
// disk), a person's update is not applied: the box says why and how to go on, nothing of the installation changes,
// and the run's code says that an update was begun and not applied.
TEST(UpdaterEnds, AnUpdateWhoseLogCannotBeWrittenIsNotApplied)
{
    struct Case {
        const char* Name;
        bool Folder; // else a link to a device that is always full
        const char* Why;
    };
    const Case cases[] = {{"a folder where the log is", true, "Is a directory"},
                          {"a full disk", false, "No space left on device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PersonsUpdate f;
        const fs::path log = f.home.Path() / "Update.log";
        if (c.Folder) {
            fs::create_directories(log);
        } else {
            fs::create_symlink("/dev/full", log);
        }
        ASSERT_TRUE(f.Serve());
        ASSERT_TRUE(f.Start());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.updater.state() == QProcess::NotRunning || (f.Boxes().size() >= 2 && f.Waits()); },
            HangMs()));
        EXPECT_EQ(f.Terminate(), UpdaterRun::ExitNotUpdated) << f.Errors();
        EXPECT_EQ(f.Errors(), EndedBy("SIGTERM", BeforeTheApply));
        const std::vector<PrompterLogRecord> boxes = f.Boxes();
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.back().Title, "Error");
        EXPECT_EQ(boxes.back().Text.toStdString(),
                  "The update was not applied: \"" + log.string() +
                      "\", where every update writes down what it changes, cannot be written (" + c.Why +
                      "). Once it can be written, start the update again. Update is canceled. Nothing was changed.");
        f.ExpectNothingLeftOf();
    }
}

// A download that fails ends the run with a box that says why in words (no number that means nothing to a person) and
// that nothing was changed, and the code of an update begun and not applied; its work folder goes. A site that stops
// sending ends it after the download's own bound; a full disk is named as the system names it.
TEST(UpdaterEnds, AFailedDownloadSaysWhyInWordsAndLeavesNothing)
{
    enum class Fault { Stalls, Cut, FullDisk };
    struct Case {
        const char* Name;
        Fault What;
        std::string Says; // what the box says after "The update could not be downloaded: "; "*" stands for any text
    };
    const Case cases[] = {
        {"the site stops sending", Fault::Stalls, "The update site sent nothing for 30 seconds, after *"},
        {"the site cuts the connection", Fault::Cut, "The update site closed the connection after *"},
        {"the work folder's disk fills up", Fault::FullDisk,
         "Path/File access error: \"{work}/p.zupd\" cannot be written: No space left on device"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PersonsUpdate f;
        const fs::path work = f.home.Path() / "UpdateTemp";
        std::optional<Tmpfs> disk;
        if (c.What == Fault::FullDisk) {
            fs::create_directories(work);
            disk.emplace(work, "size=64k");
            if (!disk->Problem().empty()) {
                skipped += std::string("\n") + c.Name + ": needs the right to mount (root): " + disk->Problem();
                continue;
            }
        }
        QStringList options;
        if (c.What == Fault::Stalls) {
            options = {"--hold-at", "60000", "--release-file", "/nonexistent/release"};
        } else if (c.What == Fault::Cut) {
            options = {"--close-at", "60000"};
        }
        ASSERT_TRUE(f.Serve(options));
        ASSERT_TRUE(f.Start());
        // The download's bound is far below the wait's.
        EXPECT_EQ(f.Ended(), UpdaterRun::ExitNotUpdated) << f.Errors();
        const std::vector<PrompterLogRecord> boxes = f.Boxes();
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.back().Title, "Error");
        std::string says = c.Says;
        if (const std::size_t at = says.find("{work}"); at != std::string::npos) {
            says.replace(at, 6, work.string());
        }
        const std::string text = boxes.back().Text.toStdString();
        const std::string begins = "The update could not be downloaded: " + says.substr(0, says.find('*'));
        const std::string ends =
            std::string(says.ends_with('*') ? "" : ".") + " Update is canceled. Nothing was changed.";
        EXPECT_TRUE(text.starts_with(begins) && text.ends_with(ends)) << text;
        EXPECT_EQ(text.find("(error"), std::string::npos) << text;
        if (disk) {
            EXPECT_TRUE(fs::is_empty(work));
            disk.reset();
            fs::remove(work);
        }
        f.ExpectNothingLeftOf();
        EXPECT_FALSE(fs::exists(f.home.Path() / "Update.log"));
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}
