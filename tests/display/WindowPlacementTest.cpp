// Under its own X server, bare and under a window manager, through the display program as main composes
// it: a session, not a single show. The tool windows keep the size of their first show through hide and
// show cycles and boxes; CLIENTS gives the rows of a selected client the room they need; windows keep
// their frames' places through boxes and three restarts; a box opened over an always-on-top dialog is
// the top window of the stack; the first start and the demo's layout put no tool window on another or on
// the menu bar. Pictures of the demo at start, after ten boxes and of CLIENTS with a client selected are
// saved for a look.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/QtPrompter.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "appkit/WindowPlace.h"
#include "display/areas/ui/AreasDetailsFrm.h"
#include "display/areas/ui/AreasDetailsListFrm.h"
#include "display/link/ui/ClientsPanel.h"
#include "display/link/ui/ServerLink.h"
#include "display/shell/ui/KestravProgram.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "\n  " << list.join("\n  ").toStdString();
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << " x " << s.height();
}

namespace {

constexpr int T = 15;

const ToolWindowId AllTools[] = {ToolWindowId::Bull,    ToolWindowId::Cursor, ToolWindowId::View,
                                 ToolWindowId::Clients, ToolWindowId::Areas,  ToolWindowId::Rec,
                                 ToolWindowId::MiniMap, ToolWindowId::Freq};

// The display program in a program folder, put together as main does, with the scripted boxes or the
// real ones.
struct Program {
    explicit Program(const TempHome& home, bool realBoxes = false)
    {
        Prompter& prompts = realBoxes ? static_cast<Prompter&>(boxes) : static_cast<Prompter&>(prompter);
        program = std::make_unique<KestravProgram>(KestravEnvironment{home.Path(), prompts, launcher, urls, clock});
    }
    ~Program()
    {
        if (program->App().Main() != nullptr) {
            program->App().Exit();
        }
    }
    KestravApp& App() { return program->App(); }
    ToolWindow& Tool(ToolWindowId id) { return *program->App().Tool(id); }
    void Start()
    {
        ASSERT_EQ(program->Start(), 0);
        boxes.SetOwner(App().Main());
        ASSERT_TRUE(Framed(*App().Main()));
        for (const ToolWindowId id : AllTools) {
            if (Tool(id).isVisible()) {
                ASSERT_TRUE(Framed(Tool(id)));
            }
        }
    }
    // Every shown tool window framed and placed (after boxes hid and showed them again).
    void Settle()
    {
        for (const ToolWindowId id : AllTools) {
            if (Tool(id).isVisible()) {
                ASSERT_TRUE(Framed(Tool(id)));
            }
        }
    }

    ScriptedPrompter prompter;
    QtPrompter boxes;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    SystemClock clock;
    std::unique_ptr<KestravProgram> program;
};

std::map<ToolWindowId, QSize> Sizes(Program& p)
{
    std::map<ToolWindowId, QSize> sizes;
    for (const ToolWindowId id : AllTools) {
        sizes[id] = p.Tool(id).size();
    }
    return sizes;
}

// A box through the program's boxes, as its commands open them: the tool windows hide and come back.
void Box(Program& p)
{
    p.prompter.QueueMessage(MsgResult::Ok);
    p.prompter.Message("Checked.", MsgButtons::Ok, MsgIcon::Information, "Halvern");
}

// The menu bar of the main window on the screen.
QRect MenuBarOnScreen(Program& p)
{
    const QMenuBar* bar = p.App().Main()->menuBar();
    return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}

// Tool windows that overlap another or the menu bar.
QStringList Overlaps(Program& p)
{
    QStringList problems;
    const QRect menu = MenuBarOnScreen(p);
    for (std::size_t i = 0; i < std::size(AllTools); ++i) {
        const ToolWindow& a = p.Tool(AllTools[i]);
        const QRect ra(a.frameGeometry().topLeft(), QSize(a.width(), a.FullHeightPixels()));
        if (ra.intersects(menu)) {
            problems << a.objectName() + " covers the menu bar: frame at " + QString::number(ra.x()) + ", " +
                            QString::number(ra.y()) + ", the menu bar at " + QString::number(menu.x()) + ", " +
                            QString::number(menu.y()) + " to " + QString::number(menu.bottom());
        }
        for (std::size_t j = i + 1; j < std::size(AllTools); ++j) {
            const ToolWindow& b = p.Tool(AllTools[j]);
            const QRect rb(b.frameGeometry().topLeft(), QSize(b.width(), b.FullHeightPixels()));
            if (ra.intersects(rb)) {
                problems << a.objectName() + " overlaps " + b.objectName();
            }
        }
    }
    return problems;
}

// Whether the window's frame stands at place, for the program and on the screen as the X server has it (a
// window manager frames and places in its own time).
bool FrameAt(const QWidget& window, QPoint place)
{
    return QTest::qWaitFor(
        [&] { return FramePosition(window) == place && FrameRootPosition(window.winId()) == std::optional(place); },
        HangMs);
}

std::string Where(const QWidget& window)
{
    const QPoint p = FramePosition(window);
    const std::optional<QPoint> screen = FrameRootPosition(window.winId());
    return std::to_string(p.x()) + ", " + std::to_string(p.y()) + " (on the screen " +
           (screen ? std::to_string(screen->x()) + ", " + std::to_string(screen->y()) : "none") + ")";
}

void SaveScreen(const QString& file)
{
    PaintedScreen().save(file);
}

// Labels, buttons and check boxes below root that show with less than their text needs.
QStringList Squeezed(QWidget* root)
{
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool text = qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr;
        if (!text || !w->isVisible()) {
            continue;
        }
        const QSize need = w->sizeHint().expandedTo(w->minimumSizeHint());
        if (w->width() < need.width() || w->height() < need.height()) {
            found << QString("%1 is %2 x %3, needs %4 x %5")
                         .arg(w->objectName())
                         .arg(w->width())
                         .arg(w->height())
                         .arg(need.width())
                         .arg(need.height());
        }
    }
    return found;
}

