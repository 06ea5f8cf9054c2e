/*
 * Drives the display's windows and dialogs with simulated mouse and key events, then checks both
 * what they show and what they store. The widgets work on data the test owns, such as a window
 * state or a phonebook, so results are read from the test's own variables and from files in a
 * temporary folder. ScriptedPrompter takes the place of real message and font boxes: answers are
 * queued beforehand, and a hook can run while a box counts as open. The debug files get a counting
 * clock, which makes their times predictable.
 */
#include "appkit/ScriptedPrompter.h"
#include "display/base/DebugFiles.h"
#include "display/base/SettingsFiles.h"
#include "display/base/ui/FontDialog.h"
#include "display/base/ui/ToolWindow.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/link/ui/PhonebookForm.h"
#include "display/shell/ShellRules.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <utility>

TEST(ToolWindowFrame, RollUpRestoreAndButtons)
{
    // The window writes its changes back into this variable, so it is declared first and outlives
    // the window.
    ToolWindowState state{0, 0, false, false, 64};
    // Sizes and stored positions use 15 units to the pixel: the content height of 990 gives the 66
    // pixels expected below.
    ToolWindow window("CursFrm", "CURSOR", {3435, 3375, 990}, state);
    EXPECT_NEAR(window.windowOpacity(), 64 / 255.0, 0.01); // at the stored alpha before it is first shown
    window.show();
    const int full = window.height();
    EXPECT_EQ(full, 23 + 66 + 3); // title strip, content, bottom margin

    // One button serves both directions. Rolled up, just the title strip of 23 pixels is left, and
    // the state's Minimized flag follows each click.
    QTest::mouseClick(window.CMD1, Qt::LeftButton);
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_EQ(window.height(), window.Label1->height());
    EXPECT_EQ(window.height(), 23);
    EXPECT_TRUE(state.Minimized);
    QTest::mouseClick(window.CMD1, Qt::LeftButton);
    EXPECT_TRUE(window.IsMaximized());
    EXPECT_EQ(window.height(), full);
    EXPECT_FALSE(state.Minimized);

    int closed = 0;
    window.SetOnClose([&closed] { ++closed; });
    QTest::mouseClick(window.Command4, Qt::LeftButton);
    EXPECT_EQ(closed, 1);

    // A right-button press on the title strip neither moves the window nor writes its place: the saved place
    // (here one off the screen) stays.
    window.move(40, 50);
    state.X = -60000;
    state.Y = 750;
    QTest::mousePress(window.Label1, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(window.Label1, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(window.pos(), QPoint(40, 50));
    EXPECT_EQ(state.X, -60000);
    EXPECT_EQ(state.Y, 750);

    // A left-button drag on the title strip moves the window and stores where it ended.
    int dragged = 0;
    window.SetOnDragged([&dragged] { ++dragged; });
    // The pointer goes from (5, 5) to (35, 25), so the window moves by 30 and 20, from (40, 50) to
    // (70, 70), stored as 1050 in both directions.
    QTest::mousePress(window.Label1, Qt::LeftButton, {}, QPoint(5, 5));
    // Built by hand so that the left button is reported as held during the move; the button
    // argument stays NoButton because a move is not itself a press.
    QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), window.Label1->mapToGlobal(QPointF(35, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Label1, &move);
    QTest::mouseRelease(window.Label1, Qt::LeftButton, {}, QPoint(35, 25));
    EXPECT_EQ(window.pos(), QPoint(70, 70));
    EXPECT_EQ(state.X, 70 * 15);
    EXPECT_EQ(state.Y, 70 * 15);
    EXPECT_EQ(dragged, 1);

    // A stored value out of range is kept but applied clamped.
    window.SetTransparency(300);
    // The record keeps 300, while the opacity is computed from the clamped 255, which gives 1.0.
    EXPECT_EQ(state.Transparency, 300);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
}

namespace {

// Three named windows; "b" is hidden before the first hide.
struct ThreeWindows {
    // Owns the widgets behind the plain pointers in list. Both are in creation order, so index 0
    // is the main window and 1 to 3 are a, b and c.
    std::vector<std::unique_ptr<QWidget>> owned;
    QList<QWidget*> list;
    ThreeWindows()
    {
        for (const char* name : {"MDIForm1", "a", "b", "c"}) {
            auto w = std::make_unique<QWidget>();
            w->setObjectName(name);
            if (std::string(name) != "b") {
                w->show();
            }
            list.append(w.get());
            owned.push_back(std::move(w));
        }
    }
    // One digit per window in list order: "1101" means that just b is hidden.
    QString Visible() const
    {
        QString v;
        for (QWidget* w : list) {
            v += w->isVisible() ? "1" : "0";
        }
        return v;
    }
};

} // namespace

TEST(WindowUtilities, HideTwiceRestoreOnce)
{
    ThreeWindows w;
    // The utilities ask this function for the windows instead of keeping a list of their own.
    WindowUtilities utilities([&w] { return w.list; });
    EXPECT_EQ(w.Visible(), "1101");
    // false hides, true restores.
    utilities.HideRestoreToolWindows(false);
    EXPECT_EQ(w.Visible(), "1000"); // the main window is recorded but never hidden
    // An entry is the earlier visibility, 1 or 0, followed by the object name. The "0b" is what
    // keeps b hidden at the restore.
    EXPECT_EQ(utilities.HiddenToolWindows(), (std::vector<std::string>{"1MDIForm1", "1a", "0b", "1c"}));
    w.list[1]->show(); // shown meanwhile: a second hide must not record it as visible-before
    // With a record already present, the second hide changes nothing, so a stays visible.
    utilities.HideRestoreToolWindows(false);
    EXPECT_EQ(w.Visible(), "1100");
    utilities.HideRestoreToolWindows(true);
    EXPECT_EQ(w.Visible(), "1101");
    EXPECT_TRUE(utilities.HiddenToolWindows().empty());
    // The restore before this emptied the record, so nothing brings c back.
    w.list[3]->hide();
    utilities.HideRestoreToolWindows(true); // nothing recorded: nothing changes
    EXPECT_EQ(w.Visible(), "1100");
}

TEST(WindowUtilities, ModalBracketHidesAroundABoxAndNestedBoxesLeaveItAlone)
{
    ThreeWindows w;
    WindowUtilities utilities([&w] { return w.list; });
    ScriptedPrompter prompter;
    // Connects the boxes to the utilities; this is what makes a message hide the tool windows and
    // show them again.
    prompter.SetModalHost(&utilities);
    QString during;
    QString duringNested;
    // The hook runs while the outer box is up and sets another one for the inner box, so
    // visibility is sampled at both depths.
    prompter.OnNextCall([&] {
        during = w.Visible();
        prompter.OnNextCall([&] { duringNested = w.Visible(); });
        prompter.Message("inner", MsgButtons::Ok, MsgIcon::None, "t");
        // The program switching away while a box is up hides and restores nothing.
        utilities.HideRestoreToolWindows(true);
        // Still hidden after the inner box has closed: the restore belongs to the outer box, and
        // "1101" is expected once that one returns.
        EXPECT_EQ(w.Visible(), "1000");
    });
    prompter.Message("outer", MsgButtons::Ok, MsgIcon::None, "t");
    EXPECT_EQ(during, "1000");
    EXPECT_EQ(duringNested, "1000");
    EXPECT_EQ(w.Visible(), "1101");
    EXPECT_FALSE(utilities.ModalDialogOpen());
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_TRUE(prompter.Calls()[0].FlagDuringCall);
}

TEST(ShellRules, TransparencyPresets)
{
    // 75 percent is 191.25 and gives 191; 25 percent is 63.75 and gives 64. But 50 percent, 127.5,
    // gives 127, so rounding halves up would break this preset.
    const std::pair<int, int> cases[] = {{100, 255}, {75, 191}, {50, 127}, {25, 64}, {5, 13}, {0, 0}};
    for (const auto& [percent, alpha] : cases) {
        EXPECT_EQ(AlphaForPercent(percent), alpha) << percent;
    }
}

TEST(PhonebookEditor, EveryButtonStoresAndShowsTheFirstEntry)
{
    TempHome home;
    DisplaySettings d;
    // Puts a complete main file on disk first, since SaveConnectionList replaces the phonebook in
    // it and keeps the rest.
    ASSERT_TRUE(SaveSettings(home.Path(), d).Ok());
    int stores = 0;
    // The callback saves d.Phonebook itself, so the form must have applied the edit before calling
    // it. The assertion inside leaves just the lambda, not the test.
    PhonebookForm form(d.Phonebook, [&] {
        ++stores;
        ASSERT_TRUE(SaveConnectionList(home.Path(), d.Phonebook).Ok());
    });
    auto names = [&form] {
        QStringList n;
        for (int i = 0; i < form.List1->count(); ++i) {
            n << form.List1->item(i)->text();
        }
        return n.join(",");
    };
    auto add = [&form](const QString& name, const QString& ip) {
        form.Text1->setText(name);
        form.Text2->setText(ip);
        QTest::mouseClick(form.Command1, Qt::LeftButton);
    };

    QTest::mouseClick(form.Command2, Qt::LeftButton); // Delete with an empty phonebook: nothing stored
    EXPECT_EQ(stores, 0);
    // An entry with both boxes empty is accepted. Deleting it again leaves no selection, row -1,
    // and a stored count of 0.
    add("", "");
    EXPECT_EQ(d.Phonebook.Count(), 1u);
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    EXPECT_EQ(form.List1->currentRow(), -1);
    EXPECT_TRUE(form.Text1->text().isEmpty());
    EXPECT_NE(home.ReadFile("Kestrav.ini").find("[CONNLIST]\r\nNUM=0\r\n"), std::string::npos);

    add("A", "1.1.1.1");
    add("B", "2.2.2.2");
    add("C", "3.3.3.3");
    add("A", "4.4.4.4"); // a name that exists is added again
    EXPECT_EQ(names(), "A,B,C,A");
    EXPECT_EQ(form.Text1->text(), "A"); // after New the first entry is shown
    EXPECT_EQ(form.Text2->text(), "1.1.1.1");

    // List rows count from 0 and phonebook entries from 1, so row 1 is entry 2, here B.
    form.List1->setCurrentRow(1);
    QTest::mouseClick(form.Command2, Qt::LeftButton); // deleting entry 2 keeps the order of the others
    EXPECT_EQ(names(), "A,C,A");

    form.List1->setCurrentRow(1);
    // A list widget receives clicks on its viewport, and visualItemRect uses the viewport's
    // coordinates.
    QTest::mouseClick(form.List1->viewport(), Qt::LeftButton, {},
                      form.List1->visualItemRect(form.List1->item(1)).center());
    EXPECT_EQ(form.Text2->text(), "3.3.3.3");
    form.Text1->setText("Charlie");
    QTest::mouseClick(form.Command3, Qt::LeftButton);
    EXPECT_EQ(names(), "A,Charlie,A");
    // The empty entry and its deletion make 2, the four additions 6, deleting B 7 and the rename
    // 8. The Delete on an empty list does not count.
    EXPECT_EQ(stores, 8);
    const std::string file = home.ReadFile("Kestrav.ini");
    EXPECT_NE(file.find("[CONNLIST]\r\nNUM=3\r\n"), std::string::npos);
    EXPECT_NE(file.find("[CONNLIST2]\r\nNAME=Charlie\r\nIP=3.3.3.3\r\n"), std::string::npos);

    // The boxes follow the selection however it moves: with the arrow keys, Save changes the entry shown.
    form.List1->setFocus();
    // Starts from row 0, because Save has put the selection back on the first entry, and so
    // arrives at row 1.
    QTest::keyClick(form.List1, Qt::Key_Down);
    ASSERT_EQ(form.List1->currentRow(), 1);
    EXPECT_EQ(form.Text1->text(), "Charlie");
    EXPECT_EQ(form.Text2->text(), "3.3.3.3");
    form.Text2->setText("3.3.3.4");
    QTest::mouseClick(form.Command3, Qt::LeftButton);
    EXPECT_EQ(names(), "A,Charlie,A");
    // Entry 1 must be untouched: Save writes to the row reached by the keyboard, not to the one
    // selected before.
    EXPECT_EQ(d.Phonebook[1].IP, "1.1.1.1");
    EXPECT_EQ(d.Phonebook[2].IP, "3.3.3.4");
    QTest::keyClick(form.List1, Qt::Key_End);
    // Two entries are named A, so the address is what tells that the last one is shown.
    EXPECT_EQ(form.Text2->text(), "4.4.4.4");

    // A screen reader names the boxes by their labels.
    EXPECT_EQ(form.Label1->buddy(), form.Text1);
    EXPECT_EQ(form.Label2->buddy(), form.Text2);
    for (const auto& [box, name] : {std::pair{form.Text1, "Name"}, std::pair{form.Text2, "IP"}}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

TEST(DebugDump, BannersFramingEachRun)
{
    TempHome home;
    int tick = 0;
    // Every reading of the clock advances it by a second. The first run uses 0 to 2 for start,
    // line and end, and the second 3 to 5, as in the text below. An EndDump with nothing open must
    // not read it, or the times would shift.
    DebugFiles files(home.Path(), [&tick] { return LogTimeText(13, 5, tick++); });
    files.EndDump(); // never ticked: nothing written
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "debug_out.dat"));

    ASSERT_TRUE(files.StartDump().Ok());
    files.DumpLine("first run");
    files.EndDump();
    // A new start replaces the file, so the first run is gone from the expected text.
    ASSERT_TRUE(files.StartDump().Ok());
    files.DumpLine("AILOCA block");
    files.EndDump();
    files.EndDump(); // a second end writes nothing
    EXPECT_EQ(home.ReadFile("debug_out.dat"), "--------->>>>>> Debug Started at 13:05:03<<<<<<---------\r\n"
                                              "13:05:04|AILOCA block\r\n"
                                              "--------->>>>>> Debug ended at 13:05:05<<<<<<---------\r\n");

    files.LogLine("not open: not written");
    ASSERT_TRUE(files.OpenLog().Ok());
    // A log line is written as given, while DumpLine puts the time and a bar in front.
    files.LogLine("12:00:00 : Command arrived from Server: (SYNCRO)");
    files.CloseLog();
    EXPECT_EQ(home.ReadFile("KestravLog.txt"), "12:00:00 : Command arrived from Server: (SYNCRO)\r\n");
    EXPECT_EQ(LogTimeText(7, 3, 9), "07:03:09");
}

TEST(FontDialog, ConfirmTakesTheChoiceCancelKeepsEverything)
{
    ScriptedPrompter prompter;
    FontSpec font{"Verdana", 10, false, false, false, false};
    std::int32_t colour = 255;
    // An empty answer stands for Cancel; the font and colour are passed by reference and must both
    // stay as they were.
    prompter.QueueFont(std::nullopt);
    EXPECT_FALSE(ShowFontDialog(prompter, font, colour));
    EXPECT_EQ(font, (FontSpec{"Verdana", 10, false, false, false, false}));
    EXPECT_EQ(colour, 255);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].Bracket, ModalBracket::HideOnly);

    // The choice differs from the starting values in each field, so a field that was not copied
    // would show. Its last value is the colour, which goes to the separate variable.
    prompter.QueueFont(FontChoice{"Courier", 10.5F, true, true, true, true, 0xFF0000});
    EXPECT_TRUE(ShowFontDialog(prompter, font, colour));
    EXPECT_EQ(font, (FontSpec{"Courier", 10.5F, true, true, true, true}));
    EXPECT_EQ(colour, 0xFF0000);
}
