// The real server program as a process on the test's own X server, used as its operator uses it: the mouse on
// the main window's menu bar, the keyboard in its windows (XTest input; the boxes go to the prompt log). What
// cannot be stored is said: Options OK while the settings file cannot take the new values (they apply all the
// same), and a termination signal while the setup editor computes the checksums of a confirmed edit.
#include "PlainPeer.h"
#include "ServerProcess.h"
#include "server/relay/ServerApp.h"
#include "server/relay/ui/ServerWindows.h"
#include "tests/support/FileLease.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/WinePrefix.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenuBar>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t TabKey = 0xff09;     // XK_Tab
constexpr std::uint32_t ReturnKey = 0xff0d;  // XK_Return
constexpr std::uint32_t RightKey = 0xff53;   // XK_Right
constexpr std::uint32_t DownKey = 0xff54;    // XK_Down
constexpr std::uint32_t ControlKey = 0xffe3; // XK_Control_L
const std::string Sep(1, '\x1e');

std::string Options(const ServerPorts& p)
{
    return "[OPTIONS]\r\nDEBUG=0\r\nMolvy_PORT=" + std::to_string(p.Molvy) +
           "\r\nKestrav_PORT=" + std::to_string(p.Awacs) + "\r\nSIMULATOR_PORT=" + std::to_string(p.Sim) +
           "\r\nVALIDATOR_PORT=" + std::to_string(p.Validator) + "\r\nTIMER_INTERVAL=0\r\n";
}

// Waits until the condition holds or the server has ended; true when it holds.
template <typename Condition> bool WaitFor(ServerProcess& server, Condition condition)
{
    return QTest::qWaitFor([&] { return condition() || !server.Running(); }, HangMs()) && condition();
}

// True when the display port answers a round trip.
bool Serves(int port)
{
    std::optional<PlainPeer> probe = PlainPeer::Connect(port);
    return probe && probe->Send("P\0"s) && probe->Next() == std::optional<std::string>("P");
}

// Where the centre of an entry of the server's main menu bar is on the screen. The menu bar is made here with the
// program's entries in its order: under the same X server, with the same style and fonts, it lays them out as the
// program's own does, at the top of the window's inside.
QPoint MenuBarEntry(const QRect& window, const QString& entry)
{
    QMenuBar bar;
    QAction* wanted = nullptr;
    for (const QString& text : {QStringLiteral("File"), QStringLiteral("Tools"), QStringLiteral("Help")}) {
        QAction* action = bar.addMenu(text)->menuAction();
        if (text == entry) {
            wanted = action;
        }
    }
    bar.resize(window.width(), bar.sizeHint().height());
    return window.topLeft() + bar.actionGeometry(wanted).center();
}

// Opens a menu of the server's main window with the mouse and, once the menu shows, takes its entry by the entry's
// underlined letter.
bool ChooseFromMenu(X11Client& x11, ServerProcess& server, const QString& menu, std::uint32_t letter)
{
    const std::string caption = DunmarleCaption().toStdString();
    if (!WaitFor(server, [&] { return x11.WindowOnScreen(caption).has_value(); })) {
        return false;
    }
    const QPoint at = MenuBarEntry(*x11.WindowOnScreen(caption), menu);
    x11.Click(at.x(), at.y());
    if (!WaitFor(server, [&] { return x11.PopupOnScreen().has_value(); })) {
        return false;
    }
    x11.Tap(letter);
    return true;
}

// Gives the keyboard to the window with this title once it shows.
bool FocusOnceShown(X11Client& x11, ServerProcess& server, const std::string& title)
{
    return WaitFor(server, [&] { return x11.WindowOnScreen(title).has_value(); }) && x11.FocusOn(title);
}

// Digits, lower-case letters and blanks, as keys.
void Type(X11Client& x11, const std::string& text)
{
    for (const char c : text) {
        x11.Tap(static_cast<unsigned char>(c));
    }
}

} // namespace

