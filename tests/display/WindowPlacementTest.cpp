// Under its own X server, bare and under a window manager, through the display program as main composes
// it: a session, not a single show. The tool windows keep the size of their first show through hide and
// show cycles and boxes; CLIENTS gives the rows of a selected client the room they need; windows keep
// their frames' places through boxes and three restarts; each tool window opens at its saved place, wherever
// the main window stands, and only a user's move writes a new one (a click on the strip of a window pulled
// onto the screen writes none); a box opened over an always-on-top dialog
// is the top window of the stack; the first start and the demo's layout put no tool window on another or on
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
#include "display/base/SettingsFiles.h"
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
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
        HangMs());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Squeezed(panel).isEmpty(); }, HangMs()))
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.size() == before; }, HangMs())) << clients.size().height();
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
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != before, HangMs());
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
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, HangMs());
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, HangMs()));
            EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << dialog->objectName().toStdString();
            // Wide enough for its whole caption in a bold face beside a frame's icon, three buttons and padding.
            QFont bold = dialog->font();
            bold.setBold(true);
            EXPECT_GE(dialog->width(), QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 6 * 16)
                << dialog->windowTitle().toStdString();
            auto onTop = [&](QDialog& box) {
                EXPECT_EQ(box.parentWidget(), dialog);
                // A window manager restacks a new window in its own time.
                EXPECT_TRUE(QTest::qWaitFor([&] { return TopOfProgram(x) == box.winId(); }, HangMs()))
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
    ASSERT_TRUE(QTest::qWaitFor(editorOnTop, HangMs()));
    for (int box = 0; box < 3; ++box) {
        Box(p);
        ASSERT_TRUE(Framed(*tools.GroupWindow()));
        EXPECT_TRUE(QTest::qWaitFor(editorOnTop, HangMs())) << "after box " << box + 1;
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

namespace {

// Where the main window (its frame), its menu bar and the screen's free area stand as a start opens them.
struct Stage {
    QRect Main;
    QRect Menu;
    QRect Screen;
    // The main window's title and menu bar.
    QRect Bars() const { return QRect(Main.topLeft(), Menu.bottomRight()); }
};

// How a tool window opens from its saved place.
enum class Opens {
    AtTheSavedPlace,
    // Off the screen: brought on it.
    OnTheScreen,
    // No saved place (0, 0): the first free place below the menu bar.
    AtAFreePlace,
};

// A tool window's saved place: its top-left corner as a function of the stage, the window's full size and
// the height of its rolled-up strip.
struct SavedPlace {
    const char* What;
    ToolWindowId Window;
    std::function<QPoint(const Stage&, QSize, int)> At;
    bool Minimized;
    bool Hidden;
    Opens How;
    // Whether the window at its full height stands over the main window's title or menu bar.
    bool OverTheBars;
};

const SavedPlace SavedPlaces[] = {
    {"over the main window's title bar", ToolWindowId::Bull,
     [](const Stage& s, QSize, int) { return QPoint(s.Main.center().x() + 40, s.Main.top() + 2); }, false, false,
     Opens::AtTheSavedPlace, true},
    {"over its menu bar", ToolWindowId::Cursor,
     [](const Stage& s, QSize, int) { return QPoint(s.Menu.left() + 400, s.Menu.top() + 2); }, false, false,
     Opens::AtTheSavedPlace, true},
    {"rolled up to a strip above it", ToolWindowId::Clients,
     [](const Stage& s, QSize, int strip) {
         return QPoint(s.Main.left() + 420, std::max(s.Screen.top(), s.Main.top() - strip - 6));
     },
     true, false, Opens::AtTheSavedPlace, true},
    {"at the screen's top-left corner, down over the bars", ToolWindowId::View,
     [](const Stage& s, QSize, int) { return s.Screen.topLeft() + QPoint(8, 8); }, false, false, Opens::AtTheSavedPlace,
     true},
    {"hidden at the screen's top-right corner, down over the bars", ToolWindowId::Freq,
     [](const Stage& s, QSize size, int) {
         return QPoint(s.Screen.right() + 1 - 8 - size.width(), s.Screen.top() + 8);
     },
     false, true, Opens::AtTheSavedPlace, true},
    {"clear of the bars", ToolWindowId::Areas,
     [](const Stage& s, QSize, int) { return QPoint(s.Menu.left() + 440, s.Menu.bottom() + 1 + 160); }, false, false,
     Opens::AtTheSavedPlace, false},
    {"off the screen", ToolWindowId::Rec,
     [](const Stage& s, QSize, int) { return QPoint(s.Screen.left() - 3000, s.Screen.bottom() + 2000); }, false, false,
     Opens::OnTheScreen, false},
    {"no place yet", ToolWindowId::MiniMap, [](const Stage&, QSize, int) { return QPoint(0, 0); }, false, false,
     Opens::AtAFreePlace, false},
};

// The tool windows' states as "Kestrav.ini" holds them.
std::map<ToolWindowId, ToolWindowState> SavedStates(const TempHome& home)
{
    const SettingsLoad loaded = LoadSettings(home.Path());
    EXPECT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    std::map<ToolWindowId, ToolWindowState> states;
    for (const ToolWindowId id : AllTools) {
        states[id] = loaded.Values.Settings.State(id);
    }
    return states;
}

} // namespace

inline void PrintTo(const ToolWindowState& s, std::ostream* os)
{
    *os << "at " << s.X << ", " << s.Y << " twips" << (s.Minimized ? ", rolled up" : "")
        << (s.Hidden ? ", hidden" : "");
}

TEST_F(WindowPlacement, EachToolWindowOpensAtItsSavedPlaceAndOnlyAUsersMoveWritesOne)
{
    // Where the main window opens, the windows' sizes; a first start places the windows without a place, but
    // that is not a place the user made: its end writes none.
    Stage stage;
    std::map<ToolWindowId, QSize> sizes;
    std::map<ToolWindowId, std::string> names;
    int strip = 0;
    {
        Program& p = Started(FirstStartSettings());
        for (const ToolWindowId id : AllTools) {
            sizes[id] = QSize(p.Tool(id).width(), p.Tool(id).FullHeightPixels());
            names[id] = p.Tool(id).objectName().toStdString();
        }
        strip = p.Tool(ToolWindowId::Clients).Label1->height();
        stage = {p.App().Main()->frameGeometry(), MenuBarOnScreen(p),
                 QGuiApplication::primaryScreen()->availableGeometry()};
        program.reset();
        for (const auto& [id, state] : SavedStates(home)) {
            EXPECT_EQ(QPoint(state.X, state.Y), QPoint(0, 0)) << "the first start saved a place of " << names[id];
        }
    }
    // The folder's places, one case a window.
    DisplaySettings settings = FirstStartSettings();
    std::map<ToolWindowId, QPoint> places;
    for (const SavedPlace& c : SavedPlaces) {
        const QPoint at = c.At(stage, sizes[c.Window], strip);
        places[c.Window] = at;
        ToolWindowState& state = settings.Settings.State(c.Window);
        state.X = at.x() * T;
        state.Y = at.y() * T;
        state.Minimized = c.Minimized;
        state.Hidden = c.Hidden;
        EXPECT_EQ(QRect(at, sizes[c.Window]).intersects(stage.Bars()), c.OverTheBars) << c.What;
        if (c.Minimized) {
            EXPECT_FALSE(QRect(at, QSize(sizes[c.Window].width(), strip)).intersects(stage.Main)) << c.What;
        }
    }
    std::map<ToolWindowId, ToolWindowState> saved;
    for (const ToolWindowId id : AllTools) {
        saved[id] = settings.Settings.State(id);
    }
    // Each window where its case says, for the program and on the screen.
    auto expectOpenedAsSaved = [&](Program& p) {
        for (const SavedPlace& c : SavedPlaces) {
            SCOPED_TRACE(c.What);
            ToolWindow& tool = p.Tool(c.Window);
            EXPECT_EQ(tool.isVisible(), !c.Hidden);
            EXPECT_EQ(tool.IsMaximized(), !c.Minimized);
            if (c.Minimized) {
                EXPECT_EQ(tool.height(), strip);
            }
            switch (c.How) {
            case Opens::AtTheSavedPlace:
                EXPECT_TRUE(FrameAt(tool, places[c.Window])) << "at " << Where(tool);
                break;
            case Opens::OnTheScreen:
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const std::optional<QPoint> shown = FrameRootPosition(tool.winId());
                        return shown && stage.Screen.contains(QRect(*shown, tool.size())) &&
                               *shown == FramePosition(tool);
                    },
                    HangMs()))
                    << "at " << Where(tool);
                break;
            case Opens::AtAFreePlace:
                EXPECT_FALSE(QRect(FramePosition(tool), sizes[c.Window]).intersects(stage.Bars()))
                    << "at " << Where(tool);
                EXPECT_TRUE(stage.Screen.contains(QRect(FramePosition(tool), tool.size()))) << "at " << Where(tool);
                break;
            }
        }
    };
    {
        SCOPED_TRACE("the first run");
        Program& p = Started(settings);
        EXPECT_EQ(p.App().Main()->frameGeometry(), stage.Main);
        expectOpenedAsSaved(p);
        SaveScreen("placement-saved-places.png");
        program.reset();
        EXPECT_EQ(SavedStates(home), saved) << "ended without a move by the user";
    }
    {
        SCOPED_TRACE("the second run");
        program = std::make_unique<Program>(home);
        program->Start();
        Program& p = *program;
        expectOpenedAsSaved(p);
        // The hidden window shown by its toggle opens at its saved place.
        QTest::mouseClick(p.App().Main()->Toggle(ToolWindowId::Freq), Qt::LeftButton);
        ToolWindow& freq = p.Tool(ToolWindowId::Freq);
        ASSERT_TRUE(Framed(freq));
        EXPECT_TRUE(FrameAt(freq, places[ToolWindowId::Freq])) << "at " << Where(freq);
        saved[ToolWindowId::Freq].Hidden = false;
        // The user drags BULLSEYE by its title strip: that place is written.
        ToolWindow& bull = p.Tool(ToolWindowId::Bull);
        const QPoint grip(60, 5);
        const QPoint by(30, 200);
        QTest::mousePress(bull.Label1, Qt::LeftButton, {}, grip);
        QMouseEvent drag(QEvent::MouseMove, QPointF(grip + by), bull.Label1->mapToGlobal(QPointF(grip + by)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bull.Label1, &drag);
        QTest::mouseRelease(bull.Label1, Qt::LeftButton, {}, grip + by);
        const QPoint moved = places[ToolWindowId::Bull] + by;
        EXPECT_TRUE(FrameAt(bull, moved)) << "at " << Where(bull);
        saved[ToolWindowId::Bull].X = moved.x() * T;
        saved[ToolWindowId::Bull].Y = moved.y() * T;
        SaveScreen("placement-saved-places-after-a-move.png");
        program.reset();
        EXPECT_EQ(SavedStates(home), saved) << "ended after the user moved BULLSEYE and showed FREQs";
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

namespace {

// Counts the mouse button releases that reach a widget, and the presses that come as double clicks.
class Releases : public QObject {
public:
    explicit Releases(QWidget& widget) { widget.installEventFilter(this); }
    int Count = 0;
    int DoubleClicks = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            ++Count;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            ++DoubleClicks;
        }
        return false;
    }
};

// While alive, two presses of a button at one place within ms make a double click.
class DoubleClickInterval {
public:
    explicit DoubleClickInterval(int ms) : kept_(QGuiApplication::styleHints()->mouseDoubleClickInterval())
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms);
    }
    ~DoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(kept_); }
    DoubleClickInterval(const DoubleClickInterval&) = delete;
    DoubleClickInterval& operator=(const DoubleClickInterval&) = delete;

