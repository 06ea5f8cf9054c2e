// scripts/demo says what it finds and what it waits for, as a user meets it. A demo folder whose server's settings
// file cannot be read or gives no ports (damaged, cut, empty, a port that is none) is named with the file and why,
// with no line built from the server's default ports, and left exactly as it is; the demo does not say that it goes
// on with the folder. A wait for the lock of the folder above the demo folder, which another program holds, is said
// with its bound before it begins, ends when the lock comes or the bound passes, and a signal to the script ends it
// at once. Where DISPLAY names a display that cannot be opened (no X server serves it, or it never answers) the demo
// says why in one line and runs as without a display; where the display opens, the display program runs on it, also
// on an X server that ends with its last client. Each demo builds in a stand-in build folder of the test's own (this
// build's programs), so these tests run beside the others.
#include "tests/demo/DemoProcesses.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnservedDisplay.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DemoSays : StandInDemo {};

// How many times text is in what was said.
std::size_t Count(const std::string& said, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// The server's settings file of a demo folder as a user may find it, and what the demo then says of it.
struct SettingsCase {
    const char* What;
    // Changes the whole settings file that the demo wrote (its bytes given) into what the user finds.
    std::function<void(const fs::path& file, const std::string& whole)> Make;
    // What the demo says of the file after its path.
    std::string Says;
    // The script runs without the rights that let root read any file (as every other user does).
    bool AsAUser = false;
    // Before the advice: "readable" (it cannot be read) or "Mend" (it gives no ports).
    std::string Advice;
    // The line that names the file's owner, where it is not the user's own.
    std::string Owner;
};

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A demo folder whose server's settings file cannot be read or gives no ports: the demo names the file and why, says
// that it does not start and what the user can do, offers no line built from the server's default ports, starts
// nothing and leaves the folder exactly as it was (no lock file made there either). It does not say that it goes on
// with the folder. Root reads any file: the script then runs without the rights to (as every other user does) where
// the file's mode is what keeps it from being read.
TEST_F(DemoSays, ADemoFolderWhoseServerSettingsGiveNoPortsIsNamedWithWhyAndLeftAsItIs)
{
    const passwd* nobody = ::getpwnam("nobody");
    const std::string nobodyId = nobody != nullptr ? std::to_string(nobody->pw_uid) : "";
    const std::vector<SettingsCase> cases = {
        {"its mode 000", [](const fs::path& file, const std::string&) { fs::permissions(file, fs::perms::none); },
         " cannot be read (Permission denied).", true, "Make that file readable", ""},
        {"another user's, mode 600 (a demo once started with sudo)",
         [nobody](const fs::path& file, const std::string&) {
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
             if (nobody != nullptr) {
                 EXPECT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
             }
         },
         " cannot be read (Permission denied).", true, "Make that file readable",
         "That file belongs to nobody (user id " + nobodyId + "), not to "},
        {"cut at the end of its first port's line",
         [](const fs::path& file, const std::string& whole) {
             Write(file, whole.substr(0, whole.find('\n', whole.find("_PORT=")) + 1));
         },
         " does not give the server's ports (it has no VALIDATOR_PORT, KESTRAV_PORT or SIMULATOR_PORT).", false,
         "Mend that file", ""},
        {"cut in a key",
         [](const fs::path& file, const std::string& whole) { Write(file, whole.substr(0, whole.find("_PORT=") + 3)); },
         " is damaged (line 3 is neither a section nor a key).", false, "Mend that file", ""},
        {"other bytes after it",
         [](const fs::path& file, const std::string& whole) {
             Write(file, whole + std::string("\x00\x01\x02 PK\x03\x04", 8));
         },
         " is damaged (line 8 holds a character that is not text).", false, "Mend that file", ""},
        {"empty", [](const fs::path& file, const std::string&) { Write(file, ""); },
         " does not give the server's ports (it is empty).", false, "Mend that file", ""},
        {"a port that is none",
         [](const fs::path& file, const std::string& whole) {
             std::string bytes = whole;
             const std::size_t at = bytes.find("VALIDATOR_PORT=") + 15;
             bytes.replace(at, bytes.find('\r', at) - at, "fifty");
             Write(file, bytes);
         },
         " does not give the server's ports (its VALIDATOR_PORT, \"fifty\", is no port from 1 to 65535).", false,
         "Mend that file", ""},
    };
    const fs::path settings = home / "Dunmarle.ini";
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (!c.Owner.empty() && (::geteuid() != 0 || nobody == nullptr)) {
            // Only root gives a file to another user here.
            continue;
        }
        ASSERT_TRUE(WriteDemoFolder(home, base));
        c.Make(settings, FileText(settings));
        const std::set<std::string> before = FolderEntries(home);
        struct stat was {};
        ASSERT_EQ(::lstat(settings.c_str(), &was), 0);
        QStringList wrapper;
        if (c.AsAUser && ::geteuid() == 0) {
            wrapper = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                       "--bounding-set=-dac_override,-dac_read_search"};
        }
        DemoScript demo(home, base, Built(), wrapper);
        EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
        const std::string said = demo.Output();
        const std::size_t at = said.find("scripts/demo: the demo cannot use its folder " + home.string() + ": " +
                                         settings.string() + c.Says);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find(c.Owner, at), std::string::npos) << said;
        EXPECT_NE(said.find("The demo does not start and leaves the folder as it is. " + c.Advice +
                                ", or name another DEMO_HOME\n(for a fresh demo folder, remove that one).",
                            at),
                  std::string::npos)
            << said;
        // Nothing built from default values, nothing of going on.
        for (const char* never : {"DEMO_BASE_PORT=", "was made for ports", "listens on ports",
                                  "goes on with its folder", "The demo runs in"}) {
            EXPECT_EQ(said.find(never), std::string::npos) << never << "\n" << said;
        }
        EXPECT_EQ(FolderEntries(home), before) << said;
        struct stat is {};
        ASSERT_EQ(::lstat(settings.c_str(), &is), 0);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_uid, was.st_uid);
        EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        fs::remove_all(home);
    }
}

