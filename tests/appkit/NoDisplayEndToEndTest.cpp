// The real programs wherever no display can be opened, as a user meets it: started as processes with DISPLAY not set,
// naming a display that no X server serves or one whose socket never answers, with QT_QPA_PLATFORM choosing X (or
// Wayland, then X) where there is none, with a WAYLAND_DISPLAY left over from another session. The server says so in
// one line and runs without its windows: it relays and validates, its boxes go to its error output with their
// default answers, the updater it starts looks for a display of its own, and SIGTERM ends it in order; one that can
// listen on none of its ports ends. The display and the updater end at once with their code and one line that says
// why, and leave their folder as it was. On a platform that shows no window (offscreen) every program's boxes go to
// its error output. Under an X server that ends with its last client every program runs.
#include "appkit/DisplayCheck.h"
#include "appkit/LogPrompter.h"
#include "platform/sys/WindowDirectory.h"
#include "server/relay/ServerExitCodes.h"
#include "tests/display/FolderSnapshot.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnservedDisplay.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// A program of this build, by its path: in HALVERN_BIN_DIR, which the tests' runner sets.
fs::path ProgramPath(const std::string& name)
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    return fs::path(bin != nullptr ? bin : ".") / name;
}

// A way of meeting no usable display: what the environment holds there (after the test's own platform variables
// are removed: "NAME=value") and why no display opens, as the program says it (a Qt with a Wayland platform would
// give the second of two reasons for a Wayland name).
struct NoDisplay {
    std::string What;
    std::vector<std::string> Environment;
    std::vector<std::string> Why;
};

// A runtime folder of the test's own (XDG_RUNTIME_DIR), holding no Wayland compositor, for every program it starts:
// Qt warns where there is none.
const std::string& RuntimeFolder()
{
    static const struct Folder {
        Folder()
        {
            char name[] = "/tmp/no-display-run-XXXXXX";
            if (::mkdtemp(name) != nullptr) {
                Path = name;
            }
        }
        ~Folder()
        {
            std::error_code ec;
            fs::remove_all(Path, ec);
        }
        std::string Path;
    } folder;
    return folder.Path;
}

// The variables that choose a display or a platform, removed from the test's environment for a program that is to
// meet the machine as a way has it.
const char* const DisplayVariables[] = {"QT_QPA_PLATFORM",  "WAYLAND_DISPLAY",  "DISPLAY",
                                        "HALVERN_PROMPTER", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"};

// The ways, with what they need while they are used: a display that never answers.
class NoDisplays {
public:
    NoDisplays()
    {
        const std::string unserved = UnservedDisplay();
        if (unserved.empty() || silent_.Name().empty()) {
            ADD_FAILURE() << "no display number is free on this machine";
            return;
        }
        const std::string refused = "the display \"" + unserved + "\" that DISPLAY names cannot be opened";
        const std::string noWaylandQt = "Qt has no platform \"wayland\" here";
        ways_ = {
            {"DISPLAY not set", {}, {"DISPLAY is not set"}},
            {"DISPLAY names a display that nobody serves", {"DISPLAY=" + unserved}, {refused}},
            {"DISPLAY names a display that never answers",
             {"DISPLAY=" + silent_.Name()},
             {"the display \"" + silent_.Name() + "\" that DISPLAY names does not answer"}},
            {"QT_QPA_PLATFORM chooses X, no DISPLAY",
             {"QT_QPA_PLATFORM=xcb"},
             {"QT_QPA_PLATFORM chooses \"xcb\", and DISPLAY is not set"}},
            {"QT_QPA_PLATFORM chooses Wayland, then X, and DISPLAY names a display that nobody serves",
             {"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=" + unserved},
             {"QT_QPA_PLATFORM chooses \"wayland;xcb\", and " + noWaylandQt + "; " + refused,
              "QT_QPA_PLATFORM chooses \"wayland;xcb\", and no Wayland display runs (WAYLAND_DISPLAY is not set); " +
                  refused}},
            {"WAYLAND_DISPLAY left over, no DISPLAY",
             {"WAYLAND_DISPLAY=wayland-9"},
             {noWaylandQt + "; DISPLAY is not set", StaleWayland() + "; DISPLAY is not set"}},
            {"WAYLAND_DISPLAY left over, DISPLAY names a display that nobody serves",
             {"WAYLAND_DISPLAY=wayland-9", "DISPLAY=" + unserved},
             {noWaylandQt + "; " + refused, StaleWayland() + "; " + refused}},
        };
    }
    const std::vector<NoDisplay>& Ways() const { return ways_; }

private:
    static std::string StaleWayland()
    {
        return "the Wayland display \"wayland-9\" that WAYLAND_DISPLAY names cannot be opened";
    }

    SilentDisplay silent_;
    std::vector<NoDisplay> ways_;
};

// The test's environment without its platform variables and without the prompt log, with a runtime folder of its
// own, then what the way sets: a program started so meets the machine as the way has it.
QProcessEnvironment Meeting(const std::vector<std::string>& settings)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : DisplayVariables) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(RuntimeFolder()));
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        environment.insert(QString::fromStdString(setting.substr(0, equals)),
                           QString::fromStdString(setting.substr(equals + 1)));
    }
    return environment;
}

