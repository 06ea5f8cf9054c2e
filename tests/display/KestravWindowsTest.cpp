// Under its own X server, bare and under a window manager: the display program as main puts it together,
// seen as its user meets it. Every tool window saved visible shows its controls; every text fits its
// control and no two controls overlap, in the bottom bar and in every tool window; the shortcut keys
// reach the map after a tool window was used; a plain click on the map leaves no measurement behind; the
// saved "Show Bullseye" holds from the start; every picture button and light has a name for screen
// readers. The screen is saved as pictures for a look.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/QtColor.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/shell/ui/KestravProgram.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/TimerMark.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Texts in the failure messages as they read.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr std::uint32_t KeysymPageUp = 0xff55;

// The display program in a program folder of its own, put together as main does.
struct Program {
    explicit Program(const DisplaySettings& settings)
    {
        WriteProgramFolder(home, settings, "0");
        program = std::make_unique<KestravProgram>(KestravEnvironment{home.Path(), prompter, launcher, urls, clock});
    }
    ~Program()
    {
        if (program->App().Main() != nullptr) {
            program->App().Exit();
        }
    }
    KestravApp& App() { return program->App(); }
    ShellMap& Map() { return program->Map(); }
    ToolWindow& Tool(ToolWindowId id) { return *program->App().Tool(id); }

    TempHome home;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    SystemClock clock;
    std::unique_ptr<KestravProgram> program;
};

struct ToolWindowCase {
    ToolWindowId Id;
    // Controls that show whenever the window does.
    std::vector<const char*> KeyChildren;
};

// The areas and frequencies windows get their controls from their own subsystems: what they hold is
// checked for controls left hidden and for a blank picture alike, their names are not listed here.
const std::vector<ToolWindowCase> ToolWindows = {
    {ToolWindowId::Bull, {"Label4", "Label3", "Label2", "Label5"}},
    {ToolWindowId::Cursor, {"Label3", "Label2", "Check1"}},
    {ToolWindowId::View, {"TabStrip1", "Check1", "Check2", "Check3", "ZoomScroll", "cmdAIEnemy"}},
    {ToolWindowId::Clients, {"TreeView1", "Label2", "Label3"}},
    {ToolWindowId::Areas, {}},
    {ToolWindowId::Rec, {"Command1", "Command6", "Command2", "HScroll1", "Slider1", "Frame1"}},
    {ToolWindowId::MiniMap, {"Picture1"}},
    {ToolWindowId::Freq, {}},
};

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString Describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        text = group->title();
    }
    return QString("%1 \"%2\" (%3)").arg(w->objectName(), text, w->metaObject()->className());
}

// Children that Qt leaves hidden because they were added to a window that was already showing: hidden
// without anyone having hidden them, inside a parent that shows.
QStringList NeverShownChildren(QWidget* window)
{
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->parentWidget()->isVisible()) {
            continue;
        }
        if (w->testAttribute(Qt::WA_WState_Hidden) && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            found << Describe(w);
        }
    }
    return found;
}

// The screen's pixels under a widget.
QImage OnScreen(const QWidget* w)
{
    const QRect r = GlobalRect(w);
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// The part of a tool window that holds its own controls (the minimap's picture takes the place of the
// frame's content area).
QWidget* ContentArea(ToolWindow& tool, ToolWindowId id)
{
    return id == ToolWindowId::MiniMap ? tool.findChild<QWidget*>("Picture1") : tool.Content();
}

bool HasControls(QWidget* content)
{
    return !content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

bool IsControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) != nullptr || qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QAbstractSlider*>(w) != nullptr || qobject_cast<const QAbstractItemView*>(w) != nullptr ||
           qobject_cast<const QProgressBar*>(w) != nullptr || qobject_cast<const QTabBar*>(w) != nullptr;
}

// A part of a compound control (a combo box's button, a list's scroll bars, a tab bar's arrows).
bool InsideCompound(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != root; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) != nullptr || qobject_cast<const QAbstractScrollArea*>(p) != nullptr ||
            qobject_cast<const QTabBar*>(p) != nullptr || qobject_cast<const QAbstractSpinBox*>(p) != nullptr) {
            return true;
        }
    }
    return false;
}

// What a control's text needs, when it has a text to show: check boxes and option buttons always (their
// box), labels and buttons with a text, group boxes their title and contents.
bool TextMustFit(const QWidget* w)
{
    if (qobject_cast<const QCheckBox*>(w) != nullptr || qobject_cast<const QRadioButton*>(w) != nullptr) {
        return true;
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return !label->text().isEmpty();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return !button->text().isEmpty();
    }
    return qobject_cast<const QGroupBox*>(w) != nullptr;
}

