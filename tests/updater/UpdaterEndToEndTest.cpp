// The real updater, started as the other programs start it ("-s" in the program folder), against the fake
// update site, in a temporary program folder with the fake loader beside it.
#include "appkit/LogPrompter.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/UpdateLinks.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/updater/UpdaterFixtures.h"

#include "updater/core/UpdaterRun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Starts the program as a process of its own that the test can wait for, with the end-to-end environment.
class ProcessLauncher : public ProgramLauncher {
public:
    explicit ProcessLauncher(const TempHome& home) : home_(home) {}
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home_.Path() / "prompter.log").string()));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setWorkingDirectory(workingFolder);
        process.start(program, arguments);
        return process.waitForStarted(HangMs());
    }
    // The exit code once it has ended by itself; -1 when it still runs after timeoutMs.
    int WaitForEnd(int timeoutMs)
    {
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    QProcess process;

private:
    const TempHome& home_;
};

struct UpdaterProgramFolder {
    TempHome home;
    UpdateSite site{home};
    ProcessLauncher launcher{home};

    UpdaterProgramFolder()
    {
        fs::create_symlink(BuiltProgram("pellwick").toStdString(), home.Path() / UpdaterProgramName);
        fs::create_symlink(BuiltProgram("fake_loader").toStdString(), home.Path() / "Loader");
    }
    bool StartSite(const QStringList& options)
    {
        if (!site.Start(QStringList{"--app", "Kestrav", "--version-path",
                                    "/updates/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2"} +
                        options)) {
            return false;
        }
        home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                                         "/updates/\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
        return true;
    }
    QStringList Serve(const std::vector<PackageFile>& files, const PackageFaults& faults = {})
    {
        const auto package = home.WriteFile("site/kestrav-2.0.3.zupd", UpdatePackage(files, faults));
        return {"--answer",       "#Patch*http://127.0.0.1:{port}/files/kestrav-2.0.3.zupd*2.0.3",
                "--package",      QString::fromStdString(package.string()),
                "--package-path", "/files/kestrav-2.0.3.zupd",
                "--chunks",       "5,1000,17"};
    }
    std::vector<PrompterLogRecord> Boxes() const { return ReadPrompterLog(home.Path() / "prompter.log"); }
};

TEST(UpdaterEndToEnd, ASilentRunAppliesThePackageAndEndsByItself)
{
    UpdaterProgramFolder f;
    f.home.WriteFile("FriendlyNames.ini", "VIPER1\r\n");
    f.home.WriteFile("old.dll", "x");
    const std::string names = "VIPER1\r\nEAGLE2\r\nCOLT3\r\n";
    const std::string notes = "What is new in 2.0.3\r\n";
    const std::string list = "VERSION*2.0.3\r\n" + CopyLine("FriendlyNames.ini", names) + "\r\n" +
                             CopyLine("Notes-2.0.3.txt", notes) +
                             "\r\nDELETE*old.dll\r\nADDTOINI*common.ini+GENERAL+LASTVERSION+2.0.3\r\nMSG*Updated\r\n";
    ASSERT_TRUE(f.StartSite(f.Serve({{"update.lst", list}, {"FriendlyNames.ini", names}, {"Notes-2.0.3.txt", notes}})));
    ASSERT_TRUE(UpdaterLaunch(f.launcher, f.home.Path()));
    EXPECT_EQ(f.launcher.WaitForEnd(HangMs()), 0);

    EXPECT_EQ(f.home.ReadFile("FriendlyNames.ini"), names);
    EXPECT_EQ(f.home.ReadFile("Notes-2.0.3.txt"), notes);
    EXPECT_FALSE(fs::exists(f.home.Path() / "old.dll"));
    EXPECT_EQ(f.home.ReadFile("common.ini"), "[GENERAL]\r\nLASTVERSION=2.0.3\r\n");
    EXPECT_FALSE(fs::exists(f.home.Path() / "UpdateTemp"));
    EXPECT_FALSE(fs::exists(f.home.Path() / "Loader.lst"));
    const std::string log = f.home.ReadFile("Update.log");
    for (const char* line :
         {"Upgrading Kestrav from v2.0.2\r\n", "> Read 6 entries from file list.\r\n", "> All files validated.\r\n",
          "> File deleted ", "> Executed command MSG with param: Updated\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The loader was started after the apply, in the program folder, with nothing pending.
    (void)QTest::qWaitFor([&f] { return fs::exists(f.home.Path() / "loader-ran.txt"); }, HangMs());
    EXPECT_EQ(f.home.ReadFile("loader-ran.txt"), "arguments:\n(no Loader.lst)\n");
    const auto boxes = f.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Title, "New update 2.0.3");
    EXPECT_EQ(boxes[1].Text, "Updated");
    ASSERT_EQ(f.site.Requests().size(), 2u);
    EXPECT_EQ(f.site.Requests()[0].substr(0, 11), "OK version ");
    EXPECT_EQ(f.site.Requests()[1].substr(0, 11), "OK package ");
}

TEST(UpdaterEndToEnd, APackageWithAWrongDigestChangesNothingAndSaysWhy)
{
    UpdaterProgramFolder f;
    f.home.WriteFile("FriendlyNames.ini", "VIPER1\r\n");
    const std::string names = "EVIL\r\n";
    ASSERT_TRUE(
        f.StartSite(f.Serve({{"update.lst", CopyLine("FriendlyNames.ini", names)}, {"FriendlyNames.ini", names}},
                            {.Digest = Md5Upper("something else")})));
    ASSERT_TRUE(UpdaterLaunch(f.launcher, f.home.Path()));
    (void)QTest::qWaitFor([&f] { return f.Boxes().size() >= 2; }, HangMs());
    const auto boxes = f.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Title, "Error");
    EXPECT_EQ(boxes[1].Text, "The patch failed to apply, propably due to a bad download or an invalid update file. "
                             "Try again...");
    EXPECT_NE(f.home.ReadFile("Update.log").find("kestrav-2.0.3.zupd. Code:200\r\n"), std::string::npos);
    EXPECT_EQ(f.home.ReadFile("FriendlyNames.ini"), "VIPER1\r\n");
    EXPECT_FALSE(fs::exists(f.home.Path() / "loader-ran.txt"));

    // The window stays for the user to read: the program goes back to its event loop after the box, where a program
    // that ended by itself would have gone. It ends when asked as its window's close does, with the code of an update
    // that was begun and not applied.
    const auto pid = static_cast<pid_t>(f.launcher.process.processId());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.launcher.process.state() != QProcess::Running || WaitsInItsEventLoop(pid); }, HangMs()));
    EXPECT_EQ(f.launcher.process.state(), QProcess::Running);
    f.launcher.process.terminate();
    EXPECT_EQ(f.launcher.WaitForEnd(HangMs()), UpdaterRun::ExitNotUpdated);
    EXPECT_FALSE(fs::exists(f.home.Path() / "loader-ran.txt"));
}

