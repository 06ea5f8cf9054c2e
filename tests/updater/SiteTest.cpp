// The version check, the closing of the family's programs and the download against the fake update site,
// started as a process on a free port of 127.0.0.1.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/SingleInstance.h"
#include "appkit/UrlOpener.h"
#include "common/RegistryMemoryStore.h"
#include "common/TextUtil.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/support/HiddenLocks.h"
#include "tests/support/StandardErrorToFile.h"
#include "tests/support/TimerMark.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/core/Download.h"
#include "updater/core/UpdaterRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string VersionPath = "/u/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2";
// A version label that would act on a terminal (a title, colours, backspaces) and go on and on, and how every line
// and box of the updater shows it: as text, cut after 100 characters with a mark.
const std::string HostileLabel = "2.0.3\x1b]0;owned\x07\x1b[31m\b\b" + std::string(300, '7');
const std::string HostileLabelShown =
    "2.0.3\\x1B]0;owned\\x07\\x1B[31m\\x08\\x08" + std::string(63, '7') + "... (cut: 322 characters in all)";

const std::string VersionRequestLog =
    "OK version GET /u/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2 HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\n\\r\\n";

// One updater run against its own site, in its own program folder.
struct UpdaterOnSite {
    TempHome home;
    UpdateSite site{home};
    ScriptedPrompter prompts;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    MemoryRegistryStore registry;
    FakeWindowDirectory windows;
    RecordingView view;
    std::vector<int> quits;
    // The reply timeout: far above the milliseconds a reply of the local site takes, also on a busy machine,
    // and well below HangMs(), since a site that keeps its connection open after the answer ends the check
    // only at this timeout. The tests of a silent site set a short one of their own.
    UpdaterTimings timings{10000, {20, 3}};
    // Nobody can see the run (its boxes would go to the error output).
    bool unseen = false;
    std::unique_ptr<UpdaterRun> run;

    // Starts the site with the options and the run with update.txt pointing at it.
    void Begin(const QStringList& siteOptions, bool silent, const std::string& url = {})
    {
        ASSERT_TRUE(site.Start(QStringList{"--app", "Kestrav", "--version-path", QString::fromStdString(VersionPath)} +
                               siteOptions));
        home.WriteFile("update.txt",
                       "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + (url.empty() ? site.Address() + "/u" : url) +
                           "\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\nMAIL=maker@tarnbel.org\r\n");
        run = std::make_unique<UpdaterRun>(UpdaterEnvironment{home.Path(), prompts, launcher, urls, clock, registry,
                                                              [this](int code) { quits.push_back(code); }, &windows,
                                                              timings, unseen});
        run->SetView(&view);
        run->Start(silent ? std::vector<std::string>{"-s"} : std::vector<std::string>{});
    }

    // Waits until the run has shown count messages (or ended), then until a timer of the test fires, so that
    // anything that should not come (a queued call, a timer due by then) has had the chance to.
    void Settle(std::size_t count, int moreMs = 150)
    {
        (void)QTest::qWaitFor([&] { return view.messages.size() >= count || run->Finished(); }, HangMs());
        EXPECT_TRUE(RunUntilTimerFires(moreMs));
    }

    bool WaitForEnd(int ms = HangMs())
    {
        return QTest::qWaitFor([&] { return run->Finished(); }, ms);
    }

    std::string Serve(const std::vector<PackageFile>& files)
    {
        const std::string package = UpdatePackage(files);
        home.WriteFile("served/p.zupd", package);
        return package;
    }
    QStringList PackageOptions(const char* path = "/files/p.zupd")
    {
        return {"--package", QString::fromStdString((home.Path() / "served/p.zupd").string()), "--package-path", path};
    }
    // A silent run against a site that offers a patch replacing "kestrav" and holds its version page until
    // ReleaseCheck; returns once the site has the question.
    void BeginWithTheCheckHeld()
    {
        Serve({{"update.lst", CopyLine("kestrav", "new")}, {"kestrav", "new"}});
        Begin(QStringList{"--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3", "--hold-version",
                          "--release-file", QString::fromStdString((home.Path() / "release").string())} +
                  PackageOptions(),
              true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return site.Requests().size() == 1 || run->Finished(); }, HangMs()));
    }
    void ReleaseCheck() { home.WriteFile("release", ""); }
};

