// The updater where nobody can see it, as an operator meets it: the real server and the real display started on a
// platform that shows no window (offscreen, minimal) with Auto Check on, each starting the real updater of its
// folder against a real update site of the tests. The update offered is not applied and no program is closed: the
// updater says so in one line where the program that started it writes, and ends by itself, also where the site
// takes the connection and never answers. The updater alone, unseen, for each answer of the site. And with a person
// (the real boxes, pressed): the updater asks, and on Yes closes the server, which says who closed it.
#include "appkit/LogPrompter.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/CloseSender.h"
#include "tests/support/HiddenLocks.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/core/UpdaterRun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// The version the sites offer, and the file its package would write.
const std::string Offered = "2.0.3";
const std::string NotesFile = "Notes-2.0.3.txt";

// The number of updaters that run from the folder now: processes of the built updater whose working folder it is
// (the programs start it there), as the system lists them.
int UpdatersRunningIn(const fs::path& folder)
{
    std::error_code ec;
    const fs::path updater = fs::canonical(BuiltProgram("pellwick").toStdString(), ec);
    const fs::path where = fs::canonical(folder, ec);
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code gone;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", gone);
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", gone);
        if (exe == updater && cwd == where) {
            ++count;
        }
    }
    return count;
}

// A site that offers the newer version as a patch with the package of files (its list first), the package's bytes
// in *bytes when given.
QStringList Serving(const TempHome& home, const std::vector<PackageFile>& files, std::string* bytes = nullptr)
{
    const std::string package = UpdatePackage(files);
    if (bytes != nullptr) {
        *bytes = package;
    }
    return {
        "--answer",       QString::fromStdString("#Patch*http://127.0.0.1:{port}/files/p.zupd*" + Offered),
        "--package",      QString::fromStdString(home.WriteFile("site/kestrav-" + Offered + ".zupd", package).string()),
        "--package-path", "/files/p.zupd"};
}
// A site that offers the newer version with a package that would add NotesFile, or one that takes the connection
// and never answers.
QStringList Offering(const TempHome& home)
{
    const std::string notes = "What is new\r\n";
    return Serving(home,
                   {{"update.lst", "VERSION*" + Offered + "\r\n" + CopyLine(NotesFile, notes)}, {NotesFile, notes}});
}
const QStringList NeverAnswering = {"--silent"};

// The site started for the folder's installation, and "update.txt" that names it.
bool StartSite(UpdateSite& site, const TempHome& home, const std::string& application, const std::string& version,
               const QStringList& options)
{
    const std::vector<std::string> numbers = {version.substr(0, 1), version.substr(2, 1), version.substr(4)};
    if (!site.Start(QStringList{"--app", QString::fromStdString(application), "--version-path",
                                QString::fromStdString("/updates/" + application + "/Version/Version.php?Maj=" +
                                                       numbers[0] + "&Min=" + numbers[1] + "&Rev=" + numbers[2])} +
                    options)) {
        return false;
    }
    home.WriteFile("update.txt", "APPLICATION=" + application + "\r\nVERSION=" + version + "\r\nURL=" + site.Address() +
                                     "/updates/\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n" +
                                     "DOCS=https://example.org/docs\r\nMAIL=team@example.org\r\n");
    return true;
}

// The line of an unseen updater that finds the updater holder at work in its folder.
std::string BusyLine(const TempHome& home, qint64 holder)
{
    return "pellwick: another pellwick (process " + std::to_string(holder) +
           ") is updating this folder now (it holds the lock file \"" + (home.Path() / "Pellwick.lock").string() +
           "\"), so this one changes nothing here and ends.\n";
}

// The updater's line at its start on such a platform.
std::string UnseenStartLine(const std::string& platform)
{
    return "pellwick: the platform \"" + platform +
           "\" that QT_QPA_PLATFORM chooses shows no window to anyone, so nobody can agree to an update here: each "
           "box goes to the error output and every question takes the answer that changes nothing.\n";
}

// The line of an offer, the version as the line shows it.
std::string OfferedLine(const std::string& installed, const std::string& offered = Offered)
{
    return "pellwick: the update site offers " + installed.substr(0, installed.find(' ')) + " " + offered + " (" +
           installed +
           " is installed), but nobody can agree to it here, so it was not applied; to apply it, start pellwick on a "
           "display.\n";
}

const std::string NoAnswerLine =
    "pellwick: the update site took the connection but did not answer within 30 seconds; nothing was changed.\n";