// A client of the link shown in CLIENTS and selected with a click on its node, as the user does.
void SelectClient(Program& p, const std::string& name)
{
    ClientsPanel* panel = p.program->Link().Panel();
    ASSERT_NE(panel, nullptr);
    LinkData& data = p.program->Link().Data();
    ClientPlot client;
    client.ID = static_cast<std::int16_t>(data.Clients.Count() + 7);
    client.Name = name;
    client.DisplayName = "Viper 1-1";
    client.Status = "V";
    data.Clients.Add(client);
    panel->AddNode(data.Clients[data.Clients.Count()]);
    QApplication::processEvents();
    QTreeWidgetItem* node = panel->Node(client.ID);
    ASSERT_NE(node, nullptr);
    QTest::mouseClick(panel->TreeView1->viewport(), Qt::LeftButton, {},
                      panel->TreeView1->visualItemRect(node).center());
    ASSERT_TRUE(panel->chkHide->isVisible());
}

// The settings of a first start: no tool window has a place yet; all are shown, unrolled.
DisplaySettings FirstStartSettings()
{
    DisplaySettings settings = AllToolWindowsShown();
    for (const ToolWindowId id : AllTools) {
        settings.Settings.State(id) = ToolWindowState{};
        settings.Settings.State(id).Minimized = false;
    }
    return settings;
}

class WindowPlacement : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb"; }
    // The program started from a folder written with these settings.
    Program& Started(const DisplaySettings& settings, bool realBoxes = false)
    {
        WriteProgramFolder(home, settings, "0");
        program = std::make_unique<Program>(home, realBoxes);
        program->Start();
        return *program;
    }

    TempHome home;
    std::unique_ptr<Program> program;
};

} // namespace