TEST(SiteRun, EveryAnswerOfTheVersionPage)
{
    struct Case {
        const char* Name;
        QStringList Site;
        std::vector<MsgResult> Answers;
        std::string Message;
        UpdateMode Mode;
        bool SilentEnds;
        QString Question;
    };
    const Case cases[] = {
        {"current",
         {"--answer", "#Current*ok"},
         {},
         "The program version is up to date",
         UpdateMode::Undecided,
         true,
         ""},
        {"major update, yes",
         {"--answer", "#Update*x*3.0.0"},
         {MsgResult::Yes},
         "An update was found...",
         UpdateMode::MajorUpdate,
         true,
         "New update 3.0.0"},
        {"major update, no",
         {"--answer", "#Update*x*3.0.0"},
         {MsgResult::No},
         "An update was found...",
         UpdateMode::Undecided,
         true,
         "New update 3.0.0"},
        {"older version on the site",
         {"--answer", "#OldinDB*x*1.9.0"},
         {MsgResult::No},
         "Old version in DB?",
         UpdateMode::Unusable,
         true,
         "Confirm"},
        {"patch refused",
         {"--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3"},
         {MsgResult::No},
         "An update was found...",
         UpdateMode::Undecided,
         true,
         "New update 2.0.3"},
        {"a label that would act on a terminal, refused",
         {"--answer", QString::fromStdString("#Patch*http://127.0.0.1:{port}/files/p.zupd*" + HostileLabel)},
         {MsgResult::No},
         "An update was found...",
         UpdateMode::Undecided,
         true,
         QString::fromStdString("New update " + HostileLabelShown)},
        {"answer without its field",
         {"--answer", "#Current"},
         {},
         "The page was found but there were errors",
         UpdateMode::Unusable,
         false,
         ""},
        {"unknown key",
         {"--answer", "#Later*x*y"},
         {},
         "The page was found but there were errors",
         UpdateMode::Unusable,
         false,
         ""},
        {"wrong title",
         {"--title", "Dunmarle version check", "--answer", "#Current*x"},
         {},
         "Incorrect update page...",
         UpdateMode::Undecided,
         true,
         ""},
    };
    for (const bool silent : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (silent ? ", silent" : ""));
            UpdaterOnSite r;
            for (MsgResult answer : c.Answers) {
                r.prompts.QueueMessage(answer);
            }
            r.Begin(c.Site, silent);
            r.Settle(2);
            ASSERT_EQ(r.view.messages.size(), 2u);
            EXPECT_EQ(r.view.messages[0], "Checking for a new version...");
            EXPECT_EQ(r.view.messages[1], c.Message);
            EXPECT_EQ(r.run->Mode(), c.Mode);
            EXPECT_EQ(r.site.Requests().at(0), VersionRequestLog);
            EXPECT_EQ(r.prompts.Calls().empty() ? QString() : r.prompts.Calls()[0].Title, c.Question);
            EXPECT_TRUE(r.launcher.Calls().empty());
            if (silent) {
                EXPECT_EQ(r.run->Finished(), c.SilentEnds);
                EXPECT_EQ(r.view.shown, !c.SilentEnds);
            } else {
                EXPECT_FALSE(r.run->Finished());
                (void)QTest::qWaitFor([&] { return r.view.checkEnabled; }, HangMs());
                EXPECT_TRUE(r.view.checkEnabled);
            }
        }
    }
}

TEST(SiteRun, TheReportOfAnOlderVersionGoesByMail)
{
    UpdaterOnSite r;
    r.prompts.QueueMessage(MsgResult::Yes);
    r.Begin({"--answer", "#OldinDB*x*1.9&bcc=else@x.org"}, false);
    r.Settle(2);
    ASSERT_EQ(r.urls.Opened().size(), 1u);
    const QString mail = r.urls.Opened()[0].toString(QUrl::FullyEncoded);
    EXPECT_TRUE(mail.startsWith("mailto:maker@tarnbel.org?subject=Kestrav%20OldinDB%20Error&body="))
        << mail.toStdString();
    EXPECT_TRUE(mail.contains("1.9%26bcc%3Delse%40x.org")) << mail.toStdString();
}

TEST(SiteRun, ConnectionFailures)
{
    struct Case {
        const char* Name;
        std::string Url;
        std::string Message;
        bool CheckEnabled;
    };
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/u";
    closed.close();
    const Case cases[] = {
        {"refused", refused, "Connection Error (#10061)", true},
        {"another protocol", "ftp://127.0.0.1/u", "Internal error...", false},
        {"no host", "/u", "Internal error...", false},
    };
    for (const bool silent : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (silent ? ", silent" : ""));
            UpdaterOnSite r;
            r.Begin({}, silent, c.Url);
            r.Settle(2);
            EXPECT_EQ(r.view.messages, (std::vector<std::string>{"Checking for a new version...", c.Message}));
            EXPECT_EQ(r.view.checkEnabled, c.CheckEnabled);
            EXPECT_TRUE(r.view.shown); // a silent run shows the window to tell it
            EXPECT_FALSE(r.run->Finished());
        }
    }
}

TEST(SiteRun, NoAnswerInTimeAndAnEarlyClose)
{
    {
        UpdaterOnSite r;
        r.timings.ReplyTimeoutMs = 300;
        r.Begin({"--silent"}, false);
        r.Settle(2);
        EXPECT_EQ(r.view.messages,
                  (std::vector<std::string>{"Checking for a new version...", "Timeout getting version info..."}));
        EXPECT_TRUE(r.view.checkEnabled);
    }

    // The same in a silent run ends it; so does a site that closes before the body is complete.
    for (const QStringList& options :
         {QStringList{"--silent"},
          QStringList{"--page", "HTTP/1.0 200 OK\r\n\r\n<title>Kestrav version check</title><body>#Current*x"}}) {
        UpdaterOnSite r;
        r.timings.ReplyTimeoutMs = 300;
        r.Begin(options, true);
        (void)QTest::qWaitFor([&] { return r.run->Finished(); }, HangMs());
        EXPECT_TRUE(r.run->Finished());
        EXPECT_FALSE(r.view.shown);
    }
}