// One program of the family (the server or the display) started unseen from its own folder, with Auto Check on.
class UnseenProgram {
public:
    // offers: the site offers a newer version, else it takes the connection and never answers.
    UnseenProgram(std::string program, std::string platform, bool offers)
        : program_(std::move(program)), platform_(std::move(platform))
    {
        const QStringList site = offers ? Offering(home) : NeverAnswering;
        fs::create_symlink(BuiltProgram("pellwick").toStdString(), home.Path() / "pellwick");
        fs::create_symlink(BuiltProgram("fake_loader").toStdString(), home.Path() / "Loader");
        if (program_ == "dunmarle") {
            ports_ = FreeServerPorts();
            WriteServerSettings(home, ports_, 60000);
            siteUp_ = StartSite(site_, home, "Dunmarle", "0.1.0", site);
        } else {
            WriteProgramFolder(home, SampleProgramSettings());
            siteUp_ = StartSite(site_, home, "Kestrav", "2.0.2", site);
        }
        // Auto Check on: the program starts the updater of its folder at its start.
        home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=1\r\n");
        fs::create_directories(home.RuntimeDir());
        updateText_ = home.ReadFile("update.txt");
    }

    std::string Name() const { return program_ + " on " + platform_; }
    std::string Installed() const { return program_ == "dunmarle" ? "Dunmarle 0.1.0" : "Kestrav 2.0.2"; }

    bool Start()
    {
        if (!siteUp_) {
            return false;
        }
        if (program_ == "dunmarle") {
            server_ = std::make_unique<ServerProcess>(home);
            ServerProcess::Options options;
            options.RealBoxes = true;
            options.Environment.assign(std::begin(ChoosingVariables), std::end(ChoosingVariables));
            options.Environment.push_back("QT_QPA_PLATFORM=" + platform_);
            // Several folders live at once here: each program is told its own.
            options.Environment.push_back("HALVERN_HOME=" + home.Path().string());
            options.Environment.push_back("HALVERN_RUNTIME_DIR=" + home.RuntimeDir().string());
            return server_->Spawn(options);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : ChoosingVariables) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert("QT_QPA_PLATFORM", QString::fromStdString(platform_));
        environment.insert("HALVERN_HOME", QString::fromStdString(home.Path().string()));
        environment.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(home.RuntimeDir().string()));
        display_.setProcessEnvironment(environment);
        display_.setWorkingDirectory(QString::fromStdString(home.Path().string()));
        display_.start(BuiltProgram("kestrav"), {});
        return display_.waitForStarted(HangMs());
    }

    bool Running() { return server_ != nullptr ? server_->Running() : display_.state() == QProcess::Running; }

    // What the program (and the updater it started, which writes where it does) wrote to the error output so far.
    std::string Errors()
    {
        if (server_ != nullptr) {
            return server_->Errors();
        }
        displayErrors_ += display_.readAllStandardError().toStdString();
        return displayErrors_;
    }

    // The program still does its work: the server relays, the display's main window is still there.
    void ExpectServing()
    {
        if (server_ != nullptr) {
            // The server was only spawned, and it starts the updater as it starts: on a busy machine it may still
            // be on its way to its ports when the updater has ended.
            std::optional<PlainPeer> display;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    display = PlainPeer::Connect(ports_.Awacs);
                    return display.has_value() || !server_->Running();
                },
                HangMs()));
            ASSERT_TRUE(display.has_value()) << Errors();
            display->Send("NAWACS1\0P\0"s);
            EXPECT_FALSE(display->Until("P").empty()) << Errors();
            return;
        }
        FileWindowDirectory directory(home.RuntimeDir());
        EXPECT_TRUE(static_cast<bool>(directory.FindWindow("Kestrav v2.0.2"))) << Errors();
    }

    // SIGTERM; the exit code of an orderly end (-1 where it did not end, -2 where it crashed).
    int Terminate()
    {
        if (server_ != nullptr) {
            return server_->Terminate();
        }
        ::kill(static_cast<pid_t>(display_.processId()), SIGTERM);
        if (!display_.waitForFinished(HangMs())) {
            display_.kill();
            display_.waitForFinished(HangMs());
            return -1;
        }
        return display_.exitStatus() == QProcess::NormalExit ? display_.exitCode() : -2;
    }

    // Nothing of the update was fetched or changed in the installation, and nobody was asked to close.
    void ExpectNothingChanged()
    {
        EXPECT_EQ(home.ReadFile("update.txt"), updateText_);
        EXPECT_EQ(home.ReadFile("common.ini"), "[GENERAL]\r\nAUTOUPDATE=1\r\n");
        for (const char* left : {"UpdateTemp", "Update.log", "Loader.lst", "loader-ran.txt"}) {
            EXPECT_FALSE(fs::exists(home.Path() / left)) << left;
        }
        EXPECT_FALSE(fs::exists(home.Path() / NotesFile));
        for (const std::string& request : site_.Requests()) {
            EXPECT_EQ(request.rfind("OK version ", 0), 0u) << request;
        }
        EXPECT_EQ(Errors().find("asked to close"), std::string::npos) << Errors();
        EXPECT_EQ(Errors().find("closed by"), std::string::npos) << Errors();
    }

    TempHome home;