// The flock process of the demo (its wait for a lock), where it is in the demo's group.
std::vector<LeftProcess> LockWaits(pid_t group)
{
    std::vector<LeftProcess> found;
    for (LeftProcess& p : ProcessesLeft(group)) {
        if (p.Command.rfind("flock -w", 0) == 0) {
            found.push_back(std::move(p));
        }
    }
    return found;
}

// Another program holds the lock of the folder that the demo folder is in (a start stopped with Ctrl+Z at that
// moment holds it so): the demo says at once that it waits for it and for how long, before any folder is made. The
// lock given back, the demo goes on and runs. A SIGTERM to the script alone (as a service manager sends it) ends the
// wait at once: the wait here is stopped, so that it could never end by itself, and the demo ends all the same, with
// nothing of it left and nothing made. A lock that does not come within the bound: the demo says so once, goes on
// without it and runs, and waits no second time.
TEST_F(DemoSays, AWaitForTheLockOfTheFolderAboveIsSaidAndASignalEndsIt)
{
    const std::string waits = "The demo waits up to 30 seconds for the lock of " + homes.string() +
                              ", the folder its folder is in: another program\nholds it";

    // Given back while the demo waits.
    {
        HeldLock above(homes);
        ASSERT_TRUE(above.Held());
        DemoScript demo(home, base, Built());
        ASSERT_TRUE(demo.Says(waits, HangMs())) << demo.Output();
        EXPECT_TRUE(FolderEntries(homes).empty());
        above.Release();
        ASSERT_TRUE(demo.Says("The demo runs in", HangMs())) << demo.Output();
        EXPECT_EQ(Count(demo.Output(), "The demo waits up to 30 seconds for the lock of"), 1u) << demo.Output();
        EXPECT_TRUE(demo.Stop());
        fs::remove_all(home);
    }

    // Ended by a signal to the script alone.
    {
        HeldLock above(homes);
        ASSERT_TRUE(above.Held());
        DemoScript demo(home, base, Built());
        ASSERT_TRUE(demo.Says(waits, HangMs())) << demo.Output();
        ASSERT_TRUE(QTest::qWaitFor([&] { return LockWaits(demo.Pid()).size() == 1; }, HangMs()))
            << Named(ProcessesLeft(demo.Pid()));
        const pid_t wait = LockWaits(demo.Pid()).front().Pid;
        ASSERT_EQ(::kill(wait, SIGSTOP), 0);
        demo.SignalScript(SIGTERM);
        EXPECT_EQ(demo.Ended(HangMs()), 128 + SIGTERM) << demo.Output();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid()).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid()));
        EXPECT_TRUE(FolderEntries(homes).empty());
        EXPECT_TRUE(above.Held());
    }

    // Not given back within the bound.
    HeldLock above(homes);
    ASSERT_TRUE(above.Held());
    DemoScript demo(home, base, Built());
    ASSERT_TRUE(demo.Says(waits, HangMs())) << demo.Output();
    ASSERT_TRUE(demo.Says("The demo runs in", HangMs())) << demo.Output();
    EXPECT_NE(demo.Output().find("scripts/demo: the lock of " + homes.string() +
                                 " did not come within 30 seconds; the demo goes on without it."),
              std::string::npos)
        << demo.Output();
    EXPECT_EQ(Count(demo.Output(), "The demo waits up to 30 seconds for the lock of"), 1u) << demo.Output();
    EXPECT_TRUE(demo.Stop());
    ExpectNoLockLeft(home, demo.Output());
}