// Where nobody can see the updater, every answer of the site ends the run with one line on the error output that
// says what it found, and nothing a person must agree to is done: no box asked, no program asked to close, no
// download, no mail, nothing started. An update offered is named with how to apply it. A site that never answers
// ends the check at its timeout, and anything else at the run's bound.
TEST(SiteRun, AnUnseenRunAsksNothingChangesNothingAndEndsSayingWhatItFound)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/u";
    closed.close();
    const std::string offered = ", but nobody can agree to it here, so it was not applied; to apply it, start pellwick "
                                "on a display.\n";
    const std::string cutPage = "HTTP/1.0 200 OK\r\n\r\n<title>Kestrav version check</title><body>#Current*x";
    const std::string notFound = "pellwick: the update site answered \"404 Not Found\" to the request for its version "
                                 "page ({site}/u/Kestrav/Version/Version.php); nothing was changed.\n";
    struct Case {
        const char* Name;
        QStringList Site;
        std::string Url;
        int ReplyTimeoutMs;
        int BoundMs;
        int Code;
        std::string Line;
    };
    const Case cases[] = {
        {"up to date",
         {"--answer", "#Current*ok"},
         {},
         HangMs(),
         HangMs(),
         0,
         "pellwick: Kestrav 2.0.2 is up to date; nothing to do.\n"},
        {"a major update",
         {"--answer", "#Update*x*3.0.0"},
         {},
         HangMs(),
         HangMs(),
         0,
         "pellwick: the update site offers Kestrav 3.0.0 (Kestrav 2.0.2 is installed)" + offered},
        {"a patch",
         {"--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3"},
         {},
         HangMs(),
         HangMs(),
         0,
         "pellwick: the update site offers Kestrav 2.0.3 (Kestrav 2.0.2 is installed)" + offered},
        {"a label that would act on a terminal",
         {"--answer", QString::fromStdString("#Patch*http://127.0.0.1:{port}/files/p.zupd*" + HostileLabel)},
         {},
         HangMs(),
         HangMs(),
         0,
         "pellwick: the update site offers Kestrav " + HostileLabelShown + " (Kestrav 2.0.2 is installed)" + offered},
        {"an older version in the site, with a label that would act on a terminal",
         {"--answer", QString::fromStdString("#OldinDB*x*" + HostileLabel)},
         {},
         HangMs(),
         HangMs(),
         0,
         "pellwick: the update site holds Kestrav " + HostileLabelShown +
             ", older than the Kestrav 2.0.2 installed; nothing was changed, and nobody was told (pellwick on a "
             "display offers to tell the programmer).\n"},
        {"a whole 404 page",
         {"--page", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html><head><title>404 Not "
                    "Found</title></head><body><h1>Not Found</h1></body></html>\r\n"},
         {},
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         notFound},
        {"a 404 without a page",
         {"--page", "HTTP/1.0 404 Not Found\r\n\r\n"},
         {},
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         notFound},
        {"a site that sends its answer too slowly to be whole within the bound",
         {"--chunks", "1", "--pace", "100"},
         {},
         300,
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the answer of the update site was not whole within 0.3 seconds (N bytes came); nothing was "
         "changed.\n"},
        {"an older version in the site",
         {"--answer", "#OldinDB*x*1.9"},
         {},
         HangMs(),
         HangMs(),
         0,
         "pellwick: the update site holds Kestrav 1.9, older than the Kestrav 2.0.2 installed; nothing was changed, "
         "and nobody was told (pellwick on a display offers to tell the programmer).\n"},
        {"an answer it does not know",
         {"--answer", "#Later*x"},
         {},
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the version page of the update site holds no answer that the updater knows; nothing was "
         "changed.\n"},
        {"another product's page",
         {"--answer", "#Current*ok", "--title", "Other version check"},
         {},
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the page of the update site is not the version check of Kestrav; nothing was changed.\n"},
        {"no site",
         {},
         refused,
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the update site cannot be reached (Connection refused); nothing was changed.\n"},
        {"an address of another protocol",
         {},
         "ftp://127.0.0.1/u",
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the address of the update site in update.txt (URL=ftp://127.0.0.1/u/) cannot be used, so no "
         "update was looked for; nothing was changed.\n"},
        {"a site that never answers",
         {"--silent"},
         {},
         300,
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the update site took the connection but did not answer within 0.3 seconds; nothing was "
         "changed.\n"},
        {"a site that closes before its answer is whole",
         {"--page", QString::fromStdString(cutPage)},
         {},
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the update site closed the connection after " + std::to_string(cutPage.size()) +
             " bytes, before its answer was whole; nothing was changed.\n"},
        {"a site that closes without an answer",
         {"--page", ""},
         {},
         HangMs(),
         HangMs(),
         UpdaterRun::ExitCheckFailed,
         "pellwick: the update site closed the connection without an answer; nothing was changed.\n"},
        {"the run's bound",
         {"--silent"},
         {},
         HangMs(),
         300,
         UpdaterRun::ExitCheckFailed,
         "pellwick: nobody can see this updater, and it has not ended within 0.3 seconds, so it ends; nothing was "
         "changed.\n"},
    };
    for (const bool silent : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (silent ? ", silent" : ""));
            UpdaterOnSite r;
            r.unseen = true;
            r.timings.ReplyTimeoutMs = c.ReplyTimeoutMs;
            r.timings.UnseenBoundMs = c.BoundMs;
            r.windows.AddWindow("Dunmarle v0.1.0", "VldSrvForm1", 4242);
            r.Serve({{"update.lst", "VERSION*2.0.3\r\n"}});
            const fs::path errors = r.home.Path() / "stderr.txt";
            {
                const StandardErrorToFile redirected(errors);
                r.Begin(c.Site + r.PackageOptions(), silent, c.Url);
                (void)r.WaitForEnd();
            }
            ASSERT_TRUE(r.run->Finished());
            EXPECT_EQ(r.quits, std::vector<int>{c.Code});
            // The line, with the site's address for "{site}"; how many bytes of a slow answer came depends on the
            // machine's pace, so the count is N.
            std::string line = c.Line;
            if (const std::size_t at = line.find("{site}"); at != std::string::npos) {
                line.replace(at, 6, r.site.Address());
            }
            const std::string said = r.home.ReadFile("stderr.txt");
            EXPECT_EQ(std::regex_replace(said, std::regex("\\([0-9]+ bytes? came\\)"), "(N bytes came)"), line);
            // One line, and nothing in it that acts on a terminal.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_TRUE(std::all_of(said.begin(), said.end(), [](char ch) {
                return ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f);
            })) << said;
            EXPECT_TRUE(r.prompts.Calls().empty());
            EXPECT_TRUE(r.windows.SentMessages().empty());
            EXPECT_TRUE(r.urls.Opened().empty());
            EXPECT_TRUE(r.launcher.Calls().empty());
            EXPECT_FALSE(r.run->Downloading());
            EXPECT_FALSE(fs::exists(r.home.Path() / "UpdateTemp"));
            EXPECT_FALSE(fs::exists(r.home.Path() / "Update.log"));
            for (const std::string& request : r.site.Requests()) {
                EXPECT_EQ(request.rfind("OK version ", 0), 0u) << request;
            }
        }
    }
}