TEST_F(WindowPlacement, ToolWindowsKeepTheSizeOfTheirFirstShow)
{
    Program& p = Started(AllToolWindowsShown());
    const std::map<ToolWindowId, QSize> first = Sizes(p);
    for (int cycle = 0; cycle < 20; ++cycle) {
        for (const ToolWindowId id : AllTools) {
            p.App().ToggleChanged(id, false);
            QApplication::processEvents();
            p.App().ToggleChanged(id, true);
            QApplication::processEvents();
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(Sizes(p), first) << "after 20 hide and show cycles";
    p.Settle();
    // Shown again a moment after the hide, while a window manager is still taking the window out of its
    // frame: each comes back on the screen.
    for (int cycle = 0; cycle < 10; ++cycle) {
        for (const ToolWindowId id : AllTools) {
            p.App().ToggleChanged(id, false);
        }
        QTest::qWait(2);
        for (const ToolWindowId id : AllTools) {
            p.App().ToggleChanged(id, true);
        }
        QTest::qWait(2);
    }
    p.Settle();
    for (int box = 0; box < 10; ++box) {
        Box(p);
        QApplication::processEvents();
    }
    EXPECT_EQ(Sizes(p), first) << "after 10 boxes";
    p.Settle();
    for (const ToolWindowId id : AllTools) {
        EXPECT_TRUE(p.Tool(id).isVisible()) << p.Tool(id).objectName().toStdString();
    }
}

TEST_F(WindowPlacement, ClientsGivesTheRowsOfASelectedClientTheirRoom)
{
    Program& p = Started(AllToolWindowsShown());
    ToolWindow& clients = p.Tool(ToolWindowId::Clients);
    const QSize before = clients.size();
    ClientsPanel* panel = p.program->Link().Panel();
    SelectClient(p, "Viper 1-1 of the 421st");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Squeezed(panel).isEmpty(); }, HangMs))
        << Squeezed(panel).join("\n").toStdString();
    EXPECT_TRUE(clients.rect().contains(QRect(panel->mapTo(&clients, QPoint(0, 0)), panel->size())));
    SaveScreen("placement-clients-selected.png");
    clients.grab().save("placement-clients-window.png");

    // Shown again, and after boxes, it keeps that size; with the selection gone it is its first size.
    const QSize selected = clients.size();
    for (int i = 0; i < 5; ++i) {
        p.App().ToggleChanged(ToolWindowId::Clients, false);
        p.App().ToggleChanged(ToolWindowId::Clients, true);
        Box(p);
        QApplication::processEvents();
    }
    EXPECT_EQ(clients.size(), selected);
    QTest::mousePress(panel->TreeView1->viewport(), Qt::LeftButton, {},
                      QPoint(2, panel->TreeView1->viewport()->height() - 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.size() == before; }, HangMs)) << clients.size().height();
}

TEST_F(WindowPlacement, WindowsKeepTheirPlacesThroughBoxesAndRestarts)
{
    DisplaySettings settings = AllToolWindowsShown();
    settings.AreaDetailListLeft = 640 * T;
    settings.AreaDetailListTop = 300 * T;
    WriteProgramFolder(home, settings, "0");
    std::map<ToolWindowId, QPoint> toolPlaces;
    for (const ToolWindowId id : AllTools) {
        const ToolWindowState& state = settings.Settings.State(id);
        toolPlaces[id] = QPoint(state.X / T, state.Y / T);
    }
    const QPoint groupPlace(640, 300);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        Program p(home);
        p.Start();
        for (const ToolWindowId id : AllTools) {
            EXPECT_TRUE(FrameAt(p.Tool(id), toolPlaces[id])) << p.Tool(id).objectName().toStdString();
        }
        AreaModel& areas = p.program->Areas();
        const std::int32_t group = areas.FindOrAddAreaGroup("Places", areas.FindOrAddAreaFolder("Test"));
        AreaTools& tools = p.program->AreaWindows();
        // Opened, hidden and shown by boxes, closed and opened again: its frame stays where it was put.
        for (int again = 0; again < 3; ++again) {
            tools.OpenGroupWindow(group);
            AreasDetailsListFrm* window = tools.GroupWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(Framed(*window));
            EXPECT_TRUE(FrameAt(*window, groupPlace)) << "opened at " << Where(*window);
            for (int box = 0; box < 3; ++box) {
                Box(p);
                ASSERT_TRUE(Framed(*window));
                EXPECT_TRUE(FrameAt(*window, groupPlace)) << "after a box at " << Where(*window);
            }
            tools.ExitGroupWindow();
        }
        if (run == 1) {
            SaveScreen("placement-after-boxes.png");
        }
    }
}

TEST_F(WindowPlacement, AWindowSavedOffTheScreenComesBackOnIt)
{
    DisplaySettings settings = AllToolWindowsShown();
    settings.Settings.BullFormState.X = -3000 * T;
    settings.Settings.CursorFormState.Y = 5000 * T;
    settings.AreaDetailListLeft = 9000 * T;
    settings.AreaDetailListTop = -40 * T;
    Program& p = Started(settings);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const ToolWindowId id : {ToolWindowId::Bull, ToolWindowId::Cursor}) {
        EXPECT_TRUE(screen.contains(p.Tool(id).frameGeometry())) << p.Tool(id).objectName().toStdString();
    }
    AreaModel& areas = p.program->Areas();
    AreaTools& tools = p.program->AreaWindows();
    tools.OpenGroupWindow(areas.FindOrAddAreaGroup("Places", areas.FindOrAddAreaFolder("Test")));
    ASSERT_TRUE(Framed(*tools.GroupWindow()));
    EXPECT_TRUE(screen.contains(tools.GroupWindow()->frameGeometry()));
}