// Every visible control below root: texts cut by a control smaller than its size hint, and pairs of
// controls that overlap. background is a control that others stand on by design (a title strip).
QStringList LayoutProblems(QWidget* root, const QWidget* background)
{
    QStringList problems;
    std::vector<QWidget*> controls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || InsideCompound(w, root)) {
            continue;
        }
        if (TextMustFit(w)) {
            const QSize need = qobject_cast<QGroupBox*>(w) != nullptr ? w->minimumSizeHint() : w->sizeHint();
            if (w->width() < need.width() || w->height() < need.height()) {
                problems << QString("%1 is %2 x %3, its text needs %4 x %5")
                                .arg(Describe(w))
                                .arg(w->width())
                                .arg(w->height())
                                .arg(need.width())
                                .arg(need.height());
            }
        }
        if (IsControl(w) && w != background) {
            controls.push_back(w);
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                continue;
            }
            if (GlobalRect(a).intersects(GlobalRect(b))) {
                problems << Describe(a) + " overlaps " + Describe(b);
            }
        }
    }
    return problems;
}

// The same on every page of every tab strip below root.
QStringList LayoutProblemsOnEveryPage(QWidget* root, const QWidget* background)
{
    QStringList problems = LayoutProblems(root, background);
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            for (const QString& p : LayoutProblems(root, background)) {
                const QString onPage = tabs->tabText(i) + ": " + p;
                if (!problems.contains(p) && !problems.contains(onPage)) {
                    problems << onPage;
                }
            }
        }
        tabs->setCurrentIndex(shown);
    }
    return problems;
}

QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(QAccessible::Name) : QString();
}

// A point of the map that no tool window covers.
QPoint FreeMapPoint(Program& p)
{
    const QRect map = GlobalRect(p.Map().Widget());
    for (int y = map.bottom() - 20; y > map.top(); y -= 20) {
        for (int x = map.right() - 20; x > map.left(); x -= 20) {
            bool covered = false;
            for (const ToolWindowCase& c : ToolWindows) {
                const ToolWindow& tool = p.Tool(c.Id);
                covered = covered || (tool.isVisible() && tool.frameGeometry().adjusted(-5, -5, 5, 5).contains(x, y));
            }
            if (!covered) {
                return {x, y};
            }
        }
    }
    return map.center();
}

void WaitForWindows(Program& p)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.App().Main(), HangMs()));
    for (const ToolWindowCase& c : ToolWindows) {
        if (p.Tool(c.Id).isVisible()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&p.Tool(c.Id), HangMs()));
        }
    }
}

} // namespace

TEST(KestravWindows, EveryToolWindowSavedVisibleShowsItsControls)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    Program p(AllToolWindowsShown());
    ASSERT_EQ(p.program->Start(), 0);
    WaitForWindows(p);
    for (const ToolWindowCase& c : ToolWindows) {
        ToolWindow& tool = p.Tool(c.Id);
        SCOPED_TRACE(tool.objectName().toStdString());
        ASSERT_TRUE(tool.isVisible());
        EXPECT_TRUE(tool.IsMaximized());
        for (const char* name : c.KeyChildren) {
            const auto* child = tool.findChild<QWidget*>(name);
            ASSERT_NE(child, nullptr) << name;
            EXPECT_TRUE(child->isVisible()) << name;
        }
        EXPECT_EQ(NeverShownChildren(&tool), QStringList());
        QWidget* content = ContentArea(tool, c.Id);
        ASSERT_NE(content, nullptr);
        if (HasControls(content)) {
            // Painted: more than the frame's plain background.
            EXPECT_TRUE(QTest::qWaitFor([&] { return DistinctColours(OnScreen(content)) >= 4; }, HangMs()));
        }
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save("kestrav-windows-screen.png");
    for (const ToolWindowCase& c : ToolWindows) {
        ToolWindow& tool = p.Tool(c.Id);
        OnScreen(&tool).save("kestrav-tool-" + tool.objectName() + ".png");
        for (QTabWidget* tabs : tool.findChildren<QTabWidget*>()) {
            for (int i = 1; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                tool.repaint(); // the new page is drawn into the server before the grab's request reaches it
                OnScreen(&tool).save(QString("kestrav-tool-%1-%2.png").arg(tool.objectName()).arg(i + 1));
            }
            tabs->setCurrentIndex(0);
        }
    }
    OnScreen(p.App().Main()->Picture1).save("kestrav-bottom-bar.png");
}

