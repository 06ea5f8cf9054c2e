// Under its own X server, bare and under a window manager, through the display program as main composes
// it with its eight tool windows up: after a box the tool windows come back while the event loop runs on.
// The window manager is held (stopped) from the box on, so that it cannot take the hidden windows out of
// their frames until it runs again; it is held until the program has served its timers and redrawn its map,
// which it does while the tool windows are still withdrawn, and once the manager runs again every tool window
// comes back mapped, framed and at its place. Also when a second box comes and a tool window is switched off
// while they are held, and when the program ends while they are held (the places saved are where they
// stood). A picture of the screen after a box is saved for a look. And after the channel choice of a
// connection made while another program's window is in front, and not while a font dialog under that choice
// is still up. Under a font or save dialog, with the real dialogs and the real server, none comes back when
// the server's box closes or the program is activated again; all are back once the dialog closes.
#include "appkit/Clock.h"
#include "appkit/PressingPrompter.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/UrlOpener.h"
#include "display/link/ui/ConnectionDialogs.h"
#include "display/link/ui/ServerLink.h"
#include "display/mapview/PlotLayer.h"
#include "display/shell/ui/KestravProgram.h"
#include "tests/display/InProcessKestrav.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowManagerHold.h"
#include "tests/support/X11Client.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHostAddress>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int T = 15;

const ToolWindowId AllTools[] = {ToolWindowId::Bull,    ToolWindowId::Cursor, ToolWindowId::View,
                                 ToolWindowId::Clients, ToolWindowId::Areas,  ToolWindowId::Rec,
                                 ToolWindowId::MiniMap, ToolWindowId::Freq};

// What the program does while the window manager is held (stopped) from the box on is counted: a tick comes at every
// pass of the event loop (a timer of no interval), and every RedrawMs the map is asked for a redraw. The manager is
// held until MinTicks ticks and MinRedraws redraws have come, and the program's own wait for the manager's report
// of a withdrawal is set longer than that hold may last, so that the tool windows stay withdrawn (off the screen,
// though shown for the program) all along. An event loop that runs on serves the counts, however slowly, while they
// are still withdrawn; one that waits for the window manager serves none until its own wait ends, past the hold's
// bound, and then with the tool windows mapped again. The program's wait is what is left for the test's waits, and
// the hold's bound half of it, so that the test still reports a program that waits.
constexpr int RedrawMs = 100;
constexpr int MinTicks = 3;
constexpr int MinRedraws = 1;

// Stands between the map and the link's plots and counts the map's redraws.
class RedrawCount : public PlotLayer {
public:
    explicit RedrawCount(PlotLayer& plots) : plots_(plots) {}
    void RepositAllPlots(DrawSurface& surface, const MapViewport& view) override
    {
        ++Redraws;
        plots_.RepositAllPlots(surface, view);
    }
    void DrawAIPlots(DrawSurface& surface, const MapViewport& view) override { plots_.DrawAIPlots(surface, view); }
    void CalculateAndDrawPlotHistories(DrawSurface& surface, const MapViewport& view) override
    {
        plots_.CalculateAndDrawPlotHistories(surface, view);
    }

    long long Redraws = 0;

private:
    PlotLayer& plots_;
};

// The display program from the folder; ended as its Exit does when it goes.
struct Program {
    explicit Program(const TempHome& home) : run(std::make_unique<InProcessKestrav>(home.Path())) {}
    ~Program() { End(); }
    KestravApp& App() { return run->Program.App(); }
    ToolWindow& Tool(ToolWindowId id) { return *App().Tool(id); }
    void End()
    {
        if (run != nullptr && App().Main() != nullptr) {
            App().Exit();
        }
        run.reset();
    }
    // A box through the program's boxes, as its commands open them: the tool windows hide and come back.
    void Box()
    {
        run->Prompter.QueueMessage(MsgResult::Ok);
        run->Prompter.Message("Checked.", MsgButtons::Ok, MsgIcon::Information, "Halvern");
    }