private:
    std::string program_;
    std::string platform_;
    UpdateSite site_{home};
    bool siteUp_ = false;
    ServerPorts ports_;
    std::string updateText_;
    std::unique_ptr<ServerProcess> server_;
    QProcess display_;
    std::string displayErrors_;
};

// Text as a terminal takes it: UTF-8 whose only control character is the line feed that ends each line.
bool PlainLines(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text);
    return decoded.toUtf8().toStdString() == text && std::none_of(decoded.begin(), decoded.end(), [](QChar c) {
               const char16_t code = c.unicode();
               return (code < 0x20 && code != u'\n') || (code >= 0x7f && code <= 0x9f) || code == 0xfffd;
           });
}

// Waits until the error output holds the line and no updater runs from the folder any more; the bound is far above
// what the updater's own bound allows.
bool SaidAndEnded(UnseenProgram& program, const std::string& line, int boundMs)
{
    return QTest::qWaitFor(
        [&] { return program.Errors().find(line) != std::string::npos && UpdatersRunningIn(program.home.Path()) == 0; },
        boundMs);
}

} // namespace

TEST(UnseenUpdater, TheServerAndTheDisplayAreNotClosedAndTheOfferIsSaidInOneLine)
{
    for (const bool offers : {true, false}) {
        // Every program of a group runs at once: a site that never answers takes its time.
        std::vector<std::unique_ptr<UnseenProgram>> programs;
        for (const char* program : {"dunmarle", "kestrav"}) {
            for (const char* platform : {"offscreen", "minimal"}) {
                programs.push_back(std::make_unique<UnseenProgram>(program, platform, offers));
            }
        }
        for (auto& p : programs) {
            ASSERT_TRUE(p->Start()) << p->Name();
        }
        if (!offers) {
            // The updater that waits for the site is seen running from the folder (the count of them is true).
            for (auto& p : programs) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return UpdatersRunningIn(p->home.Path()) == 1; }, HangMs()))
                    << p->Name() << "\n"
                    << p->Errors();
            }
        }
        for (auto& p : programs) {
            SCOPED_TRACE(p->Name() + (offers ? ", a site that offers a newer version" : ", a site that never answers"));
            const std::string line = offers ? OfferedLine(p->Installed()) : NoAnswerLine;
            ASSERT_TRUE(SaidAndEnded(*p, line, HangMs())) << p->Errors();
            const std::string errors = p->Errors();
            // The updater's two lines, each once and whole: where it runs, then what it found. The program that
            // started it writes to the same output meanwhile, so other lines may come between them.
            const std::string platform = p->Name().substr(p->Name().rfind(' ') + 1);
            const std::size_t start = errors.find(UnseenStartLine(platform));
            const std::size_t said = errors.find(line);
            EXPECT_NE(start, std::string::npos) << errors;
            EXPECT_LT(start, said) << errors;
            EXPECT_EQ(said, errors.rfind(line)) << errors;
            EXPECT_EQ(start, errors.rfind(UnseenStartLine(platform))) << errors;
            // No question was written out either: nothing was asked of nobody.
            EXPECT_EQ(errors.find("Do you want to download it"), std::string::npos) << errors;
            EXPECT_TRUE(p->Running()) << errors;
            p->ExpectServing();
            p->ExpectNothingChanged();
            EXPECT_EQ(p->Terminate(), 0) << p->Errors();
        }
    }
}