TEST(KestravWindows, TextsFitTheirControlsAndNoControlsOverlap)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    Program p(AllToolWindowsShown());
    ASSERT_EQ(p.program->Start(), 0);
    WaitForWindows(p);
    // The zoom read-out after the first draw, and the pointer's read-outs after a move over the map.
    MainWindow& main = *p.App().Main();
    X11Client pointer;
    const QPoint free = FreeMapPoint(p);
    pointer.MovePointer(free.x() - 3, free.y());
    pointer.MovePointer(free.x(), free.y());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return main.findChild<QLabel*>("lblPosition")->text().startsWith("x:"); }, HangMs()));
    EXPECT_EQ(main.findChild<QLabel*>("lblZoom")->text(), "Zoom: x1.0");
    EXPECT_EQ(LayoutProblems(main.Picture1, nullptr), QStringList()) << "bottom bar";
    for (const ToolWindowCase& c : ToolWindows) {
        ToolWindow& tool = p.Tool(c.Id);
        EXPECT_EQ(LayoutProblemsOnEveryPage(&tool, tool.Label1), QStringList()) << tool.objectName().toStdString();
        // The window holds what it shows: its content lies inside the frame.
        EXPECT_TRUE(tool.rect().contains(
            QRect(ContentArea(tool, c.Id)->mapTo(&tool, QPoint(0, 0)), ContentArea(tool, c.Id)->size())))
            << tool.objectName().toStdString();
    }
}

TEST(KestravWindows, ShortcutKeysReachTheMapAfterAToolWindowWasClicked)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    Program p(AllToolWindowsShown());
    ASSERT_EQ(p.program->Start(), 0);
    WaitForWindows(p);
    ASSERT_TRUE(p.App().Values().Settings.MapAutofocus);
    X11Client user;

    // A click on the cursor window's title strip, between its buttons, activates it (with and without a window
    // manager); the keys go to the map only once the pointer is over it after that.
    ToolWindow& cursor = p.Tool(ToolWindowId::Cursor);
    const QPoint strip = cursor.Label1->mapToGlobal(QPoint(cursor.Label1->width() / 2, cursor.Label1->height() / 2));
    user.Click(strip.x(), strip.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &cursor; }, HangMs()));

    // The pointer over the map (map autofocus), then PAGE UP zooms in.
    const QPoint free = FreeMapPoint(p);
    QLabel* position = p.App().Main()->findChild<QLabel*>("lblPosition");
    user.MovePointer(free.x() - 3, free.y());
    user.MovePointer(free.x(), free.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->text().startsWith("x:"); }, HangMs()));
    const double before = p.Map().View().Resolution;
    user.Tap(KeysymPageUp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.Map().View().Resolution == 2 * before; }, HangMs()))
        << "the zoom stayed at " << p.Map().View().Resolution;
    EXPECT_EQ(QApplication::activeWindow(), p.App().Main());
}

TEST(KestravWindows, APlainClickOnTheMapLeavesNoMeasurement)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    Program p(AllToolWindowsShown());
    ASSERT_EQ(p.program->Start(), 0);
    WaitForWindows(p);
    ASSERT_FALSE(p.App().Values().Settings.StaticCursor);
    X11Client user;
    const QPoint b = FreeMapPoint(p);
    const QPoint a = b - QPoint(60, 0);
    QLabel* position = p.App().Main()->findChild<QLabel*>("lblPosition");

    // The measuring starts at a; the pointer moves on to b without a button, then clicks there.
    user.MovePointer(a.x() - 3, a.y());
    user.Click(a.x(), a.y());
    user.MovePointer(b.x() - 3, b.y());
    user.MovePointer(b.x(), b.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->text() != "" && p.Map().View().CursorScreenX > 0; }, HangMs()));
    const double startBefore = p.Map().View().CursorStartX;
    user.Button(1, true);
    user.Button(1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Map().View().CursorStartX != startBefore; }, HangMs()));
    QApplication::processEvents();

    // The click only moved the start point: no line, no floating read-out, empty cursor read-outs.
    EXPECT_FALSE(p.Map().Overlay()->LineVisible());
    EXPECT_FALSE(p.Map().Overlay()->Label1->isVisible()) << p.Map().Overlay()->Label1->text().toStdString();
    EXPECT_EQ(p.Map().Cursor()->Label3->text(), "");
    EXPECT_EQ(p.Map().Cursor()->Label2->text(), "");
    // And so it stays when the pointer leaves the map: once the program has it over the cursor window, it has
    // handled its leaving the map, and what it queued then has run.
    ToolWindow& cursorWindow = p.Tool(ToolWindowId::Cursor);
    user.MovePointer(cursorWindow.frameGeometry().center().x(), cursorWindow.frameGeometry().center().y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cursorWindow.underMouse(); }, HangMs()));
    ASSERT_TRUE(RunUntilTimerFires(0));
    EXPECT_FALSE(p.Map().Overlay()->Label1->isVisible());

    // With the static cursor the line stays, and a click measures from the new start at once.
    p.Map().Cursor()->Check1->click();
    user.MovePointer(a.x() - 3, a.y());
    user.MovePointer(a.x(), a.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Map().Cursor()->Label2->text() != ""; }, HangMs()));
    EXPECT_NE(p.Map().Cursor()->Label2->text(), "0.00 NM");
    const double staticStart = p.Map().View().CursorStartX;
    user.Button(1, true);
    user.Button(1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Map().View().CursorStartX != staticStart; }, HangMs()));
    QApplication::processEvents();
    EXPECT_TRUE(p.Map().Overlay()->LineVisible());
    EXPECT_EQ(p.Map().Cursor()->Label3->text(), QString::fromUtf8("360° / 360°"));
    EXPECT_EQ(p.Map().Cursor()->Label2->text(), "0.00 NM");
    EXPECT_EQ(p.Map().Overlay()->Label1->text(), QString::fromUtf8("360° - 0.00nm"));
}