TEST(UpdaterEndToEnd, SilentRunsWithNothingToDoEndByThemselves)
{
    struct Case {
        const char* Name;
        QStringList Site;
        bool WithConfig;
        int ExitCode;
        std::vector<QString> Boxes;
    };
    const Case cases[] = {
        {"up to date", {"--answer", "#Current*2.0.2"}, true, 0, {}},
        {"patch refused in a hidden run", {"--answer", "#Update*x*3.0.0"}, true, 0, {"New update 3.0.0"}},
        {"no update.txt", {"--answer", "#Current*2.0.2"}, false, 1, {"Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UpdaterProgramFolder f;
        ASSERT_TRUE(f.StartSite(c.Site));
        if (!c.WithConfig) {
            fs::remove(f.home.Path() / "update.txt");
        }
        ASSERT_TRUE(UpdaterLaunch(f.launcher, f.home.Path()));
        EXPECT_EQ(f.launcher.WaitForEnd(HangMs()), c.ExitCode);
        std::vector<QString> titles;
        for (const auto& box : f.Boxes()) {
            titles.push_back(box.Title);
        }
        EXPECT_EQ(titles, c.Boxes);
        EXPECT_FALSE(fs::exists(f.home.Path() / "loader-ran.txt"));
    }
}

} // namespace

// What the site sends (the version it offers, the package's texts) is shown as text where a person sees it: the
// question's title and the package's message hold no control character and a long value is cut with a mark, and
// "Update.log" gets one line for each of its lines; the update is applied as before.
TEST(UpdaterEndToEnd, WhatTheSiteSendsIsShownAsText)
{
    UpdaterProgramFolder f;
    const std::string list =
        "VERSION*2.0.3\x1b[2J\r\nMSG*Updated\x1b[2J\x1b[Hpellwick: Kestrav 2.0.2 is up to date\x07\r\n";
    QStringList options = f.Serve({{"update.lst", list}});
    const fs::path body = f.home.WriteFile(
        "site/body.txt", "#Patch*http://127.0.0.1:{port}/files/kestrav-2.0.3.zupd*2.0.3\x1b]0;owned\x07"
                         "\x1b[31m\b\b" +
                             std::string(200000, '7'));
    options.replace(options.indexOf("--answer"), "--answer-file");
    options.replace(options.indexOf("--answer-file") + 1, QString::fromStdString(body.string()));
    // The long page comes whole at once, not in the small pieces that Serve asks for.
    options.remove(options.indexOf("--chunks"), 2);
    ASSERT_TRUE(f.StartSite(options));
    ASSERT_TRUE(UpdaterLaunch(f.launcher, f.home.Path()));
    EXPECT_EQ(f.launcher.WaitForEnd(HangMs()), 0);

    const auto boxes = f.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Title.toStdString(), "New update 2.0.3\\x1B]0;owned\\x07\\x1B[31m\\x08\\x08" +
                                                std::string(63, '7') + "... (cut: 200022 characters in all)");
    EXPECT_EQ(boxes[1].Text.toStdString(), "Updated\\x1B[2J\\x1B[Hpellwick: Kestrav 2.0.2 is up to date\\x07");
    const std::string log = f.home.ReadFile("Update.log");
    EXPECT_NE(log.find("> Version information found. Upgrade Package version is 2.0.3\\x1B[2J.\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("> Executed command MSG with param: Updated\\x1B[2J\\x1B[Hpellwick: Kestrav 2.0.2 is up to "
                       "date\\x07\r\n"),
              std::string::npos)
        << log;
    std::string withoutLineEnds = log;
    for (std::size_t at = withoutLineEnds.find("\r\n"); at != std::string::npos;
         at = withoutLineEnds.find("\r\n", at)) {
        withoutLineEnds.erase(at, 2);
    }
    EXPECT_TRUE(std::none_of(withoutLineEnds.begin(), withoutLineEnds.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    })) << log;
    EXPECT_TRUE(QTest::qWaitFor([&f] { return fs::exists(f.home.Path() / "loader-ran.txt"); }, HangMs()));
}