namespace {

// The program's visible window at the top of the stack (0 when none of them is in it).
WId TopOfProgram(X11Client& x)
{
    QList<WId> ours;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            ours << w->winId();
        }
    }
    WId top = 0;
    for (const std::uint32_t id : x.Stacking().first) {
        if (ours.contains(id)) {
            top = id;
        }
    }
    return top;
}

// Runs check on the box or dialog that opens next, once it shows, then closes it (also when it does not
// show, so that a failure ends the test instead of leaving the box's loop running).
void WhenBoxShows(std::function<void(QDialog&)> check, bool* checked)
{
    QWidget* before = QApplication::activeModalWidget();
    QTimer::singleShot(0, [=] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != before, HangMs);
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (Framed(*box)) {
            check(*box);
            *checked = true;
        } else {
            ADD_FAILURE() << box->windowTitle().toStdString() << " not framed: exposed " << box->isVisible()
                          << ", viewable " << Viewable(static_cast<std::uint32_t>(box->winId())) << ", reparented "
                          << Reparented(static_cast<std::uint32_t>(box->winId())) << ", frame "
                          << box->frameGeometry().width() << "x" << box->frameGeometry().height() << ", window "
                          << box->geometry().width() << "x" << box->geometry().height() << ", frame margins "
                          << box->windowHandle()->frameMargins().top();
        }
        box->reject();
    });
}

} // namespace

TEST_F(WindowPlacement, ABoxOverAnAlwaysOnTopDialogIsTheTopWindow)
{
    Program& p = Started(AllToolWindowsShown(), true);
    X11Client x;
    ASSERT_TRUE(x.Connected());
    // The program's always-on-top modal dialogs; a message box and the colour dialog over each.
    for (const char* command : {"mnuConnCustom", "mnuConnPort", "mnuPhonebookEdit"}) {
        SCOPED_TRACE(command);
        bool boxesChecked = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, HangMs);
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, HangMs));
            EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << dialog->objectName().toStdString();
            // Wide enough for its whole caption in a bold face beside a frame's icon, three buttons and padding.
            QFont bold = dialog->font();
            bold.setBold(true);
            EXPECT_GE(dialog->width(), QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 6 * 16)
                << dialog->windowTitle().toStdString();
            auto onTop = [&](QDialog& box) {
                EXPECT_EQ(box.parentWidget(), dialog);
                // A window manager restacks a new window in its own time.
                EXPECT_TRUE(QTest::qWaitFor([&] { return TopOfProgram(x) == box.winId(); }, HangMs))
                    << box.windowTitle().toStdString() << " is not on top";
            };
            bool message = false;
            WhenBoxShows(onTop, &message);
            p.boxes.Message("Over the dialog.", MsgButtons::Ok, MsgIcon::Information, "Halvern");
            EXPECT_TRUE(message);
            bool colour = false;
            WhenBoxShows(onTop, &colour);
            p.boxes.ChooseColor(ColorRequest{});
            EXPECT_TRUE(colour);
            boxesChecked = true;
            dialog->close();
        });
        p.App().RunCommand(command);
        EXPECT_TRUE(boxesChecked);
        QApplication::processEvents();
    }
}

TEST_F(WindowPlacement, ToolWindowsComeBackUnderAnOpenEditorAfterABox)
{
    Program& p = Started(AllToolWindowsShown());
    X11Client x;
    AreaModel& areas = p.program->Areas();
    AreaTools& tools = p.program->AreaWindows();
    tools.OpenGroupWindow(areas.FindOrAddAreaGroup("Editor", areas.FindOrAddAreaFolder("Test")));
    ASSERT_TRUE(Framed(*tools.GroupWindow()));
    // A window manager restacks a new window in its own time.
    auto editorOnTop = [&] { return TopOfProgram(x) == tools.GroupWindow()->winId(); };
    ASSERT_TRUE(QTest::qWaitFor(editorOnTop, HangMs));
    for (int box = 0; box < 3; ++box) {
        Box(p);
        ASSERT_TRUE(Framed(*tools.GroupWindow()));
        EXPECT_TRUE(QTest::qWaitFor(editorOnTop, HangMs)) << "after box " << box + 1;
    }
}

