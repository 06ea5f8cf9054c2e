#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "common/AtomicFile.h"
#include "display/base/SettingsFiles.h"
#include "display/shell/ShellRules.h"
#include "display/shell/ui/KestravApp.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/appkit/AutoUpdateEntryCheck.h"
#include "tests/display/InProcessKestrav.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <functional>

namespace {

// The app is declared last, so it is destroyed first, while the folder, prompter, launcher, URL
// opener and clock it was given still exist. Keep it below them when adding members.
struct AppFixture {
    TempHome home;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    std::unique_ptr<KestravApp> app;

    // Nothing is read from the folder until the test calls Start on the result, so files may still
    // be changed up to that call. The reference is valid as long as the fixture keeps this app; a
    // second call would replace it.
    KestravApp& Make()
    {
        app = std::make_unique<KestravApp>(KestravEnvironment{home.Path(), prompter, launcher, urls, clock, false});
        return *app;
    }
};

// For checks that hold for each tool window whatever the order. The stacking order that
// mnuResetFloating uses is a different one and is spelled out in its test.
std::vector<ToolWindowId> AllWindows()
{
    return {ToolWindowId::Bull, ToolWindowId::Freq,  ToolWindowId::Clients, ToolWindowId::Cursor,
            ToolWindowId::View, ToolWindowId::Areas, ToolWindowId::Rec,     ToolWindowId::MiniMap};
}

} // namespace