// The updater alone, as a user starts it on such a platform, for each answer of the site: one line says what it
// found, nothing is fetched, opened or changed (what an earlier run left stays), and the code says whether the check
// got an answer.
TEST(UnseenUpdater, AloneItSaysWhatTheSiteAnsweredAndChangesNothing)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int refusedPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* Name;
        QStringList Site; // empty: no site at the address
        std::string Body; // where not empty: the page's body, as the site sends it
        int Code;
        std::string Line; // "{site}" stands for the site's address
    };
    const std::string patch = "#Patch*http://127.0.0.1:{port}/files/p.zupd*";
    const Case cases[] = {
        {"a newer version", {"offer"}, {}, 0, OfferedLine("Kestrav 2.0.2")},
        {"an older version in the site",
         {"--answer", "#OldinDB*x*1.9.0"},
         {},
         0,
         "pellwick: the update site holds Kestrav 1.9.0, older than the Kestrav 2.0.2 installed; nothing was changed, "
         "and nobody was told (pellwick on a display offers to tell the programmer).\n"},
        {"up to date", {"--answer", "#Current*x"}, {}, 0, "pellwick: Kestrav 2.0.2 is up to date; nothing to do.\n"},
        {"no site",
         {},
         {},
         3,
         "pellwick: the update site cannot be reached (Connection refused); nothing was changed.\n"},
        // What the site sends is shown as text: a title sequence, colours, backspaces and 200000 digits, or a screen
        // cleared for a line of the site's own, stay in the one line of the offer, as text, and a long one is cut.
        {"a version that would act on the terminal and goes on and on",
         {"--body"},
         patch + "2.0.3\x1b]0;owned\x07\x1b[31m\b\b" + std::string(200000, '7'),
         0,
         OfferedLine("Kestrav 2.0.2", "2.0.3\\x1B]0;owned\\x07\\x1B[31m\\x08\\x08" + std::string(63, '7') +
                                          "... (cut: 200022 characters in all)")},
        {"a version that clears the screen for a line of its own",
         {"--body"},
         patch + "2.0.3\x1b[2J\x1b[Hpellwick: Kestrav 2.0.2 is up to date",
         0,
         OfferedLine("Kestrav 2.0.2", "2.0.3\\x1B[2J\\x1B[Hpellwick: Kestrav 2.0.2 is up to date")},
        {"a whole 404 page",
         {"--page", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html><head><title>404 Not "
                    "Found</title></head><body><h1>Not Found</h1><p>The requested URL was not found.</p></body></html>"
                    "\r\n"},
         {},
         3,
         "pellwick: the update site answered \"404 Not Found\" to the request for its version page "
         "({site}/updates/Kestrav/Version/Version.php); nothing was changed.\n"},
    };
    for (const bool silent : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (silent ? ", silent" : ""));
            TempHome home;
            UpdateSite site(home);
            if (c.Site.isEmpty()) {
                home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:" +
                                                 std::to_string(refusedPort) + "/updates/\r\n");
            } else if (c.Site.front() == "--body") {
                const fs::path body = home.WriteFile("site/body.txt", c.Body);
                ASSERT_TRUE(StartSite(site, home, "Kestrav", "2.0.2",
                                      {"--answer-file", QString::fromStdString(body.string())}));
            } else {
                ASSERT_TRUE(
                    StartSite(site, home, "Kestrav", "2.0.2", c.Site.front() == "offer" ? Offering(home) : c.Site));
            }
            const std::string updateText = home.ReadFile("update.txt");
            // What an earlier run left: its work folder, and the temporary file of a copy that a kill cut off.
            home.WriteFile("UpdateTemp/kestrav-2.0.1.zupd", "an earlier package");
            home.WriteFile("FriendlyNames.ini.tmp4711-2-0", "half a copy");
            QProcess updater;
            ASSERT_TRUE(
                StartOffscreenUpdater(updater, home, {.Arguments = silent ? QStringList{"-s"} : QStringList{}}));
            ASSERT_TRUE(updater.waitForFinished(HangMs())) << updater.readAllStandardError().toStdString();
            EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(updater.exitCode(), c.Code);
            std::string line = c.Line;
            if (const std::size_t at = line.find("{site}"); at != std::string::npos) {
                line.replace(at, 6, site.Address());
            }
            const std::string errors = updater.readAllStandardError().toStdString();
            EXPECT_EQ(errors, UnseenStartLine("offscreen") + line);
            EXPECT_TRUE(PlainLines(errors)) << errors;
            EXPECT_EQ(home.ReadFile("update.txt"), updateText);
            // It worked on no update file, so it removed none: every "nothing was changed" is true.
            EXPECT_EQ(home.ReadFile("UpdateTemp/kestrav-2.0.1.zupd"), "an earlier package");
            EXPECT_EQ(home.ReadFile("FriendlyNames.ini.tmp4711-2-0"), "half a copy");
            EXPECT_FALSE(fs::exists(home.Path() / "Pellwick.lock"));
            EXPECT_FALSE(fs::exists(home.Path() / "Update.log"));
            EXPECT_FALSE(fs::exists(home.Path() / NotesFile));
            for (const std::string& request : site.Requests()) {
                EXPECT_EQ(request.rfind("OK version ", 0), 0u) << request;
            }
        }
    }
}