TEST_F(WindowPlacement, FirstStartAndDemoPutNoToolWindowOnAnotherOrOnTheMenuBar)
{
    {
        SCOPED_TRACE("first start");
        Program& p = Started(FirstStartSettings());
        EXPECT_EQ(Overlaps(p), QStringList());
        for (const ToolWindowId id : AllTools) {
            EXPECT_TRUE(p.Tool(id).isVisible()) << p.Tool(id).objectName().toStdString();
        }
        SaveScreen("placement-first-start.png");
    }
    {
        SCOPED_TRACE("demo");
        program.reset();
        TempHome demo;
        ASSERT_TRUE(WriteDemoFolder(demo.Path()));
        Program p(demo);
        p.Start();
        EXPECT_EQ(Overlaps(p), QStringList());
        SaveScreen("placement-demo-start.png");
        for (int box = 0; box < 10; ++box) {
            Box(p);
            QApplication::processEvents();
        }
        p.Settle();
        EXPECT_EQ(Overlaps(p), QStringList());
        // The windows shown before the boxes show after them, the others stay hidden.
        for (const ToolWindowId id : AllTools) {
            EXPECT_EQ(p.Tool(id).isVisible(), !p.App().Values().Settings.State(id).Hidden)
                << p.Tool(id).objectName().toStdString();
        }
        SaveScreen("placement-demo-after-boxes.png");
    }
}

TEST_F(WindowPlacement, ASavedPlaceOverTheMainWindowsTitleOrMenuBarCountsAsNone)
{
    // Where a fresh folder puts each window, and where the main window and its menu bar stand.
    std::map<ToolWindowId, QPoint> fresh;
    std::map<ToolWindowId, QSize> sizes;
    QRect menu;
    QRect mainFrame;
    {
        Program& p = Started(FirstStartSettings());
        for (const ToolWindowId id : AllTools) {
            fresh[id] = FramePosition(p.Tool(id));
            sizes[id] = QSize(p.Tool(id).width(), p.Tool(id).FullHeightPixels());
        }
        menu = MenuBarOnScreen(p);
        mainFrame = p.App().Main()->frameGeometry();
        program.reset();
    }
    // Places a run with its main window elsewhere saved, each window's top-left corner as a function of its
    // size: on the menus, on the title bar, hanging into the menu bar from above, half beside the main window.
    const std::function<QPoint(QSize)> covering[] = {
        [&](QSize) { return menu.topLeft() + QPoint(4, 2); },
        [&](QSize) { return QPoint(mainFrame.center().x(), mainFrame.top() + 2); },
        [&](QSize s) { return QPoint(menu.center().x() - s.width(), std::max(0, menu.top() + 4 - s.height())); },
        [&](QSize s) { return QPoint(mainFrame.left() - s.width() / 2, menu.top() + 2); },
    };
    DisplaySettings settings = FirstStartSettings();
    for (std::size_t i = 0; i < std::size(AllTools); ++i) {
        const QPoint at = covering[i % std::size(covering)](sizes[AllTools[i]]);
        settings.Settings.State(AllTools[i]).X = at.x() * T;
        settings.Settings.State(AllTools[i]).Y = at.y() * T;
    }
    {
        SCOPED_TRACE("saved over the title and menu bar");
        Program& p = Started(settings);
        // Each comes back where a fresh folder puts it.
        for (const ToolWindowId id : AllTools) {
            EXPECT_TRUE(FrameAt(p.Tool(id), fresh[id]))
                << p.Tool(id).objectName().toStdString() << " at " << Where(p.Tool(id));
        }
        EXPECT_EQ(Overlaps(p), QStringList());
        SaveScreen("placement-saved-over-the-menu-bar.png");
        program.reset();
    }
    {
        // Just below the menu bar, with room for a title bar above it: places that cover nothing of the main
        // window's bars are kept.
        SCOPED_TRACE("saved clear of the title and menu bar");
        std::map<ToolWindowId, QPoint> kept;
        const int below = menu.bottom() + 1 + 40;
        kept[ToolWindowId::Bull] = QPoint(menu.left() + 20, below);
        kept[ToolWindowId::Clients] = QPoint(menu.left() + 40 + sizes[ToolWindowId::Bull].width(), below);
        for (const auto& [id, at] : kept) {
            settings.Settings.State(id).X = at.x() * T;
            settings.Settings.State(id).Y = at.y() * T;
        }
        Program& p = Started(settings);
        for (const auto& [id, at] : kept) {
            EXPECT_TRUE(FrameAt(p.Tool(id), at))
                << p.Tool(id).objectName().toStdString() << " at " << Where(p.Tool(id));
        }
        const QRect bars(mainFrame.topLeft(), menu.bottomRight());
        for (const ToolWindowId id : AllTools) {
            EXPECT_FALSE(QRect(FramePosition(p.Tool(id)), sizes[id]).intersects(bars))
                << p.Tool(id).objectName().toStdString() << " at " << Where(p.Tool(id));
        }
    }
}