    std::unique_ptr<InProcessKestrav> run;
};

// Whether the window is on the screen where the program has it: mapped, framed under a window manager,
// its frame at place for the X server and for the program.
bool Back(ToolWindow& window, QPoint place)
{
    const auto id = static_cast<std::uint32_t>(window.winId());
    return window.isVisible() && Viewable(id) && Reparented(id) == WindowManagerRuns() &&
           FrameRootPosition(id) == std::optional(place) && FramePosition(window) == place;
}

std::string Where(ToolWindow& window)
{
    const auto id = static_cast<std::uint32_t>(window.winId());
    const std::optional<QPoint> screen = FrameRootPosition(id);
    return window.objectName().toStdString() + ": shown " + std::to_string(window.isVisible()) + ", viewable " +
           std::to_string(Viewable(id)) + ", framed " + std::to_string(Reparented(id)) + ", at " +
           std::to_string(FramePosition(window).x()) + ", " + std::to_string(FramePosition(window).y()) +
           " (on the screen " +
           (screen ? std::to_string(screen->x()) + ", " + std::to_string(screen->y()) : std::string("none")) + ")";
}

class WindowComebackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
        WriteProgramFolder(home, settings, "0");
        for (const ToolWindowId id : AllTools) {
            const ToolWindowState& state = settings.Settings.State(id);
            places[id] = QPoint(state.X / T, state.Y / T);
        }
    }

    // Whether every tool window (but except) comes back on the screen at its place.
    bool AllBack(KestravApp& app, std::optional<ToolWindowId> except = std::nullopt)
    {
        return QTest::qWaitFor(
            [&] {
                for (const ToolWindowId id : AllTools) {
                    if (id != except && !Back(*app.Tool(id), places[id])) {
                        return false;
                    }
                }
                return true;
            },
            HangMs());
    }

    static std::string Report(KestravApp& app)
    {
        std::string text;
        for (const ToolWindowId id : AllTools) {
            text += "\n  " + Where(*app.Tool(id));
        }
        return text;
    }

    const DisplaySettings settings = AllToolWindowsShown();
    TempHome home;
    std::map<ToolWindowId, QPoint> places;
};

enum class WhileHeld {
    Nothing,    // the windows come back
    BoxAndHide, // a second box, and one tool window switched off: it stays hidden
    End,        // the program ends: the places saved are where the windows stood
};

struct Case {
    const char* Name;
    WhileHeld Action;
};

class WindowComeback : public WindowComebackTest, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(WindowComeback, ToolWindowsComeBackAfterABoxWhileTheEventLoopRunsOn)
{
    Program p(home);
    ASSERT_EQ(p.run->Program.Start(), 0);
    ASSERT_TRUE(AllBack(p.App())) << "at the start:" << Report(p.App());
    const int programWaitMs = HangMs();
    p.run->Program.PlaceKeeper().SetWithdrawalBoundMs(programWaitMs);
    ShellMap& map = p.run->Program.Map();
    RedrawCount redraws(p.run->Program.Link().Plots());
    map.Data.Plots = &redraws;
    // The ticks count the passes of the event loop, and cost nothing: whether they come does not depend on how
    // long a redraw or a window's showing takes on a loaded machine, only on whether the loop runs at all.
    long long ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    QTimer redrawer;
    QObject::connect(&redrawer, &QTimer::timeout, [&] { map.RequestOverlay(); });
    redrawer.start(RedrawMs);