TEST(SiteRun, AReplyInOddPiecesIsReadAsAWhole)
{
    UpdaterOnSite r;
    // The body holds a line break after the package address; the reply is cut between its CR and LF.
    const std::string data = Noise(3000);
    r.Serve({{"update.lst", CopyLine("kestrav", data)}, {"kestrav", data}});
    const std::string page = "HTTP/1.0 200 OK\r\n\r\n<title>Kestrav version check</title><body>#Patch*"
                             "http://127.0.0.1:{port}/files/p.zupd\r\n*2.0.3</body>";
    // "{port}" becomes the five digits of an ephemeral port: one byte less before the cut.
    const qsizetype crAt = static_cast<qsizetype>(page.find("\r\n*2.0.3")) - 1;
    r.Begin(
        QStringList{"--page", QString::fromStdString(page), "--chunks", QString("3,1,7,%1,1,5000").arg(crAt + 1 - 11)} +
            r.PackageOptions("/files/p.zupd "),
        true);
    (void)QTest::qWaitFor([&] { return r.run->Finished(); }, HangMs());
    EXPECT_EQ(r.run->DownloadUrl(), "http://127.0.0.1:" + std::to_string(r.site.Port()) + "/files/p.zupd ");
    ASSERT_GE(r.site.Requests().size(), 2u);
    EXPECT_EQ(r.site.Requests()[1],
              "OK package GET /files/p.zupd  HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\nUser-Agent: blah blah...\\r\\n\\r\\n");
    EXPECT_EQ(r.home.ReadFile("kestrav"), data);
    EXPECT_EQ(std::count(r.view.messages.begin(), r.view.messages.end(), "An update was found..."), 1);
}

TEST(SiteRun, APatchClosesTheProgramsDownloadsInPiecesAndApplies)
{
    UpdaterOnSite r;
    r.windows.AddWindow("Kestrav v2.0.2", "KestravMain", 4242);
    r.windows.AddWindow("Notes - Kestrav v2.0.2", "Editor", 4243);
    r.home.WriteFile("kestrav", "old");
    const std::string data = Noise(40000);
    const std::string package = r.Serve({{"update.lst", CopyLine("kestrav", data)}, {"kestrav", data}});
    r.Begin(
        QStringList{"--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3", "--chunks", "1,7,13,4096,333"} +
            r.PackageOptions(),
        true);
    (void)QTest::qWaitFor([&] { return r.run->Finished(); }, HangMs());
    ASSERT_TRUE(r.run->Finished());

    // The family's program was asked on every pass and given up after the last; the other window was left.
    ASSERT_EQ(r.windows.SentMessages().size(), 3u);
    for (const auto& sent : r.windows.SentMessages()) {
        EXPECT_EQ(r.windows.Text(sent.Target), "Kestrav v2.0.2");
        EXPECT_EQ(sent.Message.Kind, WindowMessageKind::Close);
    }
    EXPECT_EQ(r.view.messages,
              (std::vector<std::string>{"Checking for a new version...", "An update was found...",
                                        "Waiting for \"Kestrav v2.0.2\" to close...",
                                        "\"Kestrav v2.0.2\" did not close; the files it holds are left to the loader",
                                        "Downloading Update...", "Applying Update..."}));
    EXPECT_EQ(r.view.showCalls, 1);

    // One progress step per block, each adding up to the whole; the last at 100 percent.
    ASSERT_GE(r.view.progress.size(), 5u);
    for (std::size_t i = 1; i < r.view.progress.size(); ++i) {
        EXPECT_LE(r.view.progress[i - 1].first, r.view.progress[i].first);
    }
    EXPECT_EQ(r.view.progress.back().first, 100);
    const std::string total = FormatSize(static_cast<double>(package.size()));
    EXPECT_EQ(r.view.progress.back().second, total + " from " + total + " downloaded");

    EXPECT_EQ(r.home.ReadFile("kestrav"), data);
    ASSERT_EQ(r.launcher.Calls().size(), 1u);
    EXPECT_EQ(r.launcher.Calls()[0].Program, QString::fromStdString((r.home.Path() / "Loader").string()));
    EXPECT_FALSE(fs::exists(r.home.Path() / "UpdateTemp"));
    EXPECT_EQ(r.quits, std::vector<int>{0});
}