TEST_F(WindowPlacement, ASelectedClientLeavesEveryWindowItsPlaceAtTheFirstStartAndInTheDemo)
{
    // A name longer than the window is wide: the window keeps its size, the name is cut short.
    const std::string longName = "Viper 1-1 of the 421st Tactical Fighter Squadron, Kunsan";
    for (const bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demo" : "first start");
        program.reset();
        TempHome demoHome;
        if (demo) {
            ASSERT_TRUE(WriteDemoFolder(demoHome.Path()));
            program = std::make_unique<Program>(demoHome);
            program->Start();
        } else {
            Started(FirstStartSettings());
        }
        Program& p = *program;
        p.App().ToggleChanged(ToolWindowId::Clients, true);
        ToolWindow& clients = p.Tool(ToolWindowId::Clients);
        ASSERT_TRUE(Framed(clients));
        const QSize before = clients.size();
        EXPECT_EQ(Overlaps(p), QStringList());
        SelectClient(p, longName);
        QApplication::processEvents();
        EXPECT_EQ(clients.size(), before);
        ClientsPanel* panel = p.program->Link().Panel();
        EXPECT_EQ(panel->Label10->toolTip().toStdString(), "USER: " + longName);
        EXPECT_EQ(Squeezed(panel), QStringList());
        EXPECT_EQ(Overlaps(p), QStringList());
        p.Settle();
        SaveScreen(demo ? "placement-demo-client-selected.png" : "placement-first-start-client-selected.png");
    }
}

TEST_F(WindowPlacement, GroupWindowAndEditorWithoutSavedPlacesOpenClearOfTheMenuBar)
{
    DisplaySettings settings = FirstStartSettings();
    settings.AreaDetailListLeft = 0;
    settings.AreaDetailListTop = 0;
    settings.AreaDetailLeft = 0;
    settings.AreaDetailTop = 0;
    Program& p = Started(settings);
    AreaModel& areas = p.program->Areas();
    AreaTools& tools = p.program->AreaWindows();
    const std::int32_t group = areas.FindOrAddAreaGroup("Places", areas.FindOrAddAreaFolder("Test"));
    const QRect menu = MenuBarOnScreen(p);
    const QPoint areasPlace = FramePosition(p.Tool(ToolWindowId::Areas));
    auto clear = [&](QWidget& window, const char* name) {
        ASSERT_TRUE(Framed(window)) << name;
        const QRect frame = window.frameGeometry();
        EXPECT_FALSE(frame.intersects(menu)) << name << " at " << Where(window);
        EXPECT_TRUE(window.screen()->availableGeometry().contains(frame)) << name << " at " << Where(window);
    };
    tools.OpenGroupWindow(group);
    ASSERT_NE(tools.GroupWindow(), nullptr);
    clear(*tools.GroupWindow(), "group window");
    // It stands in for the areas window, where that stood (moved only to show whole).
    if (tools.GroupWindow()->screen()->availableGeometry().contains(
            QRect(areasPlace, tools.GroupWindow()->frameGeometry().size()))) {
        EXPECT_EQ(FramePosition(*tools.GroupWindow()), areasPlace);
    }
    SaveScreen("placement-group-window-first-open.png");
    tools.OpenEditor(group, 0);
    ASSERT_NE(tools.Editor(), nullptr);
    clear(*tools.Editor(), "area editor");
    SaveScreen("placement-area-editor-first-open.png");
    tools.EditorCancel();
    tools.ExitGroupWindow();
    // Their places are kept for the next time.
    EXPECT_NE(std::make_pair(p.App().Values().AreaDetailListLeft, p.App().Values().AreaDetailListTop),
              std::make_pair(0.0, 0.0));
    EXPECT_NE(std::make_pair(p.App().Values().AreaDetailLeft, p.App().Values().AreaDetailTop),
              std::make_pair(0.0, 0.0));

    // From the map's "Add New Icon Area", with the group window never opened.
    p.App().Values().AreaDetailLeft = 0;
    p.App().Values().AreaDetailTop = 0;
    p.App().RunCommand("mnuAddnewIconArea");
    ASSERT_NE(tools.Editor(), nullptr);
    clear(*tools.Editor(), "area editor from the map");
    tools.EditorCancel();
}