// The server's start options for a way: no prompt log, no platform of the test's.
ServerProcess::Options ServerMeeting(const std::vector<std::string>& settings)
{
    ServerProcess::Options options;
    options.RealBoxes = true;
    options.NoPlatform = true;
    options.Environment.assign(std::begin(DisplayVariables), std::end(DisplayVariables));
    options.Environment.push_back("XDG_RUNTIME_DIR=" + RuntimeFolder());
    options.Environment.insert(options.Environment.end(), settings.begin(), settings.end());
    return options;
}

// The one line the server starts with where it finds no display.
std::string ServerLine(const std::string& why)
{
    return "dunmarle: no display can be opened (" + why +
           "), so the server runs without its windows; it relays and validates as with them.\n";
}

// The one line of a program that needs a display and finds none.
std::string NeedsDisplayLine(const std::string& program, const std::string& why)
{
    return program + ": needs a display to show its windows, and none can be opened (" + why + ").\n";
}

// The reason of the way that text starts with the line of, as line gives it; empty where none.
std::string SaidWhy(const NoDisplay& way, const std::string& text,
                    const std::function<std::string(const std::string&)>& line)
{
    for (const std::string& why : way.Why) {
        if (text.rfind(line(why), 0) == 0) {
            return why;
        }
    }
    return {};
}

// Runs a program to its end with the environment, in the folder; its exit status and code (-1 where it crashed or
// did not end) and its error output.
struct Ended {
    int Code = -1;
    std::string Errors;
};
Ended RunToEnd(const std::string& program, const QStringList& arguments, const QProcessEnvironment& environment,
               const fs::path& folder)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.start(QString::fromStdString(ProgramPath(program).string()), arguments);
    if (!process.waitForFinished(HangMs())) {
        process.kill();
        process.waitForFinished(HangMs());
        return {-1, "it did not end; it said: " + process.readAllStandardError().toStdString()};
    }
    const std::string errors = process.readAllStandardError().toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, errors};
}

// A display's program folder that it starts from, or an updater's "update.txt" for a site that is not there.
void WriteFolderOf(const std::string& program, const TempHome& home)
{
    if (program == "kestrav") {
        // No common.ini: a display that ran would start the updater.
        WriteProgramFolder(home, SampleProgramSettings());
    } else {
        home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:9/updates/\r\n"
                                     "APPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
    }
}

} // namespace

// An option of the program's own given last without its value (a cut command line, a script's empty variable) takes
// nothing of what the display check hands Qt: every program runs on the platform chosen for it, as without it.
TEST(NoDisplay, AnOptionWithoutItsValueTakesNothingOfTheChosenPlatform)
{
    const std::vector<std::string> chosen = {"QT_QPA_PLATFORM=offscreen"};
    const std::string shows = ": the platform \"offscreen\" that QT_QPA_PLATFORM chooses shows no window to anyone";
    TempHome serverHome;
    ServerProcess server(serverHome);
    ASSERT_TRUE(server.Start(60000, false, {}, ServerMeeting(chosen))) << server.Errors();
    for (const QString& cut : {QStringLiteral("-platform"), QStringLiteral("--platform"), QStringLiteral("-style")}) {
        SCOPED_TRACE(cut.toStdString());
        // A display in an empty folder and an updater without its "update.txt" tell why in a box, and end.
        for (const std::string program : {"kestrav", "pellwick"}) {
            SCOPED_TRACE(program);
            TempHome empty;
            const Ended ended = RunToEnd(program, {cut}, Meeting(chosen), empty.Path());
            EXPECT_EQ(ended.Code, 1) << ended.Errors;
            EXPECT_EQ(ended.Errors.rfind(program + shows, 0), 0u) << ended.Errors;
        }
        // A second server in the folder of a running one says so, and ends.
        const Ended second = RunToEnd("dunmarle", {cut}, Meeting(chosen), serverHome.Path());
        EXPECT_EQ(second.Code, 0) << second.Errors;
        EXPECT_NE(second.Errors.find("\nmessage\tValidator Server\tThe application is allready running.\n"),
                  std::string::npos)
            << second.Errors;
    }
    EXPECT_EQ(server.Terminate(), 0);
}