TEST(SiteRun, LengthWithoutBlankAndMoreBytesThanAnnounced)
{
    UpdaterOnSite r;
    const std::string data = Noise(5000);
    const std::string package = r.Serve({{"update.lst", CopyLine("kestrav", data)}, {"kestrav", data}});
    r.Begin(QStringList{"--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3", "--length-style", "tight",
                        "--extra", "777", "--hold-at", "100000", "--release-file",
                        QString::fromStdString((r.home.Path() / "never").string())} +
                r.PackageOptions(),
            false);
    (void)QTest::qWaitFor([&] { return r.run->Finished(); }, HangMs());
    ASSERT_TRUE(r.run->Finished()) << (r.view.messages.empty() ? "" : r.view.messages.back());
    EXPECT_EQ(r.home.ReadFile("kestrav"), data);
    EXPECT_EQ(r.view.progress.back().second, FormatSize(static_cast<double>(package.size())) + " from " +
                                                 FormatSize(static_cast<double>(package.size())) + " downloaded");
}

// A download that fails is the end of the update: the list and a box say why and that nothing was changed, and the
// run ends, with its work folder (this run's: it holds the folder's lock) and the code of an update not applied.
TEST(SiteRun, DownloadFailuresAreToldAndEndTheRunChangingNothing)
{
    const std::string data = Noise(5000);
    struct Case {
        const char* Name;
        QStringList Site;
        const char* Answer;
        std::string Message;
        // The work folder is removed before the file is made in it (the site holds its reply until then).
        bool WorkFolderGoes = false;
        // A download that gets no byte for this long fails.
        int StallMs = Download::DefaultStallBoundMs;
    };
    const Case cases[] = {
        {"not found",
         {"--status", "HTTP/1.0 404 Not Found"},
         "#Patch*http://127.0.0.1:{port}/files/p.zupd*2",
         "An error occurred:\r\n-2147221504: Error starting download."},
        {"a redirect",
         {"--status", "HTTP/1.1 302 Found"},
         "#Patch*http://127.0.0.1:{port}/files/p.zupd*2",
         "An error occurred:\r\n-2147221504: Error starting download."},
        {"cut short",
         {"--close-at", "3000"},
         "#Patch*http://127.0.0.1:{port}/files/p.zupd*2",
         "An error occurred:\r\n10054: The update site closed the connection after "},
        {"a site that stops sending",
         {"--hold-at", "3000", "--release-file", "/nonexistent/release"},
         "#Patch*http://127.0.0.1:{port}/files/p.zupd*2",
         "An error occurred:\r\n10060: The update site sent nothing for 0.5 seconds, after ",
         false,
         500},
        {"more than a package may hold",
         {"--length", "2000000000"},
         "#Patch*http://127.0.0.1:{port}/files/p.zupd*2",
         "An error occurred:\r\n7: Out of memory: the file announces 2000000000 bytes"},
        {"no file name",
         {},
         "#Patch*http://127.0.0.1:{port}/files/*2",
         "An error occurred:\r\n52: Bad file name or number: the address names no plain file to download (\"\")"},
        {"parent folder", {}, "#Patch*http://127.0.0.1:{port}/files/..*2", "An error occurred:\r\n52: Bad file name"},
        {"a file name that clears the screen",
         {},
         "#Patch*http://127.0.0.1:{port}/files/p\x1B[2J.zupd*2",
         "An error occurred:\r\n52: Bad file name or number: the address names no plain file to download "
         "(\"p\x1B[2J.zupd\")"},
        {"the work folder gone",
         {},
         "#Patch*http://127.0.0.1:{port}/files/p.zupd*2",
         "An error occurred:\r\n75: Path/File access error: \"{work}/p.zupd\" cannot be made: ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UpdaterOnSite r;
        r.timings.DownloadStallMs = c.StallMs;
        r.home.WriteFile("kestrav", "old");
        r.Serve({{"update.lst", CopyLine("kestrav", data)}, {"kestrav", data}});
        const fs::path work = r.home.Path() / "UpdateTemp";
        const fs::path release = r.home.Path() / "release";
        const QStringList hold = {"--hold-at", "0", "--release-file", QString::fromStdString(release.string())};
        r.Begin(QStringList{"--answer", c.Answer} + c.Site + (c.WorkFolderGoes ? hold : QStringList{}) +
                    r.PackageOptions(),
                true);
        if (c.WorkFolderGoes) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(work) && r.site.Requests().size() == 2; }, HangMs()));
            fs::remove_all(work);
            r.home.WriteFile("release", "");
        }
        ASSERT_TRUE(r.WaitForEnd());
        std::string message = c.Message;
        if (const std::size_t at = message.find("{work}"); at != std::string::npos) {
            message.replace(at, 6, work.string());
        }
        ASSERT_EQ(r.view.messages.size(), 5u);
        EXPECT_EQ(r.view.messages[2], "Downloading Update...");
        EXPECT_EQ(r.view.messages[3].substr(0, message.size()), message);
        EXPECT_EQ(r.view.messages[4], NothingChangedLine);
        EXPECT_FALSE(r.view.progressVisible); // the download has ended
        // Where the person looks, then the end.
        ASSERT_FALSE(r.prompts.Calls().empty());
        const PromptRecord& box = r.prompts.Calls().back();
        EXPECT_EQ(box.Title, "Error");
        // The box says what the list says, in a sentence, without the error's number.
        const std::string& line = r.view.messages[3];
        const std::size_t colon = line.find(':', 20);
        std::string why = line.substr(colon + 2);
        if (why.ends_with('.')) {
            why.pop_back();
        }
        // What the site sent is shown as text there.
        EXPECT_EQ(box.Text.toStdString(),
                  "The update could not be downloaded: " + PrintableText(why) + ". " + NothingChangedLine);
        EXPECT_TRUE(r.view.closed);
        EXPECT_EQ(r.quits, std::vector<int>{UpdaterRun::ExitNotUpdated});
        EXPECT_EQ(r.home.ReadFile("kestrav"), "old");
        EXPECT_FALSE(fs::exists(r.home.Path() / "Update.log"));
        EXPECT_FALSE(fs::exists(work));
        EXPECT_TRUE(r.launcher.Calls().empty());
    }
}