// Tools > Options, a new display port typed and OK, while the settings file cannot take it: it is damaged and no
// copy of it can be made (every name for one is taken), so it is kept as it was found; or a folder has taken its
// place, so its save fails. The box says so; the new port applies all the same, the old one closes.
TEST(DunmarleOnScreen, OptionsOkAppliesTheNewPortWhenTheSettingsFileCannotTakeIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "the file is kept as it was found" : "the save fails");
        TempHome home;
        home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=0\r\n");
        const ServerPorts ports = FreeServerPorts();
        const fs::path ini = home.Path() / "Dunmarle.ini";
        if (kept) {
            // A list that counts a setup it does not hold: damaged, and still read for its ports.
            home.WriteFile("Dunmarle.ini", Options(ports) + "[SETUPLIST]\r\nNUM=1\r\n");
            home.WriteFile("Dunmarle.ini.damaged", "taken");
            for (int n = 2; n < 1000; ++n) {
                home.WriteFile("Dunmarle.ini.damaged" + std::to_string(n), "taken");
            }
        } else {
            home.WriteFile("Dunmarle.ini", Options(ports) + "[SETUPLIST]\r\nNUM=0\r\n");
        }
        ServerProcess server(home);
        ASSERT_TRUE(server.Spawn({.OnScreen = true}));
        ASSERT_TRUE(WaitFor(server, [&] { return Serves(ports.Awacs); })) << server.PromptLog();
        if (kept) {
            ASSERT_TRUE(WaitFor(server, [&] {
                return server.PromptLog().find("So that nothing of it is lost, the file is not written over") !=
                       std::string::npos;
            })) << server.PromptLog();
        } else {
            fs::remove(ini);
            fs::create_directory(ini);
        }
        const std::string file = kept ? home.ReadFile("Dunmarle.ini") : std::string();

        ASSERT_TRUE(ChooseFromMenu(x11, server, QStringLiteral("Tools"), 't')) << "Tools > Options";
        ASSERT_TRUE(FocusOnceShown(x11, server, "Dunmarle Options"));
        // The dialog starts in its first field, the validator port; Tab selects the display port's text.
        const int port = FreePort();
        x11.Tap(TabKey);
        Type(x11, std::to_string(port));
        x11.Tap(ReturnKey);

        const std::string told = kept ? "is not written over, as it is damaged and no copy of it could be made; the "
                                        "change is not saved.\\nThe new values apply until the server ends.\n"
                                      : "Could not write \"" + ini.string() +
                                            "\": a folder of that name is in the way; the change is not "
                                            "saved.\\nThe new values apply until the server ends.\n";
        EXPECT_TRUE(WaitFor(server, [&] { return server.PromptLog().find(told) != std::string::npos; }))
            << server.PromptLog();
        EXPECT_TRUE(WaitFor(server, [&] { return Serves(port); })) << "nothing serves displays on the new port";
        EXPECT_FALSE(PlainPeer::Connect(ports.Awacs).has_value()) << "the old port is still open";
        // The dialog has closed and the main window is back.
        EXPECT_TRUE(WaitFor(server, [&] {
            return !x11.WindowOnScreen("Dunmarle Options") &&
                   x11.WindowOnScreen(DunmarleCaption().toStdString()).has_value();
        }));
        if (kept) {
            EXPECT_EQ(home.ReadFile("Dunmarle.ini"), file);
        }

        // Kept, the file is left as it is at the end too; else the end's save fails as well, and says so.
        EXPECT_EQ(server.Terminate(), kept ? 0 : ServerExitNotSaved);
        if (kept) {
            EXPECT_EQ(home.ReadFile("Dunmarle.ini"), file);
        } else {
            EXPECT_TRUE(fs::is_directory(ini));
        }
    }
}