TEST(NoDisplay, TheServerRunsWithoutItsWindowsAndSaysSo)
{
    const NoDisplays ways;
    for (const NoDisplay& way : ways.Ways()) {
        SCOPED_TRACE(way.What);
        TempHome home;
        const ServerPorts ports = FreeServerPorts();
        // A line that the settings file does not allow: the server tells it in a box at its start, and goes on.
        WriteServerSettings(home, ports, 60000, false, "Not a settings line\r\n");
        // Auto-update on: the server starts the updater of its folder, which gets no platform from the server.
        home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=1\r\n");
        fs::create_symlink(ProgramPath("pellwick"), home.Path() / "pellwick");

        ServerProcess server(home);
        ASSERT_TRUE(server.Spawn(ServerMeeting(way.Environment)));
        // Its line comes first, before it listens (behind a display that never answers, seconds later): a peer that
        // connects sooner would meet whatever else holds the port then.
        std::string why;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.Running() || !(why = SaidWhy(way, server.Errors(), ServerLine)).empty(); }, HangMs()));
        ASSERT_FALSE(why.empty()) << server.Errors();
        std::optional<PlainPeer> display;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.Running() || (display = PlainPeer::Connect(ports.Awacs)).has_value(); }, HangMs()));
        ASSERT_TRUE(display.has_value()) << "the server did not serve\n" << server.Errors();

        // It relays: a display registers and hears the aircraft of a SIM client.
        display->Send("NAWACS1\0P\0"s);
        ASSERT_FALSE(display->Until("P").empty());
        std::optional<PlainPeer> sim = PlainPeer::Connect(ports.Sim);
        ASSERT_TRUE(sim.has_value());
        sim->Send("SIMNEWS\x1e"
                  "1\0ADDAIR1\0"s);
        EXPECT_EQ(display->Next(), "NEWCLT3001\x1e"
                                   "S3001"s);
        // It validates: a validator player is offered the setups (none here).
        std::optional<PlainPeer> player = PlainPeer::Connect(ports.Validator);
        ASSERT_TRUE(player.has_value());
        player->Send("GETVLA\0"s);
        EXPECT_EQ(player->Until("SLDONE"), (std::vector<std::string>{"SLRDIM0", "SLDONE"}));

        // The box of the start, a record of the prompt log's form on the error output; its default answer taken.
        const QString damaged = QString::fromStdString("The settings file \"" +
                                                       (home.Path() / "Dunmarle.ini").string() + "\" is damaged: ");
        const auto boxed = [&] {
            for (const PrompterLogRecord& box : ReadPrompterLog(home.Path() / "stderr.txt")) {
                if (box.Kind == "message" && box.Title == "Dunmarle" && box.Text.startsWith(damaged)) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(boxed, HangMs())) << server.Errors();
        // The updater it started looked for a display of its own, found none and ended, saying so where the server
        // writes.
        const std::string updaterLine = NeedsDisplayLine("pellwick", why);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.Errors().find(updaterLine) != std::string::npos; }, HangMs()))
            << server.Errors();

        // A second start in the folder: its box that the server runs already goes to its error output, answered,
        // and it ends with 0.
        const Ended second = RunToEnd("dunmarle", {}, Meeting(way.Environment), home.Path());
        EXPECT_EQ(second.Code, 0) << second.Errors;
        EXPECT_EQ(second.Errors.rfind(ServerLine(why), 0), 0u) << second.Errors;
        EXPECT_NE(second.Errors.find("\nmessage\tValidator Server\tThe application is allready running.\n"),
                  std::string::npos)
            << second.Errors;

        // It still serves; SIGTERM ends it in order: its display told, its lock given back.
        display->Send("P\0"s);
        EXPECT_EQ(display->Next(), std::optional<std::string>("P"));
        EXPECT_EQ(server.Terminate(), 0);
        EXPECT_EQ(display->Next(), std::optional<std::string>("DISCON"));
        EXPECT_FALSE(fs::exists(home.Path() / "Dunmarle.lock"));
        // Said once, at the start.
        EXPECT_EQ(server.Errors().find(ServerLine(why), 1), std::string::npos) << server.Errors();
    }
}