    const pid_t manager = WindowManagerRuns() ? WindowManagerPid() : 0;
    ASSERT_EQ(WindowManagerRuns(), manager != 0) << "no process of the window manager";
    WindowManagerHold hold(manager);
    // The bound runs from before the box: a box that does not return while the manager is held passes it.
    const QDeadlineTimer bound(programWaitMs / 2);
    ticks = 0;
    redraws.Redraws = 0;
    p.Box();
    const bool counted = QTest::qWaitFor([&] { return ticks >= MinTicks && redraws.Redraws >= MinRedraws; },
                                         static_cast<int>(std::max<qint64>(0, bound.remainingTime())));
    // Counted until here; the map is asked for nothing more, as the program may end next.
    ticker.stop();
    redrawer.stop();
    EXPECT_TRUE(counted && !bound.hasExpired())
        << ticks << " ticks and " << redraws.Redraws << " map redraws while the tool windows came back";
    if (WindowManagerRuns()) {
        // Still away from the screen, though shown for the program: the manager has not let them go yet. Without
        // a window manager a window is withdrawn once the X server has unmapped it, at once, and the program maps
        // it again at its next pass: nothing is held, and only the counts are asked for.
        for (const ToolWindowId id : AllTools) {
            ToolWindow& tool = p.Tool(id);
            EXPECT_TRUE(tool.isVisible() && !Viewable(static_cast<std::uint32_t>(tool.winId())))
                << "not withdrawn when the counts came: " << Where(tool);
        }
    }

    switch (GetParam().Action) {
    case WhileHeld::Nothing:
        hold.Resume();
        ASSERT_TRUE(AllBack(p.App())) << "after the box:" << Report(p.App());
        PaintedScreen().save(WindowManagerRuns() ? "comeback-after-box-wm.png" : "comeback-after-box.png");
        break;
    case WhileHeld::BoxAndHide: {
        p.Box();
        p.App().ToggleChanged(ToolWindowId::Bull, false);
        hold.Resume();
        EXPECT_TRUE(AllBack(p.App(), ToolWindowId::Bull)) << "after the second box:" << Report(p.App());
        ToolWindow& bull = p.Tool(ToolWindowId::Bull);
        EXPECT_FALSE(bull.isVisible());
        EXPECT_FALSE(Viewable(static_cast<std::uint32_t>(bull.winId())));
        p.App().ToggleChanged(ToolWindowId::Bull, true);
        EXPECT_TRUE(AllBack(p.App())) << "switched on again:" << Report(p.App());
        break;
    }
    case WhileHeld::End: {
        map.Data.Plots = &p.run->Program.Link().Plots();
        p.End();
        hold.Resume();
        Program again(home);
        ASSERT_EQ(again.run->Program.Start(), 0);
        EXPECT_TRUE(AllBack(again.App())) << "started again:" << Report(again.App());
        return; // the program has ended: none of it is left to restore
    }
    }
    if (p.run != nullptr) {
        map.Data.Plots = &p.run->Program.Link().Plots();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowComeback,
                         ::testing::Values(Case{"Box", WhileHeld::Nothing},
                                           Case{"SecondBoxAndASwitchOff", WhileHeld::BoxAndHide},
                                           Case{"ProgramEnds", WhileHeld::End}),
                         [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.Name); });