namespace {

// Setup 1 in the editor: Tools > Edit Setup List..., Edit Setup on the selected setup, the name replaced, every
// file of "Data\Many\" chosen, OK; all by keys.
bool EditFirstSetup(X11Client& x11, ServerProcess& server, const std::string& name)
{
    if (!ChooseFromMenu(x11, server, QStringLiteral("Tools"), 'd') || !FocusOnceShown(x11, server, "List of Setups")) {
        return false;
    }
    // The list starts in its rows, the first one selected; Tab passes the kind of a new setup and Add Setup.
    for (int i = 0; i < 3; ++i) {
        x11.Tap(TabKey);
    }
    x11.Tap(' ');
    if (!FocusOnceShown(x11, server, "Setup Details")) {
        return false;
    }
    // The editor starts in the name.
    x11.Press(ControlKey);
    x11.Tap('a');
    x11.Release(ControlKey);
    Type(x11, name);
    // Tab passes Verify Active Theater, the configuration entries and their Select all to the folder tree, where
    // the simulator's folder is current: down to "Data", open it, down to its first folder, "Many".
    for (int i = 0; i < 4; ++i) {
        x11.Tap(TabKey);
    }
    x11.Tap(DownKey);
    x11.Tap(RightKey);
    x11.Tap(DownKey);
    // Past the file list to its Select all; past Expand All to OK.
    x11.Tap(TabKey);
    x11.Tap(TabKey);
    x11.Tap(' ');
    x11.Tap(TabKey);
    x11.Tap(TabKey);
    x11.Tap(' ');
    return true;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

// An edit confirmed with OK, and SIGTERM while the checksums of its files run: the end waits for them. When every
// file can be read the setup is stored as confirmed. When a file of the setup cannot be read by then (a folder has
// taken its place), the edit cannot be stored: the standard error, the debug log and the box of the end (not shown,
// as another program asked for the end) say that it was not saved, the exit code says so, and the setup file stays
// as it was. The server is held in the open of the first file (a lease on it) while the signal is sent.
TEST(DunmarleOnScreen, ASigtermDuringTheChecksumsOfAnEditStoresItOrSaysItWasNotSaved)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    constexpr int FileCount = 20;
    const std::string alpha = "Alpha\r\nCURSET" + Sep + "4\r\n";
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "a file cannot be read" : "every file can be read");
        TempHome home;
        // A Falcon BMS installation in the server's Wine prefix, with a folder of files to choose.
        FakeWinePrefix prefix{home.WinePrefix()};
        FakeSimInstall bms{prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms};
        bms.WriteTheaterList({});
        bms.WriteFile("User\\Config\\Falcon BMS.cfg", "set g_nViewDistance 6\r\n");
        for (int n = 1; n <= FileCount; ++n) {
            bms.WriteFile("Data\\Many\\file" + std::to_string(1000 + n) + ".dat", std::to_string(n));
        }
        WineRegistryText system;
        bms.Register(system);
        prefix.WriteSystemReg(system);
        prefix.WriteUserReg(WineRegistryText(true, "\\User\\S-1-5-21-0-0-0-1000"));
        home.WriteFile("SetupStore/Alpha.stp", alpha);
        WriteServerSettings(home, FreeServerPorts(), 0, true,
                            "[SETUPLIST]\r\nNUM=1\r\n[SETUPLIST1]\r\nFNAME=Alpha.stp\r\nENABLED=-1\r\n");

        ServerProcess server(home);
        ASSERT_TRUE(server.Spawn({.OnScreen = true}));
        const fs::path many = bms.Base() / "Data" / "Many";
        FileLease lease(many / "file1001.dat", F_WRLCK);
        if (!lease.Held() && (lease.Error() == std::strerror(EINVAL) || lease.Error() == std::strerror(ENOSYS))) {
            GTEST_SKIP() << "the temporary folder's file system takes no leases: " << lease.Error();
        }
        ASSERT_TRUE(lease.Held()) << lease.Error();
        ASSERT_TRUE(EditFirstSetup(x11, server, "edited"));
        ASSERT_TRUE(WaitFor(server, [&] { return lease.Waited(); })) << "the checksums never began";
        if (unreadable) {
            fs::remove(many / "file1010.dat");
            fs::create_directory(many / "file1010.dat");
        }
        server.Signal(SIGTERM);
        lease.Release();
        const int code = server.Wait(std::chrono::milliseconds(HangMs()));

        const std::string errors = server.Errors();
        const std::string notSaved = "The changes to the setup \"Alpha\" were not saved: the server was ending.";
        if (!unreadable) {
            EXPECT_EQ(code, 0);
            const std::string stored = home.ReadFile("SetupStore/Alpha.stp");
            EXPECT_TRUE(stored.starts_with("edited\r\nCURSET" + Sep + "4\r\n")) << stored;
            EXPECT_EQ(Count(stored, "\nCHKSUM" + Sep + "Data\\Many\\file10"), static_cast<std::size_t>(FileCount))
                << stored;
            EXPECT_EQ(errors.find(notSaved), std::string::npos) << errors;
            continue;
        }
        EXPECT_EQ(code, ServerExitNotSaved);
        // Followed by the simulator's folder where the file was looked for.
        const std::string why = "The checksum of Data\\Many\\file1010.dat could not be computed: The file "
                                "Data\\Many\\file1010.dat was not found in ";
        EXPECT_NE(errors.find(notSaved + "\n" + why), std::string::npos) << errors;
        const std::string log = home.ReadFile("ValidatorSrvLog.txt");
        EXPECT_NE(log.find(" : " + notSaved + "\r\n"), std::string::npos) << log;
        EXPECT_NE(server.PromptLog().find("skipped\tDunmarle\t" + notSaved + "\\nThe checksum of Data\\\\Many"),
                  std::string::npos)
            << server.PromptLog();
        EXPECT_EQ(home.ReadFile("SetupStore/Alpha.stp"), alpha);
    }
}