// What an earlier run left in the folder: a package in the work folder and the temporary file of a copy that a kill
// cut off; and the installed file that the package offered would replace.
void LeaveEarlierRun(const TempHome& home)
{
    home.WriteFile("UpdateTemp/earlier.zupd", "an earlier package");
    home.WriteFile("kestrav.tmp12-3-0", "half a copy");
    home.WriteFile("kestrav", "old");
}
void ExpectEarlierRunKept(const TempHome& home)
{
    EXPECT_EQ(home.ReadFile("UpdateTemp/earlier.zupd"), "an earlier package");
    EXPECT_EQ(home.ReadFile("kestrav.tmp12-3-0"), "half a copy");
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
}

// Another updater holds the folder (the lock "Pellwick.lock" that a run takes as it begins to work on the update
// files): a run that starts then, seen or unseen, and a person's Yes that finds it taken meanwhile change nothing (no
// file removed or fetched, no program asked to close), say so with the holder's process, and end with their code.
// Where the system does not show who holds the lock (neither its list of locks nor the holder's open files can be
// read), the Yes says only that a running program holds it, and how to go on.
TEST(SiteRun, AnUpdaterThatFindsAnotherAtWorkInItsFolderChangesNothingAndSaysSo)
{
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    enum class When { SeenStart, UnseenStart, Yes, YesHolderNotShown };
    std::string skipped;
    for (const When when : {When::SeenStart, When::UnseenStart, When::Yes, When::YesHolderNotShown}) {
        SCOPED_TRACE(static_cast<int>(when));
        std::optional<HiddenLocks> hidden;
        if (when == When::YesHolderNotShown) {
            hidden.emplace(static_cast<pid_t>(QCoreApplication::applicationPid()));
            if (!hidden->Problem().empty()) {
                skipped = "the holder cannot be hidden: " + hidden->Problem();
                continue;
            }
        }
        UpdaterOnSite r;
        r.unseen = when == When::UnseenStart;
        LeaveEarlierRun(r.home);
        r.windows.AddWindow("Dunmarle v0.1.0", "VldSrvForm1", 4242);
        const std::string lock = (r.home.Path() / "Pellwick.lock").string();
        SingleInstance other(r.home.Path(), QStringLiteral("Pellwick"));
        const bool atYes = when == When::Yes || when == When::YesHolderNotShown;
        if (!atYes) {
            ASSERT_EQ(other.TryAcquire(), LockState::Held);
        }
        const fs::path errors = r.home.Path() / "stderr.txt";
        {
            const StandardErrorToFile redirected(errors);
            r.BeginWithTheCheckHeld();
            if (atYes) {
                // The check is under way: the lock is taken before the answer comes.
                ASSERT_EQ(other.TryAcquire(), LockState::Held);
                r.ReleaseCheck();
            }
            ASSERT_TRUE(r.WaitForEnd());
        }
        EXPECT_EQ(r.quits, std::vector<int>{UpdaterRun::ExitFolderBusy});
        const std::string process = "pellwick (process " + pid + ")";
        const std::string inLock = " (it holds the lock file \"" + lock + "\")";
        if (when == When::UnseenStart) {
            EXPECT_EQ(r.home.ReadFile("stderr.txt"), "pellwick: another " + process + " is updating this folder now" +
                                                         inLock + ", so this one changes nothing here and ends.\n");
            EXPECT_TRUE(r.prompts.Calls().empty());
        } else {
            ASSERT_FALSE(r.prompts.Calls().empty());
            const PromptRecord& box = r.prompts.Calls().back();
            EXPECT_EQ(box.Title, "Pellwick");
            EXPECT_EQ(box.Icon, MsgIcon::Exclamation);
            EXPECT_EQ(box.Text.toStdString(),
                      when == When::SeenStart
                          ? "Another " + process + " is updating this folder now" + inLock +
                                ". This updater changes nothing here and ends; start it again once that update has "
                                "ended."
                      : when == When::Yes
                          ? "The update was not started: another " + process +
                                " began to update this folder meanwhile" + inLock +
                                ". Nothing was changed and no program was closed; this updater ends."
                          : "The update was not started: the lock file \"" + lock +
                                "\" is held by a running program. Nothing was changed and no program was closed; "
                                "this updater ends. When no pellwick updates this folder any more, the lock file can "
                                "be removed; then start the update again.");
            EXPECT_EQ(r.prompts.Calls().size(), atYes ? 2u : 1u); // the question, then the box
            EXPECT_EQ(r.home.ReadFile("stderr.txt"), "");
        }
        // Only the question of the site was asked, at the Yes; nothing was fetched, closed or removed.
        EXPECT_EQ(r.site.Requests().size(), atYes ? 1u : 0u);
        EXPECT_TRUE(r.windows.SentMessages().empty());
        EXPECT_TRUE(r.launcher.Calls().empty());
        EXPECT_FALSE(fs::exists(r.home.Path() / "Update.log"));
        ExpectEarlierRunKept(r.home);
        EXPECT_TRUE(other.Held());
        EXPECT_TRUE(fs::exists(lock));
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// A run that only asks the site (unseen, or a person who answers No) holds nothing: another update may begin
// meanwhile, and what an earlier run left stays. A person's Yes takes the folder, clears what was left and says so,
// and the folder is free again once the run has ended.
TEST(SiteRun, OnlyAnUpdateThatBeginsHoldsTheFolderAndClearsWhatWasLeft)
{
    enum class Who { Unseen, PersonNo, PersonYes };
    for (const Who who : {Who::Unseen, Who::PersonNo, Who::PersonYes}) {
        SCOPED_TRACE(static_cast<int>(who));
        UpdaterOnSite r;
        r.unseen = who == Who::Unseen;
        r.prompts.QueueMessage(who == Who::PersonNo ? MsgResult::No : MsgResult::Yes);
        LeaveEarlierRun(r.home);
        const fs::path errors = r.home.Path() / "stderr.txt";
        {
            const StandardErrorToFile redirected(errors);
            r.BeginWithTheCheckHeld();
            // While it asks the site, the folder is free for another update.
            {
                SingleInstance another(r.home.Path(), QStringLiteral("Pellwick"));
                EXPECT_EQ(another.TryAcquire(), LockState::Held);
            }
            r.ReleaseCheck();
            ASSERT_TRUE(r.WaitForEnd()); // a silent run that was not shown ends after a No too
        }
        if (who != Who::PersonYes) {
            ExpectEarlierRunKept(r.home);
            EXPECT_FALSE(fs::exists(r.home.Path() / "Pellwick.lock"));
            continue;
        }
        EXPECT_EQ(r.quits, std::vector<int>{0});
        EXPECT_EQ(r.home.ReadFile("kestrav"), "new");
        EXPECT_FALSE(fs::exists(r.home.Path() / "kestrav.tmp12-3-0"));
        EXPECT_FALSE(fs::exists(r.home.Path() / "UpdateTemp"));
        EXPECT_FALSE(fs::exists(r.home.Path() / "Pellwick.lock"));
        EXPECT_NE(std::find(r.view.messages.begin(), r.view.messages.end(),
                            "Removed 1 unfinished copy that an earlier update left in the program folder."),
                  r.view.messages.end());
    }
}

// "Cancel" ends the download at once, also where the site has stopped sending (it holds the rest of the package): no
// block comes after it, the window says that nothing was changed and how to go on, "Check For Update" is enabled, and
// the run clears its work folder and gives the folder back. "Check For Update" then asks again, and a Yes takes the
// folder again; the run's end, ended during that download, clears the work folder too, and its code says that an update
// was begun and not applied.
TEST(SiteRun, CancelEndsAStalledDownloadAtOnce)
{
    UpdaterOnSite r;
    const std::string data = Noise(20000);
    r.Serve({{"update.lst", CopyLine("kestrav", data)}, {"kestrav", data}});
    r.home.WriteFile("kestrav", "old");
    const fs::path release = r.home.Path() / "release";
    const fs::path work = r.home.Path() / "UpdateTemp";
    r.Begin(QStringList{"--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3", "--hold-at", "6000",
                        "--release-file", QString::fromStdString(release.string())} +
                r.PackageOptions(),
            false);
    // The site has sent what it sends before it holds, and the download has written it: no block is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.site.HoldsWhatWasSentIn(work / "p.zupd"); }, HangMs()));
    EXPECT_FALSE(r.view.checkEnabled);
    const std::size_t blocks = r.view.progress.size();
    r.run->CancelDownload();

    EXPECT_FALSE(r.view.progressVisible);
    const std::vector<std::string> said(r.view.messages.end() - 3, r.view.messages.end());
    EXPECT_EQ(said, (std::vector<std::string>{"Downloading Update...", NothingChangedLine,
                                              "Press \"Check For Update\" to ask for the update again, or close this "
                                              "window."}));
    EXPECT_TRUE(r.view.checkEnabled);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(r.home.Path() / "Pellwick.lock"));
    // The site sees the connection go while it still holds the rest.
    const auto gone = [&] {
        const std::vector<std::string> log = r.site.Log();
        return std::any_of(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("GONE "); });
    };
    EXPECT_TRUE(QTest::qWaitFor(gone, HangMs()));
    EXPECT_TRUE(RunUntilTimerFires(100));
    EXPECT_EQ(r.view.progress.size(), blocks);
    EXPECT_FALSE(r.run->Finished());

    // Again: the site is asked, the Yes takes the folder, the download begins; the run ended meanwhile leaves nothing.
    r.run->CheckUpdate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return r.view.progress.size() > blocks && fs::exists(work / "p.zupd"); }, HangMs()));
    EXPECT_TRUE(fs::exists(r.home.Path() / "Pellwick.lock"));
    r.run->Quit(QuitFrom::User);
    EXPECT_EQ(r.quits, std::vector<int>{UpdaterRun::ExitNotUpdated});
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(r.home.Path() / "Pellwick.lock"));
    EXPECT_EQ(r.home.ReadFile("kestrav"), "old");
    EXPECT_FALSE(fs::exists(r.home.Path() / "Update.log"));
}