// Connecting from the phonebook while another program's window is in front: the tool windows are away with
// the program in the background. The channel choice comes up in front, is answered with a click, and then
// every tool window whose toggle is on is back, and the one switched off stays away. While the choice was up
// the program's activation could not bring them back.
TEST_F(WindowComebackTest, ToolWindowsComeBackAfterTheChannelChoiceOfAConnectionMadeFromBehind)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    DisplaySettings connecting = settings;
    connecting.Settings.ConnPort = server.serverPort();
    connecting.Phonebook[1].IP = "127.0.0.1";
    connecting.Settings.RecFormState.Hidden = true;
    WriteProgramFolder(home, connecting, "0");
    Program p(home);
    ASSERT_EQ(p.run->Program.Start(), 0);
    ASSERT_TRUE(AllBack(p.App(), ToolWindowId::Rec)) << "at the start:" << Report(p.App());
    p.App().Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, HangMs()));

    X11Client other;
    ASSERT_TRUE(other.Connected());
    ASSERT_TRUE(other.ShowFocusedWindow());
    auto noneShown = [&] {
        for (const ToolWindowId id : AllTools) {
            if (p.Tool(id).isVisible()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(noneShown, HangMs())) << "in the background:" << Report(p.App());

    // The choice comes up in front (the program active again) and is answered as a user does: a click on its
    // OK once it stands on the screen.
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* choice = qobject_cast<frmSelectChannel*>(w);
            if (choice == nullptr || !choice->isVisible()) {
                continue;
            }
            const auto id = static_cast<std::uint32_t>(choice->winId());
            const std::optional<QPoint> at = RootPosition(id);
            if (!Viewable(id) || at != choice->geometry().topLeft() ||
                QGuiApplication::applicationState() != Qt::ApplicationActive) {
                return;
            }
            const QPoint ok = *at + choice->cmdOK->mapTo(choice, choice->cmdOK->rect().center());
            other.Click(ok.x(), ok.y());
            answered = true;
            answer.stop();
        }
    });
    answer.start(50);
    p.App().RunArrayCommand(MenuArray::ConnList, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && QApplication::activeModalWidget() == nullptr; }, HangMs()));
    answer.stop();
    EXPECT_TRUE(p.run->Program.Link().Data().Connected);

    EXPECT_TRUE(AllBack(p.App(), ToolWindowId::Rec)) << "after the channel choice:" << Report(p.App());
    EXPECT_FALSE(p.Tool(ToolWindowId::Rec).isVisible());
    PaintedScreen().save(WindowManagerRuns() ? "comeback-after-channel-wm.png" : "comeback-after-channel.png");
}

// A slow connection's channel choice that comes up while a font dialog is open (its bracket has the tool
// windows away, without the modal flag): once the choice is answered the tool windows stay away for as long
// as the font dialog is up, and come back when it closes.
TEST_F(WindowComebackTest, ToolWindowsStayAwayUnderAFontDialogWhenTheChannelChoiceCloses)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    DisplaySettings connecting = settings;
    connecting.Settings.ConnPort = server.serverPort();
    connecting.Phonebook[1].IP = "127.0.0.1";
    WriteProgramFolder(home, connecting, "0");
    Program p(home);
    ASSERT_EQ(p.run->Program.Start(), 0);
    ASSERT_TRUE(AllBack(p.App())) << "at the start:" << Report(p.App());
    p.App().Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, HangMs()));

    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* choice = qobject_cast<frmSelectChannel*>(w);
            if (choice != nullptr && choice->isVisible()) {
                answer.stop();
                answered = true;
                choice->cmdOK->click();
                return;
            }
        }
    });
    bool choiceClosed = false;
    std::string shownUnderTheFontDialog;
    p.run->Prompter.OnNextCall([&] {
        // The font dialog is up.
        answer.start(50);
        p.App().RunArrayCommand(MenuArray::ConnList, 1);
        choiceClosed = QTest::qWaitFor(
            [&] {
                return answered && QApplication::activeModalWidget() == nullptr &&
                       p.run->Program.Link().Data().Connected;
            },
            HangMs());
        for (const ToolWindowId id : AllTools) {
            if (p.Tool(id).isVisible()) {
                shownUnderTheFontDialog += " " + p.Tool(id).objectName().toStdString();
            }
        }
    });
    auto* font = p.Tool(ToolWindowId::View).findChild<QPushButton*>("cmdCursorFont");
    ASSERT_NE(font, nullptr);
    font->click();
    answer.stop();
    ASSERT_EQ(p.run->Prompter.Calls().size(), 1u);
    EXPECT_EQ(p.run->Prompter.Calls()[0].Kind, PromptKind::Font);
    EXPECT_TRUE(choiceClosed);
    EXPECT_EQ(shownUnderTheFontDialog, "") << "shown over the font dialog";
    EXPECT_TRUE(AllBack(p.App())) << "after the font dialog:" << Report(p.App());
}