private:
    int kept_;
};

// What the user does with the title strip, with the real pointer: a button pressed at the grip, the pointer
// moved along the way (from the grip), the button released. A gesture that clicks first clicks the button
// at the grip just before, so that its press comes as a double click.
struct StripGesture {
    const char* What;
    int Button; // 1 left, 3 right
    bool ClickFirst;
    std::vector<QPoint> Way;
    // Whether the window ends elsewhere: only then is its place written.
    bool Moves;
};

const StripGesture StripGestures[] = {
    {"a click", 1, false, {}, false},
    {"a right click", 3, false, {}, false},
    {"a drag back to where it began", 1, false, {{40, 30}, {0, 0}}, false},
    {"a drag", 1, false, {{10, 50}, {30, 200}}, true},
    {"a click and at once a drag", 1, true, {{10, 50}, {30, 200}}, true},
    {"a double click", 1, true, {}, false},
};

} // namespace

// A window saved on a monitor that is not connected today opens pulled onto the screen. A click on its title
// strip (to bring it up) or a drag that ends where it began keeps the saved place; a drag writes the new one,
// also one whose press comes as a double click, right after a click.
TEST_F(WindowPlacement, OnlyADragThatMovesAWindowPulledOntoTheScreenWritesItsPlace)
{
    DisplaySettings settings = AllToolWindowsShown();
    settings.Settings.BullFormState.X = -60000;
    const ToolWindowState saved = settings.Settings.BullFormState;
    X11Client x;
    ASSERT_TRUE(x.Connected());
    for (const StripGesture& g : StripGestures) {
        SCOPED_TRACE(g.What);
        Program& p = Started(settings);
        ToolWindow& bull = p.Tool(ToolWindowId::Bull);
        const QPoint pulled = FramePosition(bull);
        ASSERT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(pulled, bull.size())))
            << "at " << Where(bull);
        ASSERT_TRUE(FrameAt(bull, pulled)) << "at " << Where(bull);
        Releases releases(*bull.Label1);
        const QPoint grip = bull.Label1->mapToGlobal(QPoint(60, 5));
        x.MovePointer(grip.x(), grip.y());
        // Every press is a single one, whatever came before it; only the second press of a gesture that clicks
        // first is a double click, however slow the machine is.
        if (g.ClickFirst) {
            DoubleClickInterval interval(0);
            x.Button(g.Button, true);
            x.Button(g.Button, false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return releases.Count == 1; }, HangMs()));
        }
        {
            DoubleClickInterval interval(g.ClickFirst ? HangMs() : 0);
            x.Button(g.Button, true);
            for (const QPoint step : g.Way) {
                x.MovePointer(grip.x() + step.x(), grip.y() + step.y());
            }
            x.Button(g.Button, false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return releases.Count == (g.ClickFirst ? 2 : 1); }, HangMs()));
        }
        EXPECT_EQ(releases.DoubleClicks, g.ClickFirst ? 1 : 0);
        const QPoint at = g.Moves ? pulled + g.Way.back() : pulled;
        EXPECT_TRUE(FrameAt(bull, at)) << "at " << Where(bull);
        program.reset();
        ToolWindowState expected = saved;
        if (g.Moves) {
            expected.X = at.x() * T;
            expected.Y = at.y() * T;
        }
        EXPECT_EQ(SavedStates(home)[ToolWindowId::Bull], expected);
    }
}
