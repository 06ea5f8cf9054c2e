/*
 * Checks the main window without the rest of the program. The window reports commands and toggle
 * changes through the MainWindowCommands object it is built with, and each test hands it a
 * recorder, so that a trigger or click is judged by what was appended. One test covers menu
 * commands and menu arrays, the other the tool window toggles, a read-out and the activity light.
 * The recorder is declared before the window, so it is destroyed after it.
 */
#include "display/shell/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

struct RecordingCommands : MainWindowCommands {
    QStringList ran;
    std::vector<std::pair<ToolWindowId, bool>> toggles;
    void RunCommand(const QString& name) override { ran << name; }
    // Array and element are joined into one text: element 1 of the array whose enum value is 1 is
    // recorded as "array1:1".
    void RunArrayCommand(MenuArray array, int n) override { ran << QString("array%1:%2").arg(int(array)).arg(n); }
    void ToggleChanged(ToolWindowId window, bool shown) override { toggles.emplace_back(window, shown); }
    bool CloseRequested() override { return true; }
};

} // namespace

TEST(MainWindow, MenuTreeCaptionsAndInitialStates)
{
    RecordingCommands commands;
    MainWindow window(commands);
    struct Case {
        const char* name;
        const char* caption;
        bool enabled;
    };
    const Case cases[] = {
        {"mnuFile", "&File", true},
        {"mnuExit", "E&xit", true},
        {"mnuConnection", "Co&nnection", true},
        {"mnuDisconnect", "Disconnect", false},
        {"mnuPhonebookEdit", "Edit...", true},
        {"mnuTheaters", "T&heaters", true},
        {"mnuModifyBullseyes", "Modify Bull&seyes...", true},
        {"mnuShowAll", "Show All Floating Windows", true},
        {"mnuResetFloating", "Re&set Floating Windows Position", true},
        {"mnuTR100", "To 100% (Opaque)", true},
        {"mnuResteZoomCenter", "Reset Z&oom and Screen Center", true},
        {"mnuStartRec", "Star&t Recording", false},
        {"mnuStopRecording", "Sto&p Recording", false},
        {"mnuGetBullseyFromTac", "Get Bu&llseye from tac/cam/trn", true},
        {"mnuOnlineDocs", "Online Do&cuments", true},
        {"mnuAbout", "About...", true},
        {"mnuSetNewBulls", "Set New Bullseye", true},
        {"mnuP3HidePlot", "Hide Plot", true},
        {"mnuTuneVHF", "Tune VHF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* action = window.Command(c.name);
        // A name without an action ends the test here, before the null pointer is used in the
        // lines below.
        ASSERT_NE(action, nullptr);
        // The text is compared with its ampersand, which in Qt marks the shortcut letter: "E&xit"
        // is reached by x.
        EXPECT_EQ(action->text(), c.caption);
        EXPECT_EQ(action->isEnabled(), c.enabled);
    }
    EXPECT_TRUE(window.Command("mnuAutoUpdate")->isChecked());
    EXPECT_EQ(window.Command("nothing"), nullptr);

    window.Command("mnuTR25")->trigger();
    // The whole list is compared, so the trigger must run its command once and the lookups above
    // must run nothing.
    EXPECT_EQ(commands.ran, QStringList{"mnuTR25"});

    // A menu array: element n runs with its number; only the checked entry carries the mark.
    window.FillMenuArray(MenuArray::Theatername, {"Korea", "Balkans", "Israel"}, 2);
    // Filling again replaces the entries: two must remain, not five. The last argument counts from
    // 1, so 2 marks "Balkans", which is items[1].
    window.FillMenuArray(MenuArray::Theatername, {"Korea", "Balkans"}, 2);
    const QList<QAction*> items = window.MenuArrayItems(MenuArray::Theatername);
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    items[0]->trigger();
    EXPECT_EQ(commands.ran.last(), "array1:1");
    // This call counts from 1 as well, so 1 is items[0].
    window.CheckMenuArrayItem(MenuArray::Theatername, 1, true);
    EXPECT_TRUE(items[0]->isChecked());
}

TEST(MainWindow, TogglesTwinsLightsAndReadOuts)
{
    RecordingCommands commands;
    MainWindow window(commands);
    window.show();
    QTest::mouseClick(window.Toggle(ToolWindowId::Areas), Qt::LeftButton);
    EXPECT_TRUE(window.MenuTwin(ToolWindowId::Areas)->isChecked());
    window.SetToggle(ToolWindowId::Areas, true); // already set: nothing happens
    window.SetToggle(ToolWindowId::Areas, false);
    // Two reports for three changes asked for: the click gives true and switching off in code
    // gives false, while setting what is already set adds none.
    ASSERT_EQ(commands.toggles.size(), 2u);
    EXPECT_EQ(commands.toggles[0], std::make_pair(ToolWindowId::Areas, true));
    EXPECT_EQ(commands.toggles[1], std::make_pair(ToolWindowId::Areas, false));
    EXPECT_FALSE(window.MenuTwin(ToolWindowId::Areas)->isChecked());

    // The toggles follow each other without gaps in the bar's order.
    EXPECT_EQ(window.Toggle(ToolWindowId::View)->x(),
              window.Toggle(ToolWindowId::Clients)->x() + window.Toggle(ToolWindowId::Clients)->width());
    EXPECT_EQ(window.Toggle(ToolWindowId::Freq)->x(),
              window.Toggle(ToolWindowId::MiniMap)->x() + window.Toggle(ToolWindowId::MiniMap)->width());

    // A wider elevation text keeps the read-out's right edge where it was.
    QLabel* elevation = window.Picture1->findChild<QLabel*>("lblElevation");
    // The short text gives the edge to compare with. If the label ran from 100 to 140 and the
    // longer text needed 70, it would have to start at 70.
    window.SetReadOut(ReadOut::Elevation, "12 ft");
    const int right = elevation->x() + elevation->width();
    const int narrowLeft = elevation->x();
    window.SetReadOut(ReadOut::Elevation, "-12345 ft");
    EXPECT_EQ(elevation->x() + elevation->width(), right);
    EXPECT_LT(elevation->x(), narrowLeft);

    // The activity light: one pulse lights at the next tick and goes out one tick later.
    auto tick = [&window] { QMetaObject::invokeMethod(window.TimerAct, "timeout"); };
    // The signal is raised directly, so the test waits for no real time. This does not itself stop
    // the timer, so isActive below shows what the window did with it.
    tick();
    tick(); // the flash of the start is over
    // In this test 5 is the picture at rest and 6 the lit one.
    EXPECT_EQ(window.StatusLightPicture(StatusLight::Act), 5);
    // The timer rests while there is nothing to show, and ShowActivity has to start it again.
    EXPECT_FALSE(window.TimerAct->isActive());
    window.ShowActivity();
    EXPECT_TRUE(window.TimerAct->isActive());
    tick();
    EXPECT_EQ(window.StatusLightPicture(StatusLight::Act), 6);
    window.ShowActivity(); // a pulse that keeps coming keeps the light on
    tick();
    EXPECT_EQ(window.StatusLightPicture(StatusLight::Act), 6);
    // No pulse came since the last tick, so this one puts the light out and stops the timer.
    tick();
    EXPECT_EQ(window.StatusLightPicture(StatusLight::Act), 5);
    EXPECT_FALSE(window.TimerAct->isActive());
}