namespace {

// How long a box stays up before its default button is pressed, as a user takes a moment to read it.
constexpr int PressMs = 150;

const QString ClosedByServer = QStringLiteral("The connection was closed by the server.");

// The real boxes and dialogs with their nested event loops: a message box's default button is pressed a
// moment after it opens, and its text is kept; a save or font dialog stays up until the test closes it.
class UserPrompter : public PressingPrompter {
public:
    using PressingPrompter::PressingPrompter;
    int Count(const QString& text) const { return static_cast<int>(std::count(texts_.begin(), texts_.end(), text)); }

protected:
    MsgResult DoMessage(const MessageRequest& request) override
    {
        texts_.push_back(request.Text);
        return PressingPrompter::DoMessage(request);
    }
    std::optional<FileChoice> DoSaveFile(const FileRequest& request) override
    {
        return QtPrompter::DoSaveFile(request);
    }
    std::optional<FontChoice> DoChooseFont(const FontRequest& request) override
    {
        return QtPrompter::DoChooseFont(request);
    }

private:
    std::vector<QString> texts_;
};

// The display program as main builds it, in this process, with the real boxes and dialogs.
struct RealBoxes {
    explicit RealBoxes(const TempHome& home)
        : Prompter(PressMs), Program({home.Path(), Prompter, Launcher, Urls, Clock})
    {
    }
    ~RealBoxes()
    {
        if (Program.App().Main() != nullptr) {
            Program.App().Exit();
        }
    }
    UserPrompter Prompter;
    RecordingLauncher Launcher;
    RecordingUrlOpener Urls;
    SystemClock Clock;
    KestravProgram Program;
};

// Names every tool window that is shown while the dialog is up.
class ShownUnder : public QObject {
public:
    explicit ShownUnder(KestravApp& app)
    {
        for (const ToolWindowId id : AllTools) {
            app.Tool(id)->installEventFilter(this);
        }
    }
    QPointer<QWidget> Dialog;
    std::string Shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && Dialog != nullptr && Dialog->isVisible()) {
            Shown += " " + watched->objectName().toStdString();
        }
        return false;
    }
};

// The dialog that hides the tool windows without the modal flag, and how it is opened.
enum class Under {
    FontDialog,      // OPTIONS > "Area Name Font"
    AreasSaveDialog, // Export Visible Areas
};

// What happens while it is up.
enum class Meanwhile {
    TheServerEnds,       // the box "The connection was closed by the server." comes and is answered
    AnotherProgramFirst, // another program's window takes the focus, then the dialog takes it back
};

struct UnderDialogCase {
    const char* Name;
    Under Dialog;
    Meanwhile What;
};

class ToolWindowsUnderADialog : public WindowComebackTest, public ::testing::WithParamInterface<UnderDialogCase> {};

bool NoBoxUp()
{
    return QApplication::activeModalWidget() == nullptr;
}

} // namespace

