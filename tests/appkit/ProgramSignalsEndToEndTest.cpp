// The quit signals of the real programs, as a user meets them: started with `nohup PROGRAM &` in an interactive
// shell on a pseudo-terminal, each program outlives the terminal's closing (the hang-up it was started to ignore
// stays ignored), and a SIGTERM then ends it in order; and a signal that comes just as a program takes its lock
// ends it with no lock left.
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/MadeWatch.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// The mask of a process's status line ("SigIgn", "SigCgt"): bit n - 1 for signal n.
std::uint64_t SignalMask(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
        }
    }
    return 0;
}

bool Has(std::uint64_t mask, int signal)
{
    return ((mask >> (signal - 1)) & 1U) != 0;
}

// While it lives, the test process takes on the orphans of its children's children, as init would: a program
// that outlives the terminal's shell becomes the test's child, whose end and exit code the test can then see.
class AdoptsOrphans {
public:
    AdoptsOrphans() { ok_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~AdoptsOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    AdoptsOrphans(const AdoptsOrphans&) = delete;
    AdoptsOrphans& operator=(const AdoptsOrphans&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// The exit code of a child that has ended (128 + the signal's number when a signal ended it); nothing while it
// runs, after boundMs.
std::optional<int> WaitForChild(pid_t pid, int boundMs)
{
    std::optional<int> code;
    [[maybe_unused]] const bool ended = QTest::qWaitFor(
        [&] {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return code.has_value();
        },
        boundMs);
    return code;
}

ino_t InodeOf(const fs::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The update site the updater asks: it takes the connection and never answers.
struct SilentSite {
    QTcpServer server;
    bool Listen() { return server.listen(QHostAddress::LocalHost, 0); }
    bool Asked() const { return server.hasPendingConnections(); }
};

// A program of this build, by its path: in HALVERN_BIN_DIR, which the tests' runner sets.
QString ProgramPath(const std::string& name)
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    return QString::fromStdString((fs::path(bin != nullptr ? bin : ".") / name).string());
}

enum class Program { Display, Server, Updater, Headless };

std::string NameOf(Program program)
{
    switch (program) {
    case Program::Display:
        return "kestrav";
    case Program::Server:
        return "dunmarle";
    case Program::Updater:
        return "pellwick";
    case Program::Headless:
        return "kestrav_headless";
    }
    return {};
}

} // namespace

// `nohup PROGRAM &` typed into an interactive shell on a pseudo-terminal, then the terminal closed: the shell ends
// and passes the hang-up on to its jobs, and the program, started to ignore it, runs on (the server still serves
// its display). A SIGTERM then ends it in order: its own exit code, its lock given back, its settings saved.
TEST(ProgramSignals, NohupKeepsAProgramWhenItsTerminalCloses)
{
    for (const Program program : {Program::Server, Program::Display, Program::Updater, Program::Headless}) {
        const std::string name = NameOf(program);
        SCOPED_TRACE(name);
        TempHome home;
        const AdoptsOrphans adopts;
        ASSERT_TRUE(adopts.Ok());
        std::string arguments;
        ServerPorts ports;
        SilentSite site;
        fs::path lock;
        switch (program) {
        case Program::Server:
            ports = FreeServerPorts();
            WriteServerSettings(home, ports, 60000, false, "[BYHAND]\r\nKEY=1\r\n");
            lock = home.Path() / "Dunmarle.lock";
            break;
        case Program::Display:
            WriteProgramFolder(home, SampleProgramSettings(), "0");
            lock = home.Path() / "Kestrav.lock";
            break;
        case Program::Updater:
            ASSERT_TRUE(site.Listen());
            home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:" +
                                             std::to_string(site.server.serverPort()) +
                                             "/updates/\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
            break;
        case Program::Headless:
            // No server runs on its ports: it tells that its connection was refused, and waits.
            ASSERT_TRUE(WriteDemoFolder(home.Path(), FreeServerPorts().Molvy));
            arguments = " 3600 " + PseudoTerminal::Quoted((home.RuntimeDir() / "shot.png").string());
            lock = home.Path() / "Kestrav.lock";
            break;
        }
        const ino_t settingsBefore = InodeOf(home.Path() / "Kestrav.ini");
        PseudoTerminal terminal(
            home.Path(),
            CurrentEnvironmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                    {"HALVERN_PROMPTER", "log:" + (home.Path() / "prompts.log").string()}}));
        ASSERT_TRUE(terminal.Started()) << terminal.Error();
        ASSERT_TRUE(terminal.Type("nohup " + BuiltProgram(name) + arguments + " &"));
        // The shell names the job it started in the background: "[1] PID".
        std::smatch job;
        const std::regex started(R"(\[1\] ([0-9]+))");
        ASSERT_TRUE(terminal.WaitUntil([&](const std::string& shown) { return std::regex_search(shown, started); }))
            << terminal.Shown();
        const std::string shown = terminal.Shown();
        ASSERT_TRUE(std::regex_search(shown, job, started));
        const pid_t pid = std::stoi(job[1].str());

        // Up, its quit signals heard: the server serves a display, the updater asks its site, the displays hold
        // their lock.
        std::optional<PlainPeer> display;
        const bool up = QTest::qWaitFor(
            [&] {
                if (!Has(SignalMask(pid, "SigCgt"), SIGTERM)) {
                    return false;
                }
                switch (program) {
                case Program::Server:
                    return display.has_value() || (display = PlainPeer::Connect(ports.Awacs)).has_value();
                case Program::Updater:
                    return site.Asked();
                default:
                    return fs::exists(lock);
                }
            },
            HangMs());
        ASSERT_TRUE(up) << "the program never came up\n" << terminal.Shown();
        if (display) {
            display->Send("NAWACS1\0P\0"s);
            ASSERT_FALSE(display->Until("P").empty());
        }

        terminal.Close();
        ASSERT_TRUE(terminal.WaitForShellEnd().has_value()) << "the shell outlived its terminal";
        // The shell has passed the hang-up on: the program ignores it and runs on.
        EXPECT_TRUE(Has(SignalMask(pid, "SigIgn"), SIGHUP)) << "the hang-up that nohup ignores is heard";
        EXPECT_TRUE(Has(SignalMask(pid, "SigCgt"), SIGTERM));
        if (display) {
            display->Send("P\0"s);
            EXPECT_EQ(display->Next(), std::optional<std::string>("P")) << "the server no longer serves";
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended with its terminal";

        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        const std::optional<int> code = WaitForChild(pid, HangMs());
        // The updater is still waiting for its site: ended there, it says that its check failed.
        const int orderly = program == Program::Updater ? 3 : 0;
        EXPECT_EQ(code, std::optional<int>(orderly)) << "not the orderly end";
        if (!lock.empty()) {
            EXPECT_FALSE(fs::exists(lock));
        }
        switch (program) {
        case Program::Server:
            EXPECT_EQ(display->Next(), std::optional<std::string>("DISCON"));
            EXPECT_EQ(home.ReadFile("Dunmarle.ini").find("BYHAND"), std::string::npos) << "not saved";
            break;
        case Program::Display:
            EXPECT_NE(InodeOf(home.Path() / "Kestrav.ini"), settingsBefore) << "not saved";
            break;
        case Program::Updater:
            // nohup sent what the program says to nohup.out in its folder.
            EXPECT_NE(home.ReadFile("nohup.out").find("ended by SIGTERM before the update site answered"),
                      std::string::npos)
                << home.ReadFile("nohup.out");
            break;
        default:
            break;
        }
        if (!code) {
            ::kill(pid, SIGKILL);
            WaitForChild(pid, HangMs());
        }
    }
}

// A quit signal that comes the moment a program has made its lock file (where the server once had no handler yet,
// and died of it with its lock left) ends the program in order: with its orderly exit code and no lock left.
TEST(ProgramSignals, ASignalAsAProgramTakesItsLockLeavesNoLock)
{
    for (const Program program : {Program::Server, Program::Display}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const std::string name = NameOf(program);
            SCOPED_TRACE(name + ", signal " + std::to_string(signal));
            TempHome home;
            std::string lockName;
            if (program == Program::Server) {
                WriteServerSettings(home, FreeServerPorts(), 60000);
                lockName = "Dunmarle.lock";
            } else {
                WriteProgramFolder(home, SampleProgramSettings(), "0");
                lockName = "Kestrav.lock";
            }
            MadeWatch watch(home.Path());
            ASSERT_TRUE(watch.Ok());
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompts.log").string()));
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.start(ProgramPath(name), {});
            ASSERT_TRUE(process.waitForStarted(HangMs()));
            ASSERT_TRUE(watch.Wait(lockName, HangMs())) << "no lock was made";
            ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
            ASSERT_TRUE(process.waitForFinished(HangMs()));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
            EXPECT_EQ(process.exitCode(), 0);
            EXPECT_FALSE(fs::exists(home.Path() / lockName)) << "the lock was left";
        }
    }
}