// With a person (the real boxes, pressed as a person presses their default button), the updater that the server
// starts asks, and on Yes closes the server, which says on its error output that the updater closed it; the update
// is then applied.
TEST(UnseenUpdater, WithAPersonTheUpdaterClosesTheServerWhichSaysWhoClosedIt)
{
    TempHome home;
    UpdateSite site(home);
    fs::create_symlink(BuiltProgram("pellwick").toStdString(), home.Path() / "pellwick");
    fs::create_symlink(BuiltProgram("fake_loader").toStdString(), home.Path() / "Loader");
    const ServerPorts ports = FreeServerPorts();
    WriteServerSettings(home, ports, 60000);
    home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=1\r\n");
    ASSERT_TRUE(StartSite(site, home, "Dunmarle", "0.1.0", Offering(home)));

    ServerProcess server(home);
    ServerProcess::Options options;
    options.Prompter = "press:300";
    ASSERT_TRUE(server.Spawn(options));
    EXPECT_EQ(server.Wait(std::chrono::milliseconds(HangMs())), 0) << server.Errors();
    const std::regex closed("dunmarle: closed by the updater pellwick \\(process [1-9][0-9]*\\) for an update, so it "
                            "ends\\.\n");
    EXPECT_TRUE(std::regex_search(server.Errors(), closed)) << server.Errors();
    // The updater goes on with what the person agreed to: the package applied, the loader started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(home.Path() / "loader-ran.txt"); }, HangMs()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return UpdatersRunningIn(home.Path()) == 0; }, HangMs()));
    EXPECT_EQ(home.ReadFile(NotesFile), "What is new\r\n");
}

// A termination signal to an unseen updater while the site has not answered ends it in order, with its line and a
// code that does not say the site answered, from the moment it has said its first line on; a hang-up that it was
// started to ignore (nohup) stays ignored.
TEST(UnseenUpdater, ASignalDuringItsCheckEndsItWithItsLineAndACodeThatIsNotAnAnswer)
{
    struct Case {
        const char* Name;
        std::vector<int> Signals; // sent in this order
        bool HangUpIgnored;
        const char* EndedBy;
        // Sent as soon as the updater's first line is out, before it has built its run, rather than once the site
        // has its request.
        bool AtFirstLine = false;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}, false, "SIGTERM"},
        {"SIGINT", {SIGINT}, false, "SIGINT"},
        {"SIGHUP", {SIGHUP}, false, "SIGHUP"},
        {"SIGHUP started as nohup starts it, then SIGTERM", {SIGHUP, SIGTERM}, true, "SIGTERM"},
        {"SIGTERM as soon as its first line is out", {SIGTERM}, false, "SIGTERM", true},
        {"SIGINT as soon as its first line is out", {SIGINT}, false, "SIGINT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        UpdateSite site(home);
        ASSERT_TRUE(StartSite(site, home, "Kestrav", "2.0.2", NeverAnswering));
        const std::string updateText = home.ReadFile("update.txt");
        QProcess updater;
        ASSERT_TRUE(StartOffscreenUpdater(updater, home, {.HangUpIgnored = c.HangUpIgnored}));
        std::string errors;
        if (c.AtFirstLine) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    errors += updater.readAllStandardError().toStdString();
                    return errors.find('\n') != std::string::npos || updater.state() == QProcess::NotRunning;
                },
                HangMs()));
        } else {
            // The check is under way once the site has its request.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !site.Requests().empty(); }, HangMs()))
                << updater.readAllStandardError().toStdString();
        }
        for (const int signal : c.Signals) {
            ::kill(static_cast<pid_t>(updater.processId()), signal);
        }
        ASSERT_TRUE(updater.waitForFinished(HangMs()));
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(updater.exitCode(), UpdaterRun::ExitCheckFailed);
        EXPECT_EQ(errors + updater.readAllStandardError().toStdString(),
                  UnseenStartLine("offscreen") + "pellwick: ended by " + c.EndedBy +
                      " before the update site answered; nothing was changed.\n");
        EXPECT_EQ(home.ReadFile("update.txt"), updateText);
        EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
        EXPECT_FALSE(fs::exists(home.Path() / "Update.log"));
    }
}

// A program asked to close says of the sender only what the system tells for sure: a process merely named like the
// updater is named, not called the updater (the folder's updater is another program file), and a sender that has
// ended before the program reads its message keeps the process id the system gave. (The real updater closing the
// server, called so, is WithAPersonTheUpdaterClosesTheServerWhichSaysWhoClosedIt.)
TEST(UnseenUpdater, TheServerSaysOnlyWhatTheSystemTellsOfWhoAskedItToClose)
{
    struct Case {
        const char* Name;
        std::string ProcessName;
        bool EndedBeforeRead;
        std::string Line; // "{pid}" stands for the sender's process id
    };
    const Case cases[] = {
        {"a process named pellwick", "pellwick", false,
         "dunmarle: asked to close by process {pid} (named \"pellwick\"), so it ends.\n"},
        {"a process named pellwick that has ended before the server reads", "pellwick", true,
         "dunmarle: asked to close by process {pid}, which has ended since, so it ends.\n"},
        {"a name that would act on the terminal", "\x1b[2J\x1b]0;x\x07", false,
         "dunmarle: asked to close by process {pid} (named \"\\x1B[2J\\x1B]0;x\\x07\"), so it ends.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        fs::create_symlink(BuiltProgram("pellwick").toStdString(), home.Path() / "pellwick");
        ServerProcess server(home);
        ASSERT_TRUE(server.Start(60000)) << server.Errors();
        FileWindowDirectory directory(home.RuntimeDir());
        WindowHandle window;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return static_cast<bool>(window = directory.FindWindowMatching("Dunmarle v*")); }, HangMs()));
        if (c.EndedBeforeRead) {
            server.Pause();
        }
        CloseSender sender(home.RuntimeDir() / "windows" / (window.Window + ".sock"), c.ProcessName);
        ASSERT_TRUE(sender.Sent());
        if (c.EndedBeforeRead) {
            sender.End();
            server.Resume();
        }
        EXPECT_EQ(server.Wait(std::chrono::milliseconds(HangMs())), 0) << server.Errors();
        std::string line = c.Line;
        line.replace(line.find("{pid}"), 5, std::to_string(sender.Pid()));
        const std::string errors = server.Errors();
        EXPECT_NE(errors.find(line), std::string::npos) << errors;
        EXPECT_EQ(errors.find("closed by the updater"), std::string::npos) << errors;
        EXPECT_TRUE(PlainLines(errors)) << errors;
    }
}