TEST(SiteRun, TheDownloadersEventsAndFileInformation)
{
    UpdaterOnSite r;
    const std::string data = Noise(9000);
    const std::string package = r.Serve({{"x", data}});
    ASSERT_TRUE(r.site.Start(QStringList{"--chunks", "50,2000"} + r.PackageOptions()));
    fs::create_directories(r.home.Path() / "in");
    Download download(r.home.Path() / "in");
    std::vector<std::string> events;
    QObject::connect(&download, &Download::ContactingServer, [&] { events.push_back("ContactingServer"); });
    QObject::connect(&download, &Download::Connected, [&] { events.push_back("Connected"); });
    QObject::connect(&download, &Download::Disconnected, [&] { events.push_back("Disconnected"); });
    QObject::connect(&download, &Download::SendingServerRequest, [&] { events.push_back("SendingServerRequest"); });
    QObject::connect(&download, &Download::SendProgress, [&](qint64, qint64) { events.push_back("SendProgress"); });
    QObject::connect(&download, &Download::SendCompleted, [&] { events.push_back("SendCompleted"); });
    QObject::connect(&download, &Download::FileInfoRetrieved, [&] { events.push_back("FileInfoRetrieved"); });
    QObject::connect(&download, &Download::DownloadStarted, [&] { events.push_back("DownloadStarted"); });
    qint64 lastReceived = 0;
    QObject::connect(&download, &Download::DownloadProgress, [&](qint64 received, qint64 remaining) {
        EXPECT_EQ(received + remaining, static_cast<qint64>(package.size()));
        lastReceived = received;
        if (events.back() != "DownloadProgress") {
            events.push_back("DownloadProgress");
        }
    });
    QObject::connect(&download, &Download::DownloadCompleted, [&] { events.push_back("DownloadCompleted"); });
    QObject::connect(&download, &Download::Error, [&](qint32 number, const QString&, const QString& text) {
        events.push_back("Error " + std::to_string(number) + " " + text.toStdString());
    });

    download.SetRemoteHost("127.0.0.1");
    download.SetRemotePort(r.site.Port());
    download.SetRemoteFile("files/p.zupd");
    EXPECT_EQ(download.RemoteFile(), "/files/p.zupd");
    download.StartDownload();
    (void)QTest::qWaitFor([&] { return !events.empty() && events.back() == "Disconnected"; }, HangMs());
    std::vector<std::string> expected = {
        "ContactingServer",  "Connected",       "SendingServerRequest", "SendProgress",      "SendCompleted",
        "FileInfoRetrieved", "DownloadStarted", "DownloadProgress",     "DownloadCompleted", "Disconnected"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(lastReceived, static_cast<qint64>(package.size()));
    EXPECT_EQ(download.FileLength(), static_cast<qint64>(package.size()));
    EXPECT_EQ(r.home.ReadFile("in/p.zupd"), package);

    events.clear();
    download.GetFileInformation();
    (void)QTest::qWaitFor([&] { return !events.empty() && events.back() == "Disconnected"; }, HangMs());
    EXPECT_NE(std::find(events.begin(), events.end(), "FileInfoRetrieved"), events.end());
    EXPECT_EQ(download.FileLength(), static_cast<qint64>(package.size()));
    EXPECT_EQ(r.site.Requests().back(),
              "OK head HEAD /files/p.zupd HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\nUser-Agent: blah "
              "blah...\\r\\n\\r\\n");

    // A length request to another site, started with options; what happened on the way.
    const auto askLength = [&](const char* name, const QStringList& options) {
        UpdateSite other(r.home, name);
        EXPECT_TRUE(other.Start(options + r.PackageOptions()));
        events.clear();
        download.SetRemotePort(other.Port());
        download.GetFileInformation();
        (void)QTest::qWaitFor([&] { return !events.empty() && events.back() == "Disconnected"; }, HangMs());
        return events;
    };
    const auto has = [](const std::vector<std::string>& seen, const std::string& event) {
        return std::find(seen.begin(), seen.end(), event) != seen.end();
    };
    // A file the site does not have.
    EXPECT_TRUE(has(askLength("missing", {"--status", "HTTP/1.0 404 Not Found"}), "Error 1 Not Found"));
    // A length below 0 is no length: the request fails and no length is known.
    const std::vector<std::string> negative = askLength("negative", {"--length", "-5"});
    EXPECT_FALSE(has(negative, "FileInfoRetrieved"));
    EXPECT_TRUE(has(negative, "Error 13 Type mismatch: the reply announces no length"));
    EXPECT_EQ(download.FileLength(), 0);
}

} // namespace