TEST(NoDisplay, TheDisplayAndTheUpdaterEndAtOnceAndSayWhy)
{
    const NoDisplays ways;
    for (const std::string program : {"kestrav", "pellwick"}) {
        for (const NoDisplay& way : ways.Ways()) {
            SCOPED_TRACE(program + ", " + way.What);
            TempHome home;
            WriteFolderOf(program, home);
            fs::create_directories(home.RuntimeDir());
            const Snapshot folder = Take(home.Path());
            const Snapshot runtime = Take(home.RuntimeDir());

            const Ended ended =
                RunToEnd(program, program == "pellwick" ? QStringList{QStringLiteral("-s")} : QStringList{},
                         Meeting(way.Environment), home.Path());
            EXPECT_EQ(ended.Code, ExitNoDisplay) << ended.Errors;
            const std::string why =
                SaidWhy(way, ended.Errors, [&program](const std::string& w) { return NeedsDisplayLine(program, w); });
            EXPECT_EQ(ended.Errors, NeedsDisplayLine(program, why));
            EXPECT_EQ(Differences(folder, Take(home.Path())), "");
            EXPECT_EQ(Differences(runtime, Take(home.RuntimeDir())), "");
        }
    }
}

// On a platform that shows no window to anyone, chosen by the user, every program runs, and each box it would show
// goes to its error output with its default answer (the updater's with the answer that changes nothing): a second
// server in a folder where one runs ends at once, as do a display and an updater whose folder does not let them
// start.
TEST(NoDisplay, OnAPlatformThatShowsNothingTheBoxesGoToTheErrorOutput)
{
    for (const std::string platform : {"offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        const std::vector<std::string> chosen = {"QT_QPA_PLATFORM=" + platform};
        const std::string shows =
            "the platform \"" + platform + "\" that QT_QPA_PLATFORM chooses shows no window to anyone";
        TempHome home;
        ServerProcess server(home);
        ASSERT_TRUE(server.Start(60000, false, {}, ServerMeeting(chosen))) << server.Errors();
        EXPECT_EQ(server.Errors().rfind("dunmarle: " + shows +
                                            ", so the server runs without its windows; each of its boxes goes to the "
                                            "error output and takes its default answer.\n",
                                        0),
                  0u)
            << server.Errors();
        const Ended second = RunToEnd("dunmarle", {}, Meeting(chosen), home.Path());
        EXPECT_EQ(second.Code, 0) << second.Errors;
        EXPECT_NE(second.Errors.find("\nmessage\tValidator Server\tThe application is allready running.\n"),
                  std::string::npos)
            << second.Errors;
        EXPECT_EQ(server.Terminate(), 0);

        // A display in an empty folder and an updater without its "update.txt" tell why in a box, and end.
        for (const std::string program : {"kestrav", "pellwick"}) {
            SCOPED_TRACE(program);
            TempHome empty;
            const Ended ended =
                RunToEnd(program, program == "pellwick" ? QStringList{QStringLiteral("-s")} : QStringList{},
                         Meeting(chosen), empty.Path());
            EXPECT_EQ(ended.Code, 1) << ended.Errors;
            // The updater's questions would change the installation and close programs: none is answered Yes here.
            const std::string line =
                program == "pellwick"
                    ? ", so nobody can agree to an update here: each box goes to the error output and every question "
                      "takes the answer that changes nothing.\n"
                    : ", so each of its boxes goes to the error output and takes its default answer.\n";
            EXPECT_EQ(ended.Errors.rfind(program + ": " + shows + line, 0), 0u) << ended.Errors;
            EXPECT_NE(ended.Errors.find("\nmessage\t"), std::string::npos) << ended.Errors;
        }
    }
}

// Without its windows nobody can move the server's ports: where it can listen on none of them it ends at once with
// its code and a line that says why; where it listens on some, it runs on.
TEST(NoDisplay, AServerWithoutWindowsThatListensOnNoPortEnds)
{
    struct Case {
        const char* What;
        std::vector<std::string> Environment;
    };
    const Case cases[] = {
        {"no display", {}},
        {"a platform that shows nothing", {"QT_QPA_PLATFORM=offscreen"}},
    };
    for (const Case& c : cases) {
        for (const bool someFree : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (someFree ? ", one port free" : ", every port taken"));
            TempHome home;
            const ServerPorts ports = FreeServerPorts();
            WriteServerSettings(home, ports, 60000);
            // Other programs hold the ports, on every address as the server would.
            std::vector<std::unique_ptr<QTcpServer>> holders;
            for (const int port : {ports.Validator, ports.Awacs, ports.Sim, ports.Molvy}) {
                if (someFree && port == ports.Awacs) {
                    continue;
                }
                holders.push_back(std::make_unique<QTcpServer>());
                ASSERT_TRUE(holders.back()->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port)));
            }
            ServerProcess server(home);
            ServerProcess::Options options = ServerMeeting(c.Environment);
            ASSERT_TRUE(server.Spawn(options));
            if (someFree) {
                std::optional<PlainPeer> display;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return !server.Running() || (display = PlainPeer::Connect(ports.Awacs)).has_value(); },
                    HangMs()));
                ASSERT_TRUE(display.has_value()) << server.Errors();
                EXPECT_EQ(server.Terminate(), 0) << server.Errors();
                continue;
            }
            EXPECT_EQ(server.Wait(std::chrono::milliseconds(HangMs())), ServerExitNoPort) << server.Errors();
            const std::string errors = server.Errors();
            EXPECT_NE(errors.find("The server could not listen on any port: it listens on none, so no peer can reach "
                                  "it.\n"),
                      std::string::npos)
                << errors;
            EXPECT_TRUE(errors.ends_with("dunmarle: the server listens on none of its ports, and without its windows "
                                         "they cannot be changed, so it ends.\n"))
                << errors;
            EXPECT_FALSE(fs::exists(home.Path() / "Dunmarle.lock"));
        }
    }
}