namespace {

// A folder of forty installed files and a site that offers the package that replaces them all: the person's update.
struct FortyFiles {
    explicit FortyFiles(const TempHome& h) : home(h)
    {
        fs::create_symlink(BuiltProgram("fake_loader").toStdString(), home.Path() / "Loader");
        std::string list = "VERSION*" + Offered + "\r\n";
        for (int i = 0; i < 40; ++i) {
            const std::string name = 'f' + std::to_string(10 + i) + ".dat";
            names.push_back(name);
            home.WriteFile(name, "old " + name);
            list += CopyLine(name, "new " + name) + "\r\n";
            files.push_back({name, "new " + name});
        }
        files.insert(files.begin(), {"update.lst", list});
    }
    // The files that still hold their old bytes.
    std::vector<std::string> Old() const
    {
        std::vector<std::string> old;
        for (const std::string& name : names) {
            if (home.ReadFile(name) != "new " + name) {
                old.push_back(name);
            }
        }
        return old;
    }
    // The person's update has ended whole: every file new, the loader started, nothing of its work left.
    void ExpectAppliedWhole(QProcess& person) const
    {
        if (person.waitForFinished(HangMs())) {
            EXPECT_EQ(person.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(person.exitCode(), 0);
        } else {
            ADD_FAILURE() << "the person's update did not end";
            person.kill();
            person.waitForFinished(HangMs());
        }
        EXPECT_EQ(Old(), std::vector<std::string>{});
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(home.Path() / "loader-ran.txt"); }, HangMs()));
        EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
        EXPECT_FALSE(fs::exists(home.Path() / "Pellwick.lock"));
        // The person was asked once, and told nothing else.
        const std::vector<PrompterLogRecord> boxes = ReadPrompterLog(home.Path() / "prompter.log");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Title, QString::fromStdString("New update " + Offered));
    }

    const TempHome& home;
    std::vector<std::string> names;
    std::vector<PackageFile> files;
};

} // namespace