// DISPLAY names a display that cannot be opened (a stale DISPLAY of an ssh session): no X server serves it, or it
// never answers. The demo says why in one line (having said first that it waits, for the one that does not answer)
// and runs as without a display: the headless display saves its screenshots, the demo names them and ends with 0, and
// nothing of it is left.
TEST_F(DemoSays, WhereTheDisplayCannotBeOpenedTheDemoSaysWhyAndRunsWithoutOne)
{
    const SilentDisplay silent;
    const struct {
        const char* What;
        std::string Display;
        // What the demo says of it: its waiting, where it says that, and then why it runs without one.
        std::string Waits;
        std::string Why;
    } cases[] = {
        {"no X server serves it", UnservedDisplay(), "",
         "scripts/demo: no display can be opened (the display \"" + UnservedDisplay() +
             "\" that DISPLAY names cannot be opened), so the demo runs without one, as where DISPLAY is not set."},
        {"it never answers", silent.Name(),
         "The demo waits up to 10 seconds for the display \"" + silent.Name() + "\" to answer.",
         "scripts/demo: no display can be opened (the display \"" + silent.Name() +
             "\" that DISPLAY names does not answer), so the demo runs without one, as where DISPLAY is not set."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.What) + ": " + c.Display);
        ASSERT_NE(c.Display, "") << "no display name found for the case";
        DemoScript demo(home, base, Built({{"DISPLAY", QString::fromStdString(c.Display)}, {"DEMO_SECONDS", "1"}}));
        EXPECT_EQ(demo.Ended(HangMs()), 0) << demo.Output();
        const std::string said = demo.Output();
        const std::size_t why = said.find(c.Why);
        EXPECT_NE(why, std::string::npos) << said;
        if (!c.Waits.empty()) {
            EXPECT_LT(said.find(c.Waits), why) << said;
        }
        EXPECT_EQ(Count(said, "no display can be opened"), 1u) << said;
        const std::string shots = "Screenshots: " + (home / "demo-screenshot.png").string() + " and " +
                                  (home / "demo-screenshot-simulator.png").string() + "\n";
        EXPECT_NE(said.find(shots), std::string::npos) << said;
        EXPECT_TRUE(fs::is_regular_file(home / "demo-screenshot.png"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid(), home));
        ExpectNoLockLeft(home, said);
    }
}

// The value of variable name in the environment that process pid started with; nullopt where it has none.
std::optional<std::string> StartedWith(pid_t pid, const std::string& name)
{
    const std::string environment = FileText("/proc/" + std::to_string(pid) + "/environ");
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        const std::string entry = environment.substr(at, end - at);
        if (entry.rfind(name + "=", 0) == 0) {
            return entry.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return std::nullopt;
}

// A socket file at path that no program listens on (a connection to it is refused), as a session bus that has ended
// leaves it; false where it cannot be made.
bool DeadSocket(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.string().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

// An X server of the test's own that ends with its last client (Xvfb -terminate), as a display started for one
// program does. The demo's check of the display keeps its connection while the display program opens the display
// again: the display program runs on it with its windows (it takes its folder's lock), the X server still runs, and
// when the display program ends (SIGTERM, as a task manager ends it) the demo ends with its code, 0, nothing of it is
// left, and the X server ends. Where the session has no bus that the bus library takes as its own (an X server
// started for the demo, an ssh session, a shell after `su` without `-` whose XDG_RUNTIME_DIR holds the first user's
// bus socket), the display program is given an address where no bus can be, so that no session bus is started for it
// (where dbus-x11 is installed the toolkit would start one, which would run on with a connection to the X server), and
// nothing is said of a bus; a bus the user names, or the session's own socket in XDG_RUNTIME_DIR, is the one the
// display program uses (the demo names none).
TEST_F(DemoSays, OnAServerThatEndsWithItsLastClientTheDisplayProgramRuns)
{
    const std::string usersBus = "unix:path=" + (temp.Path() / "users-bus").string();
    const std::string noBus = "unix:path=/dev/null";
    const fs::path runtime = temp.Path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ASSERT_TRUE(DeadSocket(runtime / "bus"));
    const passwd* nobody = ::getpwnam("nobody");
    const struct {
        const char* What;
        QString Bus;
        // XDG_RUNTIME_DIR names the folder of the socket, which belongs to another user (nobody) where OtherUsers.
        bool Runtime;
        bool OtherUsers;
        std::optional<std::string> Given;
    } cases[] = {
        {"no session bus named", QString(), false, false, noBus},
        {"the user's session bus named", QString::fromStdString(usersBus), false, false, usersBus},
        {"the session's own bus socket", QString(), true, false, std::nullopt},
        {"another user's bus socket (after su without -)", QString(), true, true, noBus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.OtherUsers) {
            // Only root gives a file to another user here.
            if (::geteuid() != 0 || nobody == nullptr) {
                std::cerr << "Skipped the case \"" << c.What << "\": only root can give the socket to another user.\n";
                continue;
            }
            ASSERT_EQ(::lchown((runtime / "bus").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        OwnXServer server(true, "1280x1024x24");
        ASSERT_FALSE(server.Display().empty()) << server.Errors();

        DemoScript demo(home, base,
                        Built({{"DISPLAY", QString::fromStdString(server.Display())},
                               {"DBUS_SESSION_BUS_ADDRESS", c.Bus},
                               {"XDG_RUNTIME_DIR", c.Runtime ? QString::fromStdString(runtime.string()) : QString()}}));
        ASSERT_TRUE(demo.Says("Close the display program to end the demo.", HangMs())) << demo.Output();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(home / "Kestrav.lock") || !demo.Running(); }, HangMs()));
        ASSERT_TRUE(fs::exists(home / "Kestrav.lock")) << demo.Output();
        EXPECT_TRUE(server.Running());
        EXPECT_EQ(demo.Output().find("no display can be opened"), std::string::npos) << demo.Output();

        std::vector<LeftProcess> displays;
        for (LeftProcess& p : ProcessesLeft(demo.Pid())) {
            if (p.Command == StandInBuild::RealProgram("kestrav").string() ||
                p.Command == (build.Path() / "bin" / "kestrav").string()) {
                displays.push_back(std::move(p));
            }
        }
        ASSERT_EQ(displays.size(), 1u) << Named(ProcessesLeft(demo.Pid()));
        EXPECT_EQ(StartedWith(displays.front().Pid, "DBUS_SESSION_BUS_ADDRESS"), c.Given);
        ASSERT_EQ(::kill(displays.front().Pid, SIGTERM), 0);
        EXPECT_EQ(demo.Ended(HangMs()), 0) << demo.Output();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid(), home));
        ExpectNoLockLeft(home, demo.Output());
        // Its last client gone, the X server ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !server.Running(); }, HangMs())) << server.Errors();
        if (c.Given == noBus) {
            for (const char* noise : {"D-Bus", "dbus", "DBus", "DBUS", "session bus"}) {
                EXPECT_EQ(demo.Output().find(noise), std::string::npos) << noise << "\n" << demo.Output();
            }
        }
        fs::remove_all(home);
    }
}