// A font or file dialog hides the tool windows, and while it is up a box that hides them and sets the modal
// flag comes and goes (the server ends), or the program goes to the background and comes back: no tool window
// shows over the dialog, and once it closes every one is back at its place.
TEST_P(ToolWindowsUnderADialog, NoneShowsUntilTheDialogClosesAndThenAllAreBack)
{
    const UnderDialogCase& c = GetParam();
    const bool serverEnds = c.What == Meanwhile::TheServerEnds;
    TempHome serverHome;
    ServerProcess server(serverHome);
    DisplaySettings d = settings;
    d.Phonebook[1].IP = "127.0.0.1";
    if (serverEnds) {
        ASSERT_TRUE(server.Start(1000));
        d.Settings.ConnPort = server.Port().Awacs;
    }
    WriteProgramFolder(home, d, "0");
    // Areas to export, shown on the map.
    home.WriteFile("Theaters/Korea_Areas.dat", SampleAreasFile());
    RealBoxes p(home);
    ASSERT_EQ(p.Program.Start(), 0);
    KestravApp& app = p.Program.App();
    ServerLink& link = p.Program.Link();
    ASSERT_TRUE(AllBack(app)) << "at the start:" << Report(app);
    app.Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, HangMs()));
    if (serverEnds) {
        // Connected through the phonebook; the channel choice is answered with its default.
        PressModalLater(PressMs);
        app.RunArrayCommand(MenuArray::ConnList, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.Data().Connected && NoBoxUp(); }, HangMs()));
        ASSERT_TRUE(AllBack(app)) << "connected:" << Report(app);
    }

    const QString title =
        c.Dialog == Under::FontDialog ? QStringLiteral("Font") : QStringLiteral("Export Visible Areas...");
    const std::string picture = std::string("comeback-under-") + c.Name + (WindowManagerRuns() ? "-wm" : "");
    ShownUnder watch(app);
    // With the dialog up: it hid the tool windows, and none shows while the server ends or the program is
    // activated again.
    auto underTheDialog = [&](QDialog& dialog) {
        ASSERT_TRUE(Framed(dialog));
        watch.Dialog = &dialog;
        for (const ToolWindowId id : AllTools) {
            EXPECT_FALSE(app.Tool(id)->isVisible()) << "over the dialog:" << Report(app);
        }
        X11Client other;
        switch (c.What) {
        case Meanwhile::TheServerEnds:
            server.Signal(SIGTERM);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return p.Prompter.Count(ClosedByServer) == 1 && !link.SocketOpen() && !link.Data().Connected &&
                           QApplication::activeModalWidget() == &dialog;
                },
                HangMs()))
                << "boxes " << p.Prompter.Count(ClosedByServer) << ", connected " << link.Data().Connected;
            break;
        case Meanwhile::AnotherProgramFirst:
            ASSERT_TRUE(other.Connected() && other.ShowFocusedWindow());
            ASSERT_TRUE(
                QTest::qWaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, HangMs()));
            ASSERT_TRUE(other.FocusOn(title.toStdString()));
            ASSERT_TRUE(
                QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, HangMs()));
            break;
        }
        PaintedScreen().save(QString::fromStdString(picture + ".png"));
        EXPECT_EQ(watch.Shown, "") << "shown over the dialog";
    };
    bool cancelled = false;
    QTimer::singleShot(0, &app, [&] {
        const bool up = QTest::qWaitFor(
            [&] {
                QWidget* modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->windowTitle() == title;
            },
            HangMs());
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!up || dialog == nullptr) {
            ADD_FAILURE() << "the dialog \"" << title.toStdString() << "\" did not come up";
            return;
        }
        underTheDialog(*dialog);
        // Closed as the user does, also after a failure, so that the test ends instead of the dialog's loop
        // running on.
        for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>()) {
            if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
                cancel != nullptr && cancel->isVisible()) {
                cancelled = true;
                cancel->click();
                return;
            }
        }
        dialog->reject();
    });
    if (c.Dialog == Under::FontDialog) {
        auto* font = app.Tool(ToolWindowId::View)->findChild<QPushButton*>("cmdAreaNameFont");
        ASSERT_NE(font, nullptr);
        font->click();
    } else {
        app.RunCommand("mnuExportSelectedAreas");
    }
    EXPECT_TRUE(cancelled) << "no Cancel button on the dialog";
    EXPECT_EQ(watch.Shown, "") << "shown over the dialog";
    EXPECT_TRUE(AllBack(app)) << "after the dialog:" << Report(app);
    PaintedScreen().save(QString::fromStdString(picture + "-closed.png"));
    if (serverEnds) {
        EXPECT_EQ(server.Wait(std::chrono::milliseconds(HangMs())), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolWindowsUnderADialog,
    ::testing::Values(UnderDialogCase{"FontDialogServerEnds", Under::FontDialog, Meanwhile::TheServerEnds},
                      UnderDialogCase{"FontDialogAnotherProgramFirst", Under::FontDialog,
                                      Meanwhile::AnotherProgramFirst},
                      UnderDialogCase{"AreasSaveDialogServerEnds", Under::AreasSaveDialog, Meanwhile::TheServerEnds}),
    [](const ::testing::TestParamInfo<UnderDialogCase>& c) { return std::string(c.param.Name); });