// An X server started for one program with -terminate ends when its last client leaves: the decision about the
// display must not be that client. Every program runs on it until it is told to end.
TEST(NoDisplay, AnXServerThatEndsWithItsLastClientServesEveryProgram)
{
    {
        OwnXServer x(true);
        ASSERT_FALSE(x.Display().empty()) << x.Errors();
        TempHome home;
        ServerProcess server(home);
        ASSERT_TRUE(server.Start(60000, false, {}, ServerMeeting({"DISPLAY=" + x.Display()}))) << server.Errors();
        EXPECT_TRUE(x.Running());
        EXPECT_EQ(server.Terminate(), 0) << server.Errors();
        EXPECT_EQ(server.Errors().find("dunmarle: no display"), std::string::npos) << server.Errors();
    }
    {
        OwnXServer x(true);
        ASSERT_FALSE(x.Display().empty()) << x.Errors();
        TempHome home;
        WriteFolderOf("kestrav", home);
        home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=0\r\n");
        fs::create_directories(home.RuntimeDir());
        QProcess kestrav;
        QProcessEnvironment environment = Meeting({"DISPLAY=" + x.Display()});
        environment.insert(QStringLiteral("HALVERN_PROMPTER"),
                           QString::fromStdString("log:" + (home.Path() / "prompts.log").string()));
        kestrav.setProcessEnvironment(environment);
        kestrav.start(QString::fromStdString(ProgramPath("kestrav").string()), {});
        ASSERT_TRUE(kestrav.waitForStarted(HangMs()));
        // Up: its main window is registered in the window directory.
        FileWindowDirectory directory(home.RuntimeDir());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return kestrav.state() != QProcess::Running ||
                       static_cast<bool>(directory.FindWindow("Kestrav v2.0.2"));
            },
            HangMs()))
            << kestrav.readAllStandardError().toStdString();
        ASSERT_EQ(kestrav.state(), QProcess::Running) << kestrav.readAllStandardError().toStdString();
        EXPECT_TRUE(x.Running());
        ::kill(static_cast<pid_t>(kestrav.processId()), SIGTERM);
        ASSERT_TRUE(kestrav.waitForFinished(HangMs()));
        EXPECT_EQ(kestrav.exitStatus(), QProcess::NormalExit) << kestrav.readAllStandardError().toStdString();
        EXPECT_EQ(kestrav.exitCode(), 0) << kestrav.readAllStandardError().toStdString();
    }
    {
        // The updater in a folder without its "update.txt" tells so in its box (the prompt log) and ends.
        OwnXServer x(true);
        ASSERT_FALSE(x.Display().empty()) << x.Errors();
        TempHome home;
        QProcessEnvironment environment = Meeting({"DISPLAY=" + x.Display()});
        environment.insert(QStringLiteral("HALVERN_PROMPTER"),
                           QString::fromStdString("log:" + (home.Path() / "prompts.log").string()));
        const Ended ended = RunToEnd("pellwick", {QStringLiteral("-s")}, environment, home.Path());
        EXPECT_EQ(ended.Code, 1) << ended.Errors;
        EXPECT_EQ(ReadPrompterLog(home.Path() / "prompts.log"),
                  (std::vector<PrompterLogRecord>{{QStringLiteral("message"), QStringLiteral("Error"),
                                                   QStringLiteral("File update.txt doesn't exist. Application will "
                                                                  "exit...")}}));
    }
}
