// The real programs where no display can be opened, as on a remote machine reached without X: started as
// processes with no platform chosen for them (no QT_QPA_PLATFORM, no WAYLAND_DISPLAY) and DISPLAY not set, or
// naming a display that no X server serves. The server says so in one line and runs without its windows: it
// relays and validates, its boxes go to its error output with their default answers, the updater it starts looks
// for a display of its own, and SIGTERM ends it in order. The display and the updater end at once with their code
// and one line that says why, and leave their folder as it was.
#include "appkit/DisplayCheck.h"
#include "appkit/LogPrompter.h"
#include "tests/display/FolderSnapshot.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnservedDisplay.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdlib>
#include <filesystem>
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

// A machine without a display: DISPLAY as it is set there (empty: not set), and why no display opens.
struct NoDisplay {
    std::string Display;
    std::string Why;
};

std::vector<NoDisplay> NoDisplays()
{
    std::vector<NoDisplay> ways = {{"", "DISPLAY is not set"}};
    if (const std::string unserved = UnservedDisplay(); !unserved.empty()) {
        ways.push_back({unserved, "the display \"" + unserved + "\" that DISPLAY names cannot be opened"});
    } else {
        ADD_FAILURE() << "every display :917 to :999 is served on this machine";
    }
    return ways;
}

// The test's environment without a platform chosen, with DISPLAY as given, and without the prompt log: a program
// started so meets the machine as it is.
QProcessEnvironment WithoutDisplay(const std::string& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "HALVERN_PROMPTER"}) {
        environment.remove(QString::fromLatin1(name));
    }
    if (!display.empty()) {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    }
    return environment;
}

// The one line the server starts with where it finds no display.
std::string ServerLine(const NoDisplay& none)
{
    return "dunmarle: no display can be opened (" + none.Why +
           "), so the server runs without its windows; it relays and validates as with them.\n";
}

// The one line of a program that needs a display and finds none.
std::string NeedsDisplayLine(const std::string& program, const NoDisplay& none)
{
    return program + ": needs a display to show its windows, and none can be opened (" + none.Why + ").\n";
}

} // namespace

TEST(NoDisplay, TheServerRunsWithoutItsWindowsAndSaysSo)
{
    for (const NoDisplay& none : NoDisplays()) {
        SCOPED_TRACE(none.Why);
        TempHome home;
        const ServerPorts ports = FreeServerPorts();
        // A line that the settings file does not allow: the server tells it in a box at its start, and goes on.
        WriteServerSettings(home, ports, 60000, false, "Not a settings line\r\n");
        // Auto-update on: the server starts the updater of its folder, which gets no platform from the server.
        home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=1\r\n");
        fs::create_symlink(ProgramPath("pellwick"), home.Path() / "pellwick");

        ServerProcess server(home);
        ServerProcess::Options options;
        options.RealBoxes = true;
        options.NoPlatform = true;
        options.Display = none.Display;
        ASSERT_TRUE(server.Spawn(options));
        std::optional<PlainPeer> display;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.Running() || (display = PlainPeer::Connect(ports.Awacs)).has_value(); }, HangMs));
        ASSERT_TRUE(display.has_value()) << "the server did not serve\n" << server.Errors();
        EXPECT_EQ(server.Errors().rfind(ServerLine(none), 0), 0u) << server.Errors();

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
        EXPECT_TRUE(QTest::qWaitFor(boxed, HangMs)) << server.Errors();
        // The updater it started looked for a display of its own, found none and ended, saying so where the server
        // writes.
        const std::string updaterLine = NeedsDisplayLine("pellwick", none);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.Errors().find(updaterLine) != std::string::npos; }, HangMs))
            << server.Errors();

        // A second start in the folder: its box that the server runs already goes to its error output, answered,
        // and it ends with 0.
        QProcess second;
        second.setProcessEnvironment(WithoutDisplay(none.Display));
        second.start(QString::fromStdString(ProgramPath("dunmarle").string()), {});
        ASSERT_TRUE(second.waitForFinished(HangMs)) << "the second start waits for a click";
        const std::string secondErrors = second.readAllStandardError().toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << secondErrors;
        EXPECT_EQ(second.exitCode(), 0) << secondErrors;
        EXPECT_EQ(secondErrors.rfind(ServerLine(none), 0), 0u) << secondErrors;
        EXPECT_NE(secondErrors.find("\nmessage\tValidator Server\tThe application is allready running.\n"),
                  std::string::npos)
            << secondErrors;

        // It still serves; SIGTERM ends it in order: its display told, its lock given back.
        display->Send("P\0"s);
        EXPECT_EQ(display->Next(), std::optional<std::string>("P"));
        EXPECT_EQ(server.Terminate(), 0);
        EXPECT_EQ(display->Next(), std::optional<std::string>("DISCON"));
        EXPECT_FALSE(fs::exists(home.Path() / "Dunmarle.lock"));
        // Said once, at the start.
        EXPECT_EQ(server.Errors().find(ServerLine(none), 1), std::string::npos) << server.Errors();
    }
}

TEST(NoDisplay, TheDisplayAndTheUpdaterEndAtOnceAndSayWhy)
{
    for (const std::string program : {"kestrav", "pellwick"}) {
        for (const NoDisplay& none : NoDisplays()) {
            SCOPED_TRACE(program + ", " + none.Why);
            TempHome home;
            if (program == "kestrav") {
                // No common.ini: a display that ran would start the updater.
                WriteProgramFolder(home, SampleProgramSettings());
            } else {
                home.WriteFile("update.txt",
                               "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:9/updates/\r\n"
                               "APPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
            }
            fs::create_directories(home.RuntimeDir());
            const Snapshot folder = Take(home.Path());
            const Snapshot runtime = Take(home.RuntimeDir());

            QProcess process;
            process.setProcessEnvironment(WithoutDisplay(none.Display));
            process.setWorkingDirectory(QString::fromStdString(home.Path().string()));
            process.start(QString::fromStdString(ProgramPath(program).string()),
                          program == "pellwick" ? QStringList{QStringLiteral("-s")} : QStringList{});
            ASSERT_TRUE(process.waitForFinished(HangMs)) << "it did not end";
            const std::string errors = process.readAllStandardError().toStdString();
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors;
            EXPECT_EQ(process.exitCode(), ExitNoDisplay) << errors;
            EXPECT_EQ(errors, NeedsDisplayLine(program, none));
            EXPECT_EQ(process.readAllStandardOutput().toStdString(), "");
            EXPECT_EQ(Differences(folder, Take(home.Path())), "");
            EXPECT_EQ(Differences(runtime, Take(home.RuntimeDir())), "");
        }
    }
}