// A person's update (the test stands in for the person, who answers Yes) and, while it downloads from a slow site or
// copies its files, an unseen updater started in the same folder (as a server restarted on a platform that shows
// nothing starts one). The unseen one changes nothing, says in its line that another updater works there and ends
// with its code; the person's update applies whole. Where the system's list of locks cannot be read, the unseen one
// still finds the person's updater at work, among the locks of that process's open files; where neither can be read,
// it says only what the lock file names, and how to go on.
TEST(UnseenUpdater, APersonsUpdateAppliesWholeWhileAnUnseenUpdaterStartsInItsFolder)
{
    // What the system shows of the locks to the unseen updater.
    enum class Shows { All, NoList, NothingOfTheLock };
    struct Case {
        const char* Name;
        bool Copying; // else downloading
        Shows Locks;
    };
    const Case cases[] = {
        {"while it downloads", false, Shows::All},
        {"while it copies", true, Shows::All},
        {"while it downloads, the system's list of locks hidden", false, Shows::NoList},
        {"while it downloads, the list and the locks of the holder's open files hidden", false,
         Shows::NothingOfTheLock},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        FortyFiles forty(home);
        UpdateSite site(home);
        std::string package;
        QStringList options = Serving(home, forty.files, &package);
        const fs::path release = home.Path() / "site" / "release";
        if (!c.Copying) {
            // A slow site: half the package, then nothing until the test lets it go on.
            options << "--hold-at" << QString::number(package.size() / 2) << "--release-file"
                    << QString::fromStdString(release.string());
        }
        ASSERT_TRUE(StartSite(site, home, "Kestrav", "2.0.2", options));
        // While it copies: held as its copy of the second file opens the file that the copy writes.
        std::optional<OpenHold> hold;
        if (c.Copying) {
            hold.emplace(home.Path(), forty.names[1] + ".");
            if (!hold->Problem().empty()) {
                skipped +=
                    std::string("\n") + c.Name + ": the updater cannot be held during its copies: " + hold->Problem();
                continue;
            }
        }
        QProcess person;
        ASSERT_TRUE(StartOffscreenUpdater(person, home, {.Person = true}));
        const auto atWork = [&] {
            return c.Copying ? hold->Held().has_value() : fs::exists(home.Path() / "UpdateTemp" / "p.zupd");
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return atWork() || person.state() == QProcess::NotRunning; }, HangMs()) &&
                    atWork())
            << "the person's update never got there";

        std::optional<HiddenLocks> hidden;
        if (c.Locks != Shows::All) {
            hidden.emplace(c.Locks == Shows::NothingOfTheLock
                               ? std::optional<pid_t>(static_cast<pid_t>(person.processId()))
                               : std::nullopt);
        }
        if (hidden && !hidden->Problem().empty()) {
            skipped += std::string("\n") + c.Name + ": needs the right to mount (root): " + hidden->Problem();
        } else {
            // Waited for with the event loop running: a hold answers every other open in the folder from it.
            QProcess unseen;
            ASSERT_TRUE(StartOffscreenUpdater(unseen, home));
            EXPECT_TRUE(QTest::qWaitFor([&] { return unseen.state() == QProcess::NotRunning; }, HangMs()));
            EXPECT_EQ(unseen.exitCode(), UpdaterRun::ExitFolderBusy);
            const std::string saysOnlyTheName =
                "pellwick: the lock file \"" + (home.Path() / "Pellwick.lock").string() +
                "\" names pellwick (process " + std::to_string(person.processId()) +
                "), which runs, but this system does not show whether it holds the lock, so this one changes nothing "
                "here and ends. When no pellwick updates this folder any more, the lock file can be removed; then "
                "start "
                "pellwick again.\n";
            EXPECT_EQ(unseen.readAllStandardError().toStdString(),
                      UnseenStartLine("offscreen") +
                          (c.Locks == Shows::NothingOfTheLock ? saysOnlyTheName : BusyLine(home, person.processId())));
        }
        hidden.reset();

        if (hold) {
            hold->Release();
        } else {
            home.WriteFile("site/release", "");
        }
        forty.ExpectAppliedWhole(person);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// A server kept alive by a restart loop on a platform that shows nothing (as "while :; do dunmarle; done" under a
// supervisor), in a folder that a person updates: the person's updater closes the server, which the loop starts again
// while the update downloads from a slow site. The new server's updater changes nothing and says so, the server runs
// on, and the person's update applies whole.
TEST(UnseenUpdater, ARestartLoopOfAnUnseenServerNeverBreaksAPersonsUpdate)
{
    TempHome home;
    FortyFiles forty(home);
    fs::create_symlink(BuiltProgram("pellwick").toStdString(), home.Path() / "pellwick");
    const ServerPorts ports = FreeServerPorts();
    WriteServerSettings(home, ports, 60000);
    home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=1\r\n");
    fs::create_directories(home.RuntimeDir());
    UpdateSite site(home);
    std::string package;
    const fs::path release = home.Path() / "site" / "release";
    ASSERT_TRUE(StartSite(site, home, "Dunmarle", "0.1.0",
                          Serving(home, forty.files, &package)
                              << "--hold-at" << QString::number(package.size() / 2) << "--release-file"
                              << QString::fromStdString(release.string())));
    ServerProcess::Options options;
    options.RealBoxes = true;
    options.Environment.assign(std::begin(ChoosingVariables), std::end(ChoosingVariables));
    options.Environment.push_back("QT_QPA_PLATFORM=offscreen");
    options.Environment.push_back("HALVERN_HOME=" + home.Path().string());
    options.Environment.push_back("HALVERN_RUNTIME_DIR=" + home.RuntimeDir().string());
    const std::string offered = "the update site offers Dunmarle " + Offered;

    // The loop's first server; its updater says what the site offers and ends.
    auto server = std::make_unique<ServerProcess>(home);
    ASSERT_TRUE(server->Spawn(options));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server->Errors().find(offered) != std::string::npos && UpdatersRunningIn(home.Path()) == 0; },
        HangMs()))
        << server->Errors();

    // The person's update closes it, and downloads.
    QProcess person;
    ASSERT_TRUE(StartOffscreenUpdater(person, home, {.Person = true}));
    EXPECT_EQ(server->Wait(std::chrono::milliseconds(HangMs())), 0) << server->Errors();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(home.Path() / "UpdateTemp" / "p.zupd"); }, HangMs()));

    // The loop starts the server again: its updater finds the person's at work.
    server = std::make_unique<ServerProcess>(home);
    ASSERT_TRUE(server->Spawn(options));
    const std::string busy = BusyLine(home, person.processId()).substr(std::string("pellwick: ").size());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server->Errors().find(busy) != std::string::npos && UpdatersRunningIn(home.Path()) == 1; },
        HangMs()))
        << server->Errors();
    EXPECT_EQ(server->Errors().find(offered), std::string::npos) << server->Errors();

    home.WriteFile("site/release", "");
    forty.ExpectAppliedWhole(person);
    EXPECT_TRUE(server->Running()) << server->Errors();
    std::optional<PlainPeer> display = PlainPeer::Connect(ports.Awacs);
    ASSERT_TRUE(display.has_value()) << server->Errors();
    display->Send("NAWACS1\0P\0"s);
    EXPECT_FALSE(display->Until("P").empty()) << server->Errors();
    EXPECT_EQ(server->Terminate(), 0) << server->Errors();
}