TEST(KestravStart, FailuresShowTheirBoxAndEnd)
{
    struct Case {
        const char* what;
        // Puts the program folder into the broken state; it runs before the app is built.
        std::function<void(TempHome&)> prepare;
        int exitCode;
        std::string text;
        const char* title;
        // Which file could not be read and why, after the step's text; "{home}" is the program folder.
        std::string detail;
    };
    // Builds a prepare step in two stages: change edits the settings before they are written,
    // after damages the files once they exist. Both are captured by copy, because the returned
    // function is called long after these parameters are gone. The "0" turns the automatic update
    // off, so an updater start in these cases would be a fault of the failed start.
    auto folder = [](std::function<void(DisplaySettings&)> change, std::function<void(TempHome&)> after = {}) {
        return [change, after](TempHome& h) {
            DisplaySettings d = SampleProgramSettings();
            change(d);
            WriteProgramFolder(h, d, "0");
            if (after) {
                after(h);
            }
        };
    };
    auto nothing = [](DisplaySettings&) {};
    // Shared by the cases 3 and 0: theaters count from 1 and the sample folder installs fewer than
    // three, so both numbers lie outside the list, one on each side.
    const std::string noCurrent = "In \"{home}/Kestrav.ini\", [MAPS] CURRENTMAP names no installed theater.";
    const Case cases[] = {
        {"update.txt missing", folder(nothing, [](TempHome& h) { std::filesystem::remove(h.Path() / "update.txt"); }),
         ExitMainError, StartupErrorText("Main"), "Error", "The file \"{home}/update.txt\" does not exist."},
        {"no theaters", folder([](DisplaySettings& d) { d.Settings.Maps.Clear(); }), ExitNoTheaters, NoTheatersText,
         "KestravS v2.0", ""},
        {"value overflows",
         folder(nothing,
                [](TempHome& h) {
                    std::string ini = h.ReadFile("Kestrav.ini");
                    // 14 is the length of "BULLFORMTR=255", so the whole entry is exchanged and
                    // the rest of the file stays as written. If the sample settings no longer held
                    // that value, find would give npos and replace would throw, rather than the
                    // case passing on an undamaged file.
                    ini.replace(ini.find("BULLFORMTR=255"), 14, "BULLFORMTR=99999");
                    h.WriteFile("Kestrav.ini", ini);
                }),
         ExitSettingsError, StartupErrorText("LoadSavedVars"), "Error",
         "In \"{home}/Kestrav.ini\", [OPTIONS] BULLFORMTR does not fit its field."},
        {"friendly names unreadable",
         folder(nothing,
                [](TempHome& h) {
                    // The file has to go first, as a folder cannot be created over it. A folder
                    // under the file's name cannot be read by any user, whereas taking away read
                    // permission would not stop a test run as root.
                    std::filesystem::remove(h.Path() / "FriendlyNames.ini");
                    std::filesystem::create_directory(h.Path() / "FriendlyNames.ini");
                }),
         ExitFriendsError, StartupErrorText("LoadFriendsDef"), "Error", "\"{home}/FriendlyNames.ini\" is not a file."},
        {"default frequencies unreadable",
         folder(nothing, [](TempHome& h) { std::filesystem::create_directory(h.Path() / "DefFreq.ini"); }),
         ExitMainError, StartupErrorText("Main"), "Error", "\"{home}/DefFreq.ini\" is not a file."},
        {"current theater out of range", folder([](DisplaySettings& d) { d.Settings.CurrentMap = 3; }), ExitMainError,
         StartupErrorText("Main"), "Error", noCurrent},
        {"current theater 0", folder([](DisplaySettings& d) { d.Settings.CurrentMap = 0; }), ExitMainError,
         StartupErrorText("Main"), "Error", noCurrent},
        {"current theater's settings file missing",
         folder(nothing, [](TempHome& h) { std::filesystem::remove(h.Path() / "Theaters" / "Korea.ini"); }),
         ExitMainError, StartupErrorText("Main"), "Error",
         "The theater settings file \"{home}/Theaters/Korea.ini\" does not exist, so the theater has no map picture."},
        {"picture missing",
         folder(nothing, [](TempHome& h) { std::filesystem::remove(h.Path() / "Theaters" / "korea.png"); }),
         ExitMainError, StartupErrorText("Main"), "Error", "The picture \"{home}/Theaters/korea.png\" cannot be read."},
        {"picture damaged", folder(nothing, [](TempHome& h) { h.WriteFile("Theaters/korea.png", "PNG?"); }),
         ExitMainError, StartupErrorText("Main"), "Error", "The picture \"{home}/Theaters/korea.png\" cannot be read."},
        {"debug log cannot be created",
         folder([](DisplaySettings& d) { d.DebugLogEnabled = true; },
                [](TempHome& h) { std::filesystem::create_directory(h.Path() / "KestravLog.txt"); }),
         ExitMainError, StartupErrorText("Main"), "Error", "The debug log {home}/KestravLog.txt cannot be created."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        c.prepare(f.home);
        // Read after prepare, so that it holds the damaged text: the failed start must leave even
        // a faulty file as it found it.
        const std::string before = f.home.ReadFile("Kestrav.ini");
        EXPECT_EQ(f.Make().Start(), c.exitCode);
        // Exactly one box: a failure must not be told twice or be followed by a second one from a
        // later step. It is an ASSERT because the checks below index the first call.
        ASSERT_EQ(f.prompter.Calls().size(), 1u);
        std::string detail = c.detail;
        // The folder's path is known only now, so it is filled in here. Only the first "{home}" is
        // replaced (6 is its length), which is enough while no detail names the folder twice.
        if (const std::size_t at = detail.find("{home}"); at != std::string::npos) {
            detail.replace(at, 6, f.home.Path().string());
        }
        // The detail follows the step's text after an empty line; without a detail the text must
        // end there, with no trailing line breaks.
        EXPECT_EQ(f.prompter.Calls()[0].Text.toStdString(), c.text + (detail.empty() ? "" : "\n\n" + detail));
        EXPECT_EQ(f.prompter.Calls()[0].Title, c.title);
        EXPECT_EQ(f.home.ReadFile("Kestrav.ini"), before); // nothing is saved
        EXPECT_TRUE(f.launcher.Calls().empty());
    }
    // The table takes its expected texts from StartupErrorText itself, so a changed wording would
    // pass there. This literal is what pins it.
    EXPECT_EQ(StartupErrorText("Main"), "An error ocurred while loading the initialization files (Main). Please check "
                                        "these files, or reinstall the program. The program will exit now...");
}

TEST(KestravStart, WindowsAsSavedAndUpdaterStarted)
{
    // The cast gives both list elements the type const char*; a bare nullptr beside "0" would
    // leave the loop's list without a common type.
    for (const char* autoUpdate : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(autoUpdate == nullptr ? "no common.ini" : "AUTOUPDATE=0");
        AppFixture f;
        const DisplaySettings saved = SampleProgramSettings();
        WriteProgramFolder(f.home, saved, autoUpdate);
        KestravApp& app = f.Make();
        ASSERT_EQ(app.Start(), 0);
        EXPECT_TRUE(f.prompter.Calls().empty());
        EXPECT_EQ(app.Main()->windowTitle(), "Kestrav v2.0.2");
        // Without a common.ini the automatic update counts as on, so the entry is ticked and the
        // updater is started; only the explicit 0 turns it off.
        EXPECT_EQ(app.Main()->Command("mnuAutoUpdate")->isChecked(), autoUpdate == nullptr);
        if (autoUpdate == nullptr) {
            ASSERT_EQ(f.launcher.Calls().size(), 1u);
            EXPECT_EQ(f.launcher.Calls()[0].Arguments, QStringList{"-s"});
            EXPECT_TRUE(f.launcher.Calls()[0].Program.endsWith("pellwick"));
        } else {
            EXPECT_TRUE(f.launcher.Calls().empty());
        }
        for (ToolWindowId id : AllWindows()) {
            const ToolWindowState& s = saved.Settings.State(id);
            ToolWindow* tool = app.Tool(id);
            SCOPED_TRACE(tool->objectName().toStdString());
            // The window, its toggle button and its menu entry show the same state, and all three
            // must agree with the saved Hidden flag.
            EXPECT_EQ(tool->isVisible(), !s.Hidden);
            EXPECT_EQ(app.Main()->Toggle(id)->isChecked(), !s.Hidden);
            EXPECT_EQ(app.Main()->MenuTwin(id)->isChecked(), !s.Hidden);
            EXPECT_EQ(tool->IsMaximized(), !s.Minimized);
            // The saved place where it lies on this screen; else the window comes back on the screen.
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // Saved places are in fifteenths of a pixel: a saved X of 3000 is pixel 200. The size
            // comes from the live window, since whether the place fits on the screen depends on
            // it.
            const QRect savedPlace(QPoint(s.X / 15, s.Y / 15), tool->size());
            if (screen.contains(savedPlace)) {
                EXPECT_EQ(tool->pos(), savedPlace.topLeft());
            } else {
                EXPECT_TRUE(screen.contains(QRect(tool->pos(), tool->size())));
            }
            // Transparency runs from 0 to 255 and opacity from 0 to 1. One step is about 0.004, so
            // the tolerance allows for rounding by up to two steps.
            EXPECT_NEAR(tool->windowOpacity(), s.Transparency / 255.0, 0.01);
        }
        EXPECT_EQ(app.FriendlyNames().Count(), 2u);
        EXPECT_EQ(app.MapPicture().size(), QSize(64, 64));
        EXPECT_EQ(app.DocsUrl(), "https://example.org/docs");
        EXPECT_TRUE(std::filesystem::is_directory(f.home.Path() / "TAPES"));
    }
}

TEST(KestravApp, TheWindowDirectoryFollowsEveryCaption)
{
    AppFixture f;
    WriteProgramFolder(f.home, SampleProgramSettings(), "0");
    // Built by hand rather than with Make, which passes false as the environment's last value;
    // here that value keeps its default.
    f.app = std::make_unique<KestravApp>(KestravEnvironment{f.home.Path(), f.prompter, f.launcher, f.urls, f.clock});
    ASSERT_EQ(f.app->Start(), 0);
    // A second directory object on the same runtime folder, so the test looks the window up
    // through the files, as another program would.
    FileWindowDirectory directory(f.home.RuntimeDir());
    const WindowHandle registered = directory.FindWindow(MainCaption());
    ASSERT_TRUE(registered);

    // The link names its channel in the caption: programs that find the display by its title (the
    // updater's close step) find it under the title it has.
    MainWindowOperations& main = *f.app->Main();
    const std::string withChannel = MainCaption() + " - BLUE CHANNEL";
    main.SetCaption(QString::fromStdString(withChannel));
    // The same handle under the new title and none under the old one: the entry is renamed, not
    // added a second time, so a program that still holds the handle reaches the same window.
    EXPECT_EQ(directory.FindWindow(withChannel), registered);
    EXPECT_FALSE(directory.FindWindow(MainCaption()));
    main.SetCaption(QString::fromStdString(MainCaption()));
    EXPECT_EQ(directory.FindWindow(MainCaption()), registered);
    EXPECT_FALSE(directory.FindWindow(withChannel));

    // The window asked to close by its new title ends the program as Exit does.
    main.SetCaption(QString::fromStdString(withChannel));
    ASSERT_TRUE(directory.Close(directory.FindWindow(withChannel)));
    // The close request is made through the directory, not by a direct call into the app, so the
    // test lets the event loop run until the app has acted on it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.app->Finished(); }, HangMs()));
}

TEST(KestravApp, CommandsOnTheToolWindowsAndShutdown)
{
    AppFixture f;
    const DisplaySettings saved = SampleProgramSettings();
    WriteProgramFolder(f.home, saved, "0");
    KestravApp& app = f.Make();
    ASSERT_EQ(app.Start(), 0);
    MainWindow& m = *app.Main();

    // The toggle hides and records Hidden; the menu twin shows again.
    QTest::mouseClick(m.Toggle(ToolWindowId::Clients), Qt::LeftButton);
    // Each step is checked in the window, in the stored state and in the other control, because a
    // click on one control must carry the other along.
    EXPECT_FALSE(app.Tool(ToolWindowId::Clients)->isVisible());
    EXPECT_TRUE(app.Values().Settings.ClientsFormState.Hidden);
    EXPECT_FALSE(m.MenuTwin(ToolWindowId::Clients)->isChecked());
    m.MenuTwin(ToolWindowId::Clients)->trigger();
    EXPECT_TRUE(app.Tool(ToolWindowId::Clients)->isVisible());
    EXPECT_FALSE(app.Values().Settings.ClientsFormState.Hidden);
    // The frame's close button works through the toggle.
    QTest::mouseClick(app.Tool(ToolWindowId::Bull)->Command4, Qt::LeftButton);
    EXPECT_FALSE(m.Toggle(ToolWindowId::Bull)->isChecked());
    // Bull stays hidden from here on; the minimise and restore check below relies on it.
    EXPECT_TRUE(app.Values().Settings.BullFormState.Hidden);

    // Minimising the main window hides the tool windows; restoring it brings back those that were shown.
    m.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(app.Tool(ToolWindowId::Clients)->isVisible());
    m.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(app.Tool(ToolWindowId::Clients)->isVisible());
    // Restoring must not show a window the user had closed: Bull was hidden before the minimise,
    // so it stays away, while Clients comes back.
    EXPECT_FALSE(app.Tool(ToolWindowId::Bull)->isVisible());

    m.Command("mnuShowAll")->trigger();
    for (ToolWindowId id : AllWindows()) {
        EXPECT_TRUE(app.Tool(id)->isVisible());
    }
    m.Command("mnuTR50")->trigger();
    for (ToolWindowId id : AllWindows()) {
        // Half of 255 is 127.5, stored as 127.
        EXPECT_EQ(app.Values().Settings.State(id).Transparency, 127);
    }
    m.Command("mnuResetFloating")->trigger();
    const QPoint origin = m.frameGeometry().topLeft();
    // The expected places are worked out in the saved unit, 15 to a pixel. The first window lies
    // 60 pixels (900) below the main window's frame and 16 pixels (240) to its right; each further
    // one is 23 pixels (345) lower. So Bull, the third, is at 900 + 2 * 345 = 1590, or 106 pixels
    // down.
    int top = origin.y() * 15 + 900;
    // The order is that of the stack from top to bottom, so the list cannot be replaced by
    // AllWindows.
    for (ToolWindowId id : {ToolWindowId::Clients, ToolWindowId::View, ToolWindowId::Bull, ToolWindowId::Cursor,
                            ToolWindowId::Areas, ToolWindowId::Rec, ToolWindowId::MiniMap, ToolWindowId::Freq}) {
        const ToolWindowState& s = app.Values().Settings.State(id);
        EXPECT_TRUE(s.Minimized);
        EXPECT_EQ(s.X, origin.x() * 15 + 240);
        EXPECT_EQ(s.Y, top);
        top += 23 * 15;
    }
    m.Command("mnuHideAll")->trigger();
    for (ToolWindowId id : AllWindows()) {
        EXPECT_FALSE(app.Tool(id)->isVisible());
        EXPECT_TRUE(app.Values().Settings.State(id).Hidden);
    }

    m.Command("mnuAutoUpdate")->trigger();
    EXPECT_NE(f.home.ReadFile("common.ini").find("AUTOUPDATE=1"), std::string::npos);
    // The folder was written with the update off, so Start launched nothing and the one call comes
    // from ticking the entry.
    EXPECT_EQ(f.launcher.Calls().size(), 1u);

    m.Command("mnuOnlineDocs")->trigger();
    ASSERT_EQ(f.urls.Opened().size(), 1u);
    EXPECT_EQ(f.urls.Opened()[0].toString(), "https://example.org/docs");

    // A failed save at the end keeps the old files, tells the user, and the shutdown still finishes.
    const std::string before = f.home.ReadFile("Kestrav.ini");
    {
        // The writer is declared before the override that uses it, so at the closing brace the
        // override goes first and never refers to a destroyed writer. The braces limit the failure
        // to the exit itself.
        FailingFileWriter failing;
        FileWriterOverride useIt(failing);
        m.Command("mnuExit")->trigger();
    }
    EXPECT_TRUE(app.Finished());
    EXPECT_EQ(f.home.ReadFile("Kestrav.ini"), before);
    ASSERT_EQ(f.prompter.Calls().size(), 1u);
    EXPECT_NE(f.prompter.Calls()[0].Text.indexOf("could not be saved"), -1);
}

// Help > "Auto Check for Update" while "common.ini" cannot take the new value (see AutoUpdateEntryCheck.h), in the
// display as main builds it: the tick and the setting stay what the file holds, no updater starts, a box says why
// and what stays in force, and the entry works again once the file can be written.
TEST(KestravApp, AutoUpdateToggleKeepsWhatCommonIniHoldsWhenItCannotBeWritten)
{
    TempHome home;
    WriteProgramFolder(home, SampleProgramSettings(), "0");
    InProcessKestrav display(home.Path());
    ASSERT_EQ(display.Program.Start(), 0);
    KestravApp& app = display.Program.App();
    QAction* entry = app.Main()->Command("mnuAutoUpdate");
    ASSERT_NE(entry, nullptr);
    // The setting is passed as a function, not as a value, so that the check can read it anew
    // after it has triggered the entry.
    CheckAutoUpdateEntryKeepsWhatCommonIniHolds(
        *entry, [&app] { return app.AutoUpdate(); }, home, display.Launcher, display.Prompter);
    app.Exit();
    EXPECT_TRUE(app.Finished());
}

TEST(KestravApp, OnlineDocumentsThatDoNotOpenAreToldWithTheirAddress)
{
    // One way the online documents can turn out: the DOCS line in update.txt, whether a browser
    // starts, and what the user is then told.
    struct Case {
        const char* what;
        const char* docsLine;
        bool browserStarts;
        // Counts the attempts, not the successes: with no browser the opener is still asked once
        // and reports failure. An address that is refused or absent must not reach it at all, and
        // those cases let the browser start, so that their box cannot come from a failed one.
        std::size_t opened;
        const char* told; // empty: nothing is told
    };
    const Case cases[] = {
        {"opened", "DOCS=https://example.org/docs\r\n", true, 1, ""},
        {"no browser", "DOCS=https://example.org/docs\r\n", false, 1,
         "No web browser could be started to show the online documents.\nThe address is:\nhttps://example.org/docs"},
        {"not a web address", "DOCS=file:///etc/passwd\r\n", true, 0,
         "Cannot open the online documents: \"file:///etc/passwd\" is not a web address (http or https)."},
        {"no address", "", true, 0, "No address is known for the online documents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        WriteProgramFolder(f.home, SampleProgramSettings(), "0");
        // Replaces the update.txt that WriteProgramFolder made. It must come before Start, which
        // reads the address from it.
        f.home.WriteFile("update.txt", std::string("APPLICATION=Kestrav\r\n") + c.docsLine);
        f.urls.SetResult(c.browserStarts);
        KestravApp& app = f.Make();
        ASSERT_EQ(app.Start(), 0);
        app.Main()->Command("mnuOnlineDocs")->trigger();
        EXPECT_EQ(f.urls.Opened().size(), c.opened);
        if (*c.told == '\0') {
            EXPECT_TRUE(f.prompter.Calls().empty());
        } else {
            ASSERT_EQ(f.prompter.Calls().size(), 1u);
            EXPECT_EQ(f.prompter.Calls()[0].Text.toStdString(), c.told);
            EXPECT_EQ(f.prompter.Calls()[0].Title, "Online Documents");
        }
        app.Exit();
    }
}

TEST(KestravApp, ShutdownWritesWhatItRead)
{
    AppFixture f;
    const DisplaySettings saved = SampleProgramSettings();
    WriteProgramFolder(f.home, saved, "0");
    // Taken before the start, so the comparison covers the full round trip: reading and writing
    // back unchanged settings must give the same text, byte for byte.
    const std::string main = f.home.ReadFile("Kestrav.ini");
    const std::string korea = f.home.ReadFile("Theaters/Korea.ini");
    KestravApp& app = f.Make();
    ASSERT_EQ(app.Start(), 0);
    // Turned on so that the exit also has a dump to finish; its closing line is looked for at the
    // end.
    app.SetDebugDump(true);
    app.Exit();
    EXPECT_TRUE(app.Finished());
    EXPECT_TRUE(f.prompter.Calls().empty());
    EXPECT_EQ(f.home.ReadFile("Kestrav.ini"), main);
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea.ini"), korea);
    // Only the size is checked, so this shows that a complete presets file was written, not what
    // is in it.
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea_ViewShort.dat").size(), ViewShortFileSize);
    EXPECT_NE(f.home.ReadFile("debug_out.dat").find("Debug ended at"), std::string::npos);
}

TEST(KestravApp, TheaterSwitchSavesThenLoadsTheOtherTheater)
{
    AppFixture f;
    DisplaySettings saved = SampleProgramSettings();
    // With the log on, Start has to empty the log file that the last run left, which the test
    // fills beforehand.
    saved.DebugLogEnabled = true;
    WriteProgramFolder(f.home, saved, "0");
    std::string heights;
    for (int k = 0; k < 64 * 64; ++k) {
        // One height is two bytes, low byte first: 2A 00 is 42. The length 2 must be given,
        // because a plain C string would end at the zero byte and leave half a height. The loop
        // makes one height for each point of a 64 by 64 map, 8192 bytes in all.
        heights += std::string("\x2A\x00", 2); // 42 ft everywhere
    }
    f.home.WriteFile("Theaters/Balkans_Elevation.dat", heights);
    f.home.WriteFile("KestravLog.txt", "from the last run");
    KestravApp& app = f.Make();
    ASSERT_EQ(app.Start(), 0);
    EXPECT_EQ(f.home.ReadFile("KestravLog.txt"), ""); // emptied at start
    // Heights were written for Balkans only; in Korea, the theater at the start, the read-out is a
    // blank rather than a number or an error.
    EXPECT_EQ(app.Elevations().ReadOut(0.5, 0.5), " ");

    // Changed in memory only. The switch has to write it to Korea's file before it loads the
    // presets of the other theater over it.
    app.ViewShortcuts()[2] = {100, 200, 4};
    app.RunArrayCommand(MenuArray::Theatername, 2);
    EXPECT_EQ(app.Values().Settings.CurrentMap, 2);
    EXPECT_EQ(app.Elevations().ReadOut(0.5, 0.5), "42 ft");
    // Not the preset set above but the middle of the 64 pixel map: pixel 32 in fifteenths is 480,
    // at zoom 1.
    EXPECT_EQ(app.ViewShortcuts()[2], (ViewShortcut{32 * 15, 32 * 15, 1}));
    // The theater that was left kept its presets; the settings were saved before the switch.
    EXPECT_EQ(LoadViewShortcuts(f.home.Path() / "Theaters/Korea_ViewShort.dat", 64)[2], (ViewShortcut{100, 200, 4}));
    // The file still names theater 1 although the app is already in theater 2, which proves that
    // the save ran first. Only Exit writes CURRENTMAP=2.
    EXPECT_NE(f.home.ReadFile("Kestrav.ini").find("CURRENTMAP=1\r\n"), std::string::npos);

    app.RunArrayCommand(MenuArray::BullseyesName, 1);
    // The chosen bullseye is kept per theater, so it goes into the entry of the theater now
    // current, and Maps is indexed from 1 like CurrentMap.
    EXPECT_EQ(app.Values().Settings.Maps[2].CurrentBull, 1);
    app.Exit();
    EXPECT_NE(f.home.ReadFile("Kestrav.ini").find("CURRENTMAP=2\r\n"), std::string::npos);
    EXPECT_TRUE(f.prompter.Calls().empty());
}

namespace {

// Records the calls into the other subsystems in order.
struct CallLog {
    std::vector<std::string> calls;
};
// Like the other loggers it holds a reference to the one shared log, which is what makes the order
// across subsystems visible. The log must outlive it.
struct LoggingMap : MapServices {
    CallLog& log;
    explicit LoggingMap(CallLog& l) : log(l) {}
    void InstallKeyboardHook() override { log.calls.push_back("InstallKeyboardHook"); }
    void RemoveKeyboardHook() override { log.calls.push_back("RemoveKeyboardHook"); }
    void FillOptionsWindow() override { log.calls.push_back("FillOptionsWindow"); }
    void ChangeRes(double resolution, bool keep) override
    {
        // std::to_string writes six decimals, so a resolution of 1 is logged as "ChangeRes
        // 1.000000"; " keep" is added only when the flag is set.
        log.calls.push_back("ChangeRes " + std::to_string(resolution) + (keep ? " keep" : ""));
    }
};
struct LoggingTheaters : TheaterServices {
    CallLog& log;
    explicit LoggingTheaters(CallLog& l) : log(l) {}
    void ResetTheaterData() override { log.calls.push_back("ResetTheaterData"); }
    void ReloadNameMenu() override { log.calls.push_back("ReloadNameMenu"); }
};
struct LoggingLink : LinkServices {
    CallLog& log;
    const TempHome& home;
    LoggingLink(CallLog& l, const TempHome& h) : log(l), home(h) {}
    void LoadConnectionMenus() override { log.calls.push_back("LoadConnectionMenus"); }
    void MapFormUnload() override
    {
        // Tells at the moment of the call whether the settings were already saved. The test adds a
        // [BYHAND] section to the file, which the program does not write back, so once the section
        // is gone the file has been written anew.
        const bool saved = home.ReadFile("Kestrav.ini").find("[BYHAND]") == std::string::npos;
        log.calls.push_back(saved ? "MapFormUnload after the save" : "MapFormUnload before the save");
    }
};
struct LoggingAreas : AreaServices {
    CallLog& log;
    explicit LoggingAreas(CallLog& l) : log(l) {}
    Status SaveAreasFile() override
    {
        log.calls.push_back("SaveAreasFile");
        return {};
    }
};
struct LoggingRadio : RadioServices {
    CallLog& log;
    explicit LoggingRadio(CallLog& l) : log(l) {}
    Status SaveTheaterFrequencies() override
    {
        log.calls.push_back("SaveTheaterFrequencies");
        // Fails on purpose: the shutdown must tell the user and still go on to the calls that
        // follow.
        return Status::Fail("The frequencies file cannot be written.");
    }
    void UpdateTreeviewCheckBoxes() override { log.calls.push_back("UpdateTreeviewCheckBoxes"); }
};

} // namespace

TEST(KestravApp, StartAndShutdownCallTheOtherSubsystemsInOrder)
{
    AppFixture f;
    WriteProgramFolder(f.home, SampleProgramSettings(), "0");
    // Added before Start as the marker that LoggingLink looks for in MapFormUnload.
    f.home.WriteFile("Kestrav.ini", f.home.ReadFile("Kestrav.ini") + "[BYHAND]\r\nKEY=1\r\n");
    // The log comes first, then the loggers, then the app, so they are destroyed in the reverse
    // order and no call made while the app goes down can reach a dead object.
    CallLog log;
    LoggingMap map(log);
    LoggingTheaters theaters(log);
    LoggingLink link(log, f.home);
    LoggingAreas areas(log);
    LoggingRadio radio(log);
    KestravApp app({f.home.Path(), f.prompter, f.launcher, f.urls, f.clock, false},
                   {&map, &theaters, &link, &areas, &radio});
    ASSERT_EQ(app.Start(), 0);
    app.UnhookWindows();
    app.HookWindows();
    app.Exit();
    // The first seven calls come from Start, the next two from UnhookWindows and HookWindows, and
    // the last four from Exit. The lists are compared whole, so an extra or repeated call fails
    // the test just as a missing one does.
    const std::vector<std::string> expected = {
        "InstallKeyboardHook",
        "ReloadNameMenu",
        "ResetTheaterData",
        "LoadConnectionMenus",
        "FillOptionsWindow",
        "UpdateTreeviewCheckBoxes",
        "ChangeRes 1.000000",
        "RemoveKeyboardHook",
        "InstallKeyboardHook",
        "SaveAreasFile",
        "SaveTheaterFrequencies",
        "RemoveKeyboardHook",
        "MapFormUnload after the save",
    };
    EXPECT_EQ(log.calls, expected);
    // The failed frequencies file is told; the settings were still saved.
    ASSERT_EQ(f.prompter.Calls().size(), 1u);
    EXPECT_NE(f.prompter.Calls()[0].Text.indexOf("The frequencies file cannot be written."), -1);
}