// A socket of the session bus that takes connections and never answers, as a bus whose program is stopped (Ctrl+Z,
// SIGSTOP) is: a socket file that listens, held by a stopped process of the test's own (a fork that keeps nothing else
// open), for as long as the object lives.
class StoppedBus {
public:
    explicit StoppedBus(const fs::path& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.string().size() >= sizeof address.sun_path) {
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.string().size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) {
            return;
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 64) == 0) {
            pid_ = ::fork();
            if (pid_ == 0) {
                ::dup2(fd, 3);
                ::close_range(4, ~0U, 0);
                ::raise(SIGSTOP);
                for (;;) {
                    ::pause();
                }
            }
            int status = 0;
            if (pid_ > 0 && (::waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status))) {
                pid_ = -1;
            }
        }
        ::close(fd);
    }
    ~StoppedBus() { End(); }
    // Ends the process: the socket closes, and a program that waits for an answer on it is told that the bus has gone.
    void End()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    StoppedBus(const StoppedBus&) = delete;
    StoppedBus& operator=(const StoppedBus&) = delete;
    // The stopped process; -1 where the socket could not be made.
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A session bus that takes the connection and never answers (its program stopped): the server on a display waits for
// it at its start for good. The demo says, once its wait has become long, that it waits for its server and for how
// long; when that bound has passed it says that its server has not begun to listen within it and that its ports are
// free (not that another program holds them), names the stopped program of the bus and what the user can do, and ends
// with 1, nothing of it left.
TEST_F(DemoSays, WhereTheSessionBusNeverAnswersTheDemoSaysThatItsServerHasNotBegunToListen)
{
    const fs::path socket = temp.Path() / "bus";
    StoppedBus bus(socket);
    ASSERT_GT(bus.Pid(), 0);
    const std::string pid = std::to_string(bus.Pid());
    OwnXServer server(false);
    ASSERT_FALSE(server.Display().empty()) << server.Errors();

    DemoScript demo(home, base,
                    Built({{"DISPLAY", QString::fromStdString(server.Display())},
                           {"DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + socket.string())}}));
    // Once the demo has said all it says, the bus is ended: the server, told to end, hears it then, as it does when
    // the user lets the bus go on, and the demo need not wait until it kills it.
    EXPECT_TRUE(demo.Says("DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null scripts/demo", HangMs())) << demo.Output();
    bus.End();
    EXPECT_EQ(demo.Ended(HangMs()), 1) << demo.Output();
    const std::string said = demo.Output();
    const std::string ports = std::to_string(base) + " to " + std::to_string(base + 3);
    const std::size_t waits = said.find("The demo waits up to 30 seconds for its server (dunmarle, pid ");
    const std::size_t stops = said.find(") has not begun to listen on its ports within 30 seconds, so the demo stops.");
    EXPECT_NE(waits, std::string::npos) << said;
    EXPECT_NE(stops, std::string::npos) << said;
    EXPECT_LT(waits, stops) << said;
    EXPECT_EQ(Count(said, "The demo waits up to 30 seconds for its server"), 1u) << said;
    EXPECT_NE(said.find("scripts/demo: the demo's server (dunmarle, pid "), std::string::npos) << said;
    EXPECT_NE(said.find("Ports " + ports + " are free: no program listens on them."), std::string::npos) << said;
    EXPECT_NE(said.find("The session bus that the demo's programs use (unix:path=" + socket.string() +
                        ") does not answer: its program\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("(pid " + pid +
                        ") is stopped, and a server on a display waits at its start until that bus "
                        "answers."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("on (kill -CONT " + pid +
                        "), or run the demo without it: "
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null scripts/demo"),
              std::string::npos)
        << said;
    for (const char* never : {"End the program that holds them", "is taken by", "are taken by", "cannot listen"}) {
        EXPECT_EQ(said.find(never), std::string::npos) << never << "\n" << said;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
        << Named(ProcessesLeft(demo.Pid(), home));
}

// A port of 127.0.0.1 that is bound and not listened on, for as long as the object lives: a connection to it is
// refused, and no other program can listen on it meanwhile.
class ClosedPort {
public:
    ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~ClosedPort()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// Where the display's start fails or it does not connect to the demo's server, the demo without a display does not
// call its run a success: it ends with the display's exit code, not 0, and the reason is on its output, before the
// line that says where it is. A Kestrav.ini that is empty (the display's box: no theaters), one cut before its
// phonebook (no server to connect to), one whose display port is where no server listens.
TEST_F(DemoSays, WithoutADisplayARunThatFailedOrDidNotConnectSaysWhyAndIsNoSuccess)
{
    const ClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    const fs::path settings = home / "Kestrav.ini";
    const struct {
        const char* What;
        std::function<std::string(const std::string& whole)> Make;
        int Code;
        // What the display says, then what the demo says.
        std::string Why;
        std::string Says;
    } cases[] = {
        {"empty", [](const std::string&) { return std::string(); }, 4,
         "kestrav_headless: box \"KestravS v2.0\": No Theaters are installed. Exiting now...",
         "scripts/demo: no screenshot was written (kestrav_headless ended with exit code 4 and said why above), so "
         "this "
         "demo has none."},
        {"cut before its phonebook", [](const std::string& whole) { return whole.substr(0, whole.find("[CONNLIST]")); },
         1,
         "kestrav_headless: the display did not connect to a server: its phonebook (Kestrav.ini in " + home.string() +
             ") has no entry, so the pictures show no air picture",
         "scripts/demo: the run without a display failed (kestrav_headless ended with exit code 1 and said why "
         "above)."},
        {"a display port where no server listens",
         [&closed](const std::string& whole) {
             std::string bytes = whole;
             const std::size_t at = bytes.find("CONNPORT=") + 9;
             bytes.replace(at, bytes.find('\r', at) - at, std::to_string(closed.Port()));
             return bytes;
         },
         1,
         "kestrav_headless: the display is not connected to the server of its first phonebook entry (\"Local server\", "
         "127.0.0.1 port " +
             std::to_string(closed.Port()) + ")",
         "scripts/demo: the run without a display failed (kestrav_headless ended with exit code 1 and said why "
         "above)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(WriteDemoFolder(home, base));
        Write(settings, c.Make(FileText(settings)));
        DemoScript demo(home, base, Built({{"DEMO_SECONDS", "1"}}));
        EXPECT_EQ(demo.Ended(HangMs()), c.Code) << demo.Output();
        const std::string said = demo.Output();
        const std::size_t why = said.find(c.Why);
        EXPECT_NE(why, std::string::npos) << said;
        EXPECT_GT(said.find(c.Says), why) << said;
        EXPECT_NE(said.find(c.Says), std::string::npos) << said;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
            << Named(ProcessesLeft(demo.Pid(), home));
        fs::remove_all(home);
    }
}

// A copy of the demo's scripts in a source tree of the test's own (root), so that the folders the demo names by
// default (build/demo-home-<base>, build/release) are below the test's folder; the script's path.
fs::path CopiedScripts(const fs::path& root)
{
    fs::create_directories(root / "scripts");
    for (const char* name : {"demo", "install-deps"}) {
        fs::copy_file(fs::path(HALVERN_SOURCE_DIR) / "scripts" / name, root / "scripts" / name);
        fs::permissions(root / "scripts" / name, fs::perms::owner_all);
    }
    return root / "scripts" / "demo";
}

// Each bad value of a variable that changes the demo is named in one line, with what the variable takes; the demo
// ends with 2 and makes nothing (no demo folder, no build folder, nothing beside them). A folder value is judged by the
// folder it names: every name of the root folder is refused, and so is a name of blanks only and one that holds a
// control character. A value is shown in one line, its control characters escaped. Two bad values: a line each. (A
// cmake first on the demo's PATH fails, so that a value let through by mistake builds nothing anywhere.)
TEST_F(DemoSays, ABadValueOfADemoVariableIsNamedInOneLineAndNothingIsMade)
{
    const fs::path root = temp.Path() / "tree";
    const fs::path script = CopiedScripts(root);
    const fs::path file = temp.Path() / "a-file";
    std::ofstream(file) << "x";
    const fs::path noBuild = temp.Path() / "no-build";
    fs::create_directories(noBuild);
    std::ofstream(noBuild / "cmake")
        << "#!/usr/bin/env bash\necho 'cmake: the test builds nothing here' >&2\nexit 99\n";
    fs::permissions(noBuild / "cmake", fs::perms::owner_all);
    const QString path = QString::fromStdString(noBuild.string()) + ":" + qEnvironmentVariable("PATH");
    const std::string ownHome = "a folder of the demo's own";
    const std::string ownBuild = "a folder of its own for the build";
    const struct {
        const char* Variable;
        QString Value;
        std::string Takes;
        // How the value is shown, where not as it is, and what the line says it is, where it says that.
        std::string Shown;
        std::string Is;
    } cases[] = {
        {"DEMO_BASE_PORT", "abc", "a port number from 1 to 65532", "", ""},
        {"DEMO_BASE_PORT", "0", "a port number from 1 to 65532", "", ""},
        {"DEMO_BASE_PORT", "65533", "a port number from 1 to 65532", "", ""},
        {"DEMO_BASE_PORT", "5554 ", "a port number from 1 to 65532", "", ""},
        {"DEMO_BASE_PORT", "99999999999999999999", "a port number from 1 to 65532", "", ""},
        {"DEMO_BASE_PORT", "\x1b[2J5554", "a port number from 1 to 65532", "\\x1B[2J5554", ""},
        {"DEMO_SECONDS", "abc", "a whole number of seconds from 1 to 86400", "", ""},
        {"DEMO_SECONDS", "0", "a whole number of seconds from 1 to 86400", "", ""},
        {"DEMO_SECONDS", "-5", "a whole number of seconds from 1 to 86400", "", ""},
        {"DEMO_SECONDS", "12\n", "a whole number of seconds from 1 to 86400", "12\\n", ""},
        {"DEMO_CLOCK", "0.5", "a number from 1 to 1000", "", ""},
        {"DEMO_CLOCK", "fast", "a number from 1 to 1000", "", ""},
        {"DEMO_CLOCK", "1e3", "a number from 1 to 1000", "", ""},
        {"DEMO_CLOCK", "1000.5", "a number from 1 to 1000", "", ""},
        {"HALVERN_JOBS", "0", "a whole number of compile jobs from 1 to 1024", "", ""},
        {"HALVERN_JOBS", "four", "a whole number of compile jobs from 1 to 1024", "", ""},
        {"DEMO_HOME", "/", ownHome, "", "the root folder"},
        {"DEMO_HOME", "//", ownHome, "", "the root folder"},
        {"DEMO_HOME", "/.", ownHome, "", "the root folder"},
        {"DEMO_HOME", "/tmp/..", ownHome, "", "the root folder"},
        {"DEMO_HOME", "/usr/..", ownHome, "", "the root folder"},
        {"DEMO_HOME", " ", ownHome, "", "blanks only"},
        {"DEMO_HOME", "   ", ownHome, "", "blanks only"},
        {"DEMO_HOME", "/tmp/demo\nhome", ownHome, "/tmp/demo\\nhome", "a name with a control character"},
        {"DEMO_HOME", "/tmp/demo\xc2\x9bhome", ownHome, "/tmp/demo\\u009Bhome", "a name with a control character"},
        {"HALVERN_DEMO_BUILD", "/", ownBuild, "", "the root folder"},
        {"HALVERN_DEMO_BUILD", "/.", ownBuild, "", "the root folder"},
        {"HALVERN_DEMO_BUILD", "/tmp/../", ownBuild, "", "the root folder"},
        {"HALVERN_DEMO_BUILD", " ", ownBuild, "", "blanks only"},
        {"HALVERN_DEMO_BUILD", "/tmp/build\t\\1", ownBuild, "/tmp/build\\t\\\\1", "a name with a control character"},
        {"HALVERN_DEMO_BUILD", QString::fromStdString(file.string()), ownBuild, "", "which is not a folder"},
    };
    const std::set<std::string> before = FolderEntries(temp.Path());
    for (const auto& c : cases) {
        const std::string value = c.Value.toStdString();
        const std::string shown = c.Shown.empty() ? value : c.Shown;
        SCOPED_TRACE(std::string(c.Variable) + "=" + shown);
        // The variable's value last, over the stand-in build's.
        DemoScript demo(home, base,
                        {{"PATH", path},
                         {"HALVERN_DEMO_BUILD", QString::fromStdString(build.Path().string())},
                         {c.Variable, c.Value}},
                        {}, script);
        EXPECT_EQ(demo.Ended(HangMs()), 2) << demo.Output();
        const std::string said = demo.Output();
        const std::string line = "scripts/demo: " + std::string(c.Variable) + " is \"" + shown + "\"" +
                                 (c.Is.empty() ? "" : ", " + c.Is + ", but it takes " + c.Takes);
        EXPECT_EQ(said.rfind(line, 0), 0u) << said;
        EXPECT_NE(said.find(", but it takes " + c.Takes), std::string::npos) << said;
        EXPECT_EQ(Count(said, "\n"), 1u) << said;
        EXPECT_EQ(FolderEntries(temp.Path()), before) << said;
    }

    DemoScript demo(home, base, Built({{"DEMO_SECONDS", "soon"}, {"DEMO_BASE_PORT", "70000"}}), {}, script);
    EXPECT_EQ(demo.Ended(HangMs()), 2) << demo.Output();
    EXPECT_EQ(Count(demo.Output(), "\n"), 2u) << demo.Output();
    EXPECT_NE(demo.Output().find("scripts/demo: DEMO_BASE_PORT is \"70000\""), std::string::npos) << demo.Output();
    EXPECT_NE(demo.Output().find("scripts/demo: DEMO_SECONDS is \"soon\""), std::string::npos) << demo.Output();
    EXPECT_EQ(FolderEntries(temp.Path()), before) << demo.Output();
}

// A number with leading zeros is the decimal number it shows (a shell reads 047330 as octal), in its normal form
// everywhere: the ports, the demo folder's name, what the demo says.
TEST_F(DemoSays, ANumberWithLeadingZerosIsTheDecimalNumberItShows)
{
    const fs::path root = temp.Path() / "tree";
    const fs::path script = CopiedScripts(root);
    const fs::path folder = root / "build" / ("demo-home-" + std::to_string(base));
    DemoScript demo(home, base,
                    Built({{"DEMO_BASE_PORT", "0" + QString::number(base)},
                           {"DEMO_HOME", QString()},
                           {"DEMO_SECONDS", "03600"},
                           {"DEMO_CLOCK", "01.50"},
                           {"HALVERN_JOBS", "01"}}),
                    {}, script);
    ASSERT_TRUE(demo.Says("The demo runs in", HangMs())) << demo.Output();
    EXPECT_NE(demo.Output().find("The demo runs in " + folder.string() + "; its server listens on ports " +
                                 std::to_string(base) + " to " + std::to_string(base + 3) + "."),
              std::string::npos)
        << demo.Output();
    EXPECT_TRUE(fs::is_regular_file(folder / "Dunmarle.ini"));
    for (const std::string& name : FolderEntries(root / "build")) {
        EXPECT_EQ(name.find("demo-home-0"), std::string::npos) << name;
    }
    EXPECT_TRUE(demo.Stop());
    ExpectNoLockLeft(folder, demo.Output());
}

// A stand-in of flock, first on the demo's PATH, for file systems that take no locks: for a file or folder below one of
// the folders that NO_LOCKS_UNDER lists (separated by ":"), given by its path or by an open descriptor, it fails as
// flock fails there ("No locks available", exit code 71); for any other it is the real flock. Its folder's path.
fs::path NoLocksFlock(const fs::path& folder)
{
    const QString real = QStandardPaths::findExecutable("flock");
    EXPECT_FALSE(real.isEmpty()) << "no flock on PATH";
    fs::create_directories(folder);
    std::ofstream(folder / "flock")
        << "#!/usr/bin/env bash\n"
           "all=(\"$@\")\n"
           "while [ $# -gt 0 ]; do\n"
           "  case \"$1\" in\n"
           "    -w | -E | --timeout | --conflict-exit-code) shift 2 ;;\n"
           "    -*) shift ;;\n"
           "    *) break ;;\n"
           "  esac\n"
           "done\n"
           "path=$1\n"
           "if [[ \"$1\" =~ ^[0-9]+$ ]]; then path=$(readlink \"/proc/$$/fd/$1\"); fi\n"
           "IFS=: read -r -a under <<<\"$NO_LOCKS_UNDER\"\n"
           "for folder in \"${under[@]}\"; do\n"
           "  case \"$path\" in\n"
           "    \"$folder\" | \"$folder\"/*) echo \"flock: $1: No locks available\" >&2; exit 71 ;;\n"
           "  esac\n"
           "done\n"
           "exec "
        << real.toStdString() << " \"${all[@]}\"\n";
    fs::permissions(folder / "flock", fs::perms::owner_all);
    return folder;
}

// Where the demo keeps the lock of a folder whose file system takes no locks: a file named by the folder's device and
// inode numbers in a private folder of the user's in /tmp.
fs::path StandInLock(const fs::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return {};
    }
    return fs::path("/tmp/halvern-demo-" + std::to_string(::geteuid())) /
           (std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) + ".lock");
}

// A file system that takes no locks (flock fails with "No locks available" for every file and folder below the test's
// folder of demo folders): the demo says once that it keeps its folders' locks in its private folder in /tmp instead,
// and why, and runs; it does not say that another program holds a lock, waits for none, and does not take its folder
// for one a running demo uses. The same demo started again while the first runs finds the first one's lock there: it
// says that a demo is running in the folder and stops, and the first one's runtime folder (its programs' window
// registrations) and its server's output are as they were. Once the first has ended, the next start runs. Where the
// private folder takes no locks either, the demo says why and does not start, and leaves the folder as it is.
TEST_F(DemoSays, WhereTheFileSystemTakesNoLocksASecondDemoTouchesNothingOfTheFirst)
{
    const QString path =
        QString::fromStdString(NoLocksFlock(temp.Path() / "no-locks").string()) + ":" + qEnvironmentVariable("PATH");
    const fs::path standIns = "/tmp/halvern-demo-" + std::to_string(::geteuid());
    const std::string reason = "cannot be taken (No locks available: the file system it is on takes no locks)";
    const std::string keeps = reason + ", so the demo keeps the locks of its folders in " + standIns.string() +
                              " instead: a second demo on this machine finds them there, one on another machine "
                              "that shares the folder does not.";
    const auto noLocks = Built({{"PATH", path}, {"NO_LOCKS_UNDER", QString::fromStdString(homes.string())}});
    const auto expectRunsAlone = [&](const std::string& said) {
        EXPECT_NE(said.find("scripts/demo: the lock of " + homes.string() + ", the folder its folder is in, " + keeps),
                  std::string::npos)
            << said;
        EXPECT_EQ(Count(said, reason), 1u) << said;
        for (const char* never : {"another program", "waits up to 30 seconds for the lock", "did not come",
                                  "a demo is running", "goes on without"}) {
            EXPECT_EQ(said.find(never), std::string::npos) << never << "\n" << said;
        }
    };

    auto first = std::make_unique<DemoScript>(home, base, noLocks);
    ASSERT_TRUE(first->Says("The demo runs in", HangMs())) << first->Output();
    expectRunsAlone(first->Output());
    EXPECT_TRUE(fs::is_regular_file(StandInLock(home))) << StandInLock(home);
    // The first demo's programs have registered their windows (the server and the voice client at least), and its
    // server has said what it says at its start.
    const fs::path run = home / "run";
    const auto registrations = [&] {
        std::set<std::string> names;
        for (const std::string& name : FolderEntries(run)) {
            // A registration being rewritten passes through a temporary file.
            if (name.find(".tmp") == std::string::npos) {
                names.insert(name);
            }
        }
        return names;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::size_t windows = 0;
            for (const std::string& name : registrations()) {
                windows += name.size() > 4 && name.compare(name.size() - 4, 4, ".win") == 0 ? 1 : 0;
            }
            return windows >= 2;
        },
        HangMs()))
        << first->Output();
    const std::set<std::string> registered = registrations();
    struct stat runWas {};
    ASSERT_EQ(::stat(run.c_str(), &runWas), 0);
    const fs::path out = home / "dunmarle.out";
    struct stat outWas {};
    ASSERT_EQ(::stat(out.c_str(), &outWas), 0);
    const std::string said = FileText(out);

    {
        DemoScript again(home, base, noLocks);
        EXPECT_EQ(again.Ended(HangMs()), 1) << again.Output();
        EXPECT_NE(again.Output().find("scripts/demo: a demo is running in " + home.string() +
                                      ", so this one does not start and leaves that folder as it is."),
                  std::string::npos)
            << again.Output();
        EXPECT_EQ(again.Output().find("The demo runs in"), std::string::npos) << again.Output();
    }
    struct stat runIs {};
    ASSERT_EQ(::stat(run.c_str(), &runIs), 0);
    EXPECT_EQ(runIs.st_ino, runWas.st_ino);
    const std::set<std::string> now = FolderEntries(run);
    for (const std::string& name : registered) {
        EXPECT_EQ(now.count(name), 1u) << name << " has gone from " << run;
    }
    struct stat outIs {};
    ASSERT_EQ(::stat(out.c_str(), &outIs), 0);
    EXPECT_EQ(outIs.st_ino, outWas.st_ino);
    EXPECT_EQ(FileText(out).rfind(said, 0), 0u) << FileText(out);
    EXPECT_TRUE(first->Running()) << first->Output();
    EXPECT_TRUE(first->Stop());
    ExpectNoLockLeft(home, first->Output());
    first.reset();

    {
        DemoScript next(home, base, noLocks);
        ASSERT_TRUE(next.Says("The demo runs in", HangMs())) << next.Output();
        expectRunsAlone(next.Output());
        EXPECT_TRUE(next.Stop());
        ExpectNoLockLeft(home, next.Output());
    }

    // The private folder takes no locks either.
    const std::set<std::string> before = FolderEntries(homes);
    DemoScript none(
        home, base,
        Built({{"PATH", path}, {"NO_LOCKS_UNDER", QString::fromStdString(homes.string() + ":" + standIns.string())}}));
    EXPECT_EQ(none.Ended(HangMs()), 1) << none.Output();
    EXPECT_NE(none.Output().find("scripts/demo: the lock of the demo folder " + home.string() + " " + reason +
                                 ", nor in " + standIns.string() +
                                 " (No locks available: the file system it is on takes no locks), so the demo does "
                                 "not start: nothing would keep a second demo out of the folder."),
              std::string::npos)
        << none.Output();
    EXPECT_EQ(FolderEntries(homes), before) << none.Output();

    for (const fs::path& folder : {home, homes}) {
        fs::remove(StandInLock(folder));
    }
}

} // namespace