TEST(KestravWindows, SavedShowBullseyeHoldsFromTheStart)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        DisplaySettings settings = AllToolWindowsShown();
        settings.Settings.BullseyeVisible = shown;
        Program p(settings);
        ASSERT_EQ(p.program->Start(), 0);
        EXPECT_EQ(p.Map().BullsVisible, shown);
        EXPECT_EQ(p.Map().Options()->Check3->isChecked(), shown);
        // The marker in the bullseye's colour on the map.
        const QImage map = p.Map().Widget()->grab().toImage();
        const QColor marker = ToQColor(static_cast<std::uint32_t>(settings.Settings.BullseyeColor));
        int markerPixels = 0;
        for (int y = 0; y < map.height(); ++y) {
            for (int x = 0; x < map.width(); ++x) {
                markerPixels += map.pixelColor(x, y) == marker ? 1 : 0;
            }
        }
        EXPECT_EQ(markerPixels > 0, shown) << markerPixels;
    }
}

TEST(KestravWindows, PictureButtonsAndLightsHaveNamesForScreenReaders)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    Program p(AllToolWindowsShown());
    ASSERT_EQ(p.program->Start(), 0);
    MainWindow& main = *p.App().Main();
    const std::pair<ToolWindowId, const char*> toggles[] = {
        {ToolWindowId::Clients, "Clients"}, {ToolWindowId::View, "Options"},     {ToolWindowId::Bull, "Bullseye"},
        {ToolWindowId::Cursor, "Cursor"},   {ToolWindowId::Areas, "Areas"},      {ToolWindowId::Rec, "Playback"},
        {ToolWindowId::MiniMap, "MiniMap"}, {ToolWindowId::Freq, "Frequencies"},
    };
    for (const auto& [id, caption] : toggles) {
        EXPECT_EQ(AccessibleName(main.Toggle(id)), caption);
    }
    const std::pair<const char*, const char*> lights[] = {
        {"StatPic_Act", "Activity Indicator"}, {"StatPic_UHF", "UHF XMIT"},
        {"StatPic_VHF", "VHF XMIT"},           {"StatPic_Guard", "GUARD XMIT"},
        {"StatPic_Conn", "Connection Status"}, {"StatPic_Rec", "Recording Status"},
    };
    for (const auto& [name, tip] : lights) {
        EXPECT_EQ(AccessibleName(main.findChild<QLabel*>(name)), tip) << name;
    }
    for (const ToolWindowCase& c : ToolWindows) {
        ToolWindow& tool = p.Tool(c.Id);
        SCOPED_TRACE(tool.objectName().toStdString());
        EXPECT_EQ(AccessibleName(tool.Command4), "Close");
        EXPECT_EQ(AccessibleName(tool.Command_TR), "Transparency");
        // The roll-up button says what it does now.
        EXPECT_EQ(AccessibleName(tool.CMD1), "Roll up");
        tool.CMD1->click();
        EXPECT_EQ(AccessibleName(tool.CMD1), "Restore");
        tool.CMD1->click();
        EXPECT_EQ(AccessibleName(tool.CMD1), "Roll up");
    }
}