// A lock file of the folder that nobody holds never strands a person's update. One that names no holder (empty, as a
// start killed between making it and writing its lines leaves it, or damaged) is taken over as a gone updater's is, and
// so is one of a gone updater whose process id a running pellwick of another folder has now, also where the system's
// list of locks cannot be read. One of another computer is not taken: the person is told what holds it and how to go
// on, nothing is fetched or changed and no program is closed.
TEST(UnseenUpdater, ALockFileThatNobodyHoldsNeverStrandsAPersonsUpdate)
{
    // A running program named pellwick, as the updater of another folder is: it holds no lock of this folder.
    TempHome elsewhere;
    fs::create_symlink(QStandardPaths::findExecutable("sleep").toStdString(), elsewhere.Path() / "pellwick");
    QProcess other;
    other.start(QString::fromStdString((elsewhere.Path() / "pellwick").string()), {"600"});
    ASSERT_TRUE(other.waitForStarted(HangMs()));
    const std::string idTaken = std::to_string(other.processId()) + "\npellwick\n" +
                                QSysInfo::machineHostName().toStdString() + "\n" +
                                QSysInfo::machineUniqueId().toStdString() + "\n";
    struct Case {
        const char* Name;
        std::string Lines; // the lock file's
        bool ListHidden;   // the system's list of locks cannot be read
        // Where the update is not applied: the box that says why ("{lock}" stands for the lock file).
        std::string Box = {};
    };
    const Case cases[] = {
        {"empty, a minute old", "", false},
        {"damaged", "\x01\x02 no holder\n", false},
        {"a gone updater's, whose process id a pellwick of another folder has now", idTaken, false},
        {"the same, where the system's list of locks cannot be read", idTaken, true},
        {"another computer's", "4242\npellwick\nelsewhere\nfeedbeef\n", false,
         "The update was not started: the lock file \"{lock}\" is held by process 4242 (pellwick) on the computer "
         "\"elsewhere\". Nothing was changed and no program was closed; this updater ends. When that program no longer "
         "runs, the lock file can be removed; then start the update again."},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<HiddenLocks> hidden;
        if (c.ListHidden) {
            hidden.emplace();
            if (!hidden->Problem().empty()) {
                skipped += std::string("\n") + c.Name + ": " + hidden->Problem();
                continue;
            }
        }
        TempHome home;
        FortyFiles forty(home);
        UpdateSite site(home);
        ASSERT_TRUE(StartSite(site, home, "Kestrav", "2.0.2", Serving(home, forty.files)));
        const fs::path lock = home.WriteFile("Pellwick.lock", c.Lines);
        fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        QProcess person;
        ASSERT_TRUE(StartOffscreenUpdater(person, home, {.Person = true}));
        if (c.Box.empty()) {
            forty.ExpectAppliedWhole(person);
            continue;
        }
        ASSERT_TRUE(person.waitForFinished(HangMs()));
        EXPECT_EQ(person.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(person.exitCode(), UpdaterRun::ExitFolderBusy);
        const std::vector<PrompterLogRecord> boxes = ReadPrompterLog(home.Path() / "prompter.log");
        ASSERT_EQ(boxes.size(), 2u);
        std::string box = c.Box;
        box.replace(box.find("{lock}"), 6, lock.string());
        EXPECT_EQ(boxes[1].Text.toStdString(), box);
        EXPECT_EQ(home.ReadFile("Pellwick.lock"), c.Lines);
        EXPECT_EQ(forty.Old(), forty.names);
        EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
        EXPECT_EQ(site.Requests().size(), 1u);
    }
    other.kill();
    other.waitForFinished(HangMs());
    if (!skipped.empty()) {
        GTEST_SKIP() << "these cases need the right to mount (root):" << skipped;
    }
}
