// The frequencies window in its tool window frame under a real X server, driven by clicks: the check
// marks and select-all boxes with the map redraws they cost, the edit dialog, the folder buttons, renaming
// a folder in place and dragging a frequency onto another folder.
#include "display/radio/FrequenciesFile.h"
#include "display/radio/RadioStore.h"
#include "display/radio/ui/EditFreqFrm.h"
#include "display/radio/ui/FreqFrm.h"
#include "tests/display/FakeShell.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Answers the next edit dialog: the action sees it up and closes it. Gives up after patience
// milliseconds, so a dialog that never comes leaves `Seen` false.
struct DialogAnswer {
    bool Seen = false;
    bool DescriptionShown = false;
    QString Value;
    QString Description;
};

std::shared_ptr<DialogAnswer> Answer(std::function<void(EditFreqFrm&)> action, int patience = 2000)
{
    auto answer = std::make_shared<DialogAnswer>();
    auto tries = std::make_shared<int>(0);
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer, action, patience] {
        auto* dialog = qobject_cast<EditFreqFrm*>(QApplication::activeModalWidget());
        if (dialog == nullptr && ++*tries < patience / 10) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (dialog != nullptr) {
            answer->Seen = true;
            answer->DescriptionShown = dialog->txtFreqDescr->isVisible();
            answer->Value = dialog->txtFreqVal->text();
            answer->Description = dialog->txtFreqDescr->text();
            action(*dialog);
        }
    });
    timer->start(10);
    return answer;
}

std::function<void(EditFreqFrm&)> Ok(const QString& value, const QString& description = {})
{
    return [value, description](EditFreqFrm& d) {
        d.txtFreqVal->setText(value);
        d.txtFreqDescr->setText(description);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    };
}

void Cancel(EditFreqFrm& d)
{
    QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
}

class FreqWindow : public ::testing::Test {
protected:
    FreqWindow()
    {
        home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
        theater.Name = "Korea";
        store.LoadTheaterFrequencies();
        shell.WhenToolWindowMade(FrequenciesToolWindow.Id, [this](ToolWindow& made) {
            window = new FreqFrm(
                made, FreqFrmContext{shell.Context(), store, defaults, [this] { ++draws; }, nullptr, nullptr, paths});
        });
        frame = &shell.MakeToolWindow(FrequenciesToolWindow);
        frame->move(100, 100);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame, HangMs()));
        // The theater reload's steps.
        store.RefreshList(0, 0, "", true);
        store.UpdateTreeviewCheckBoxes();
    }

    QTreeWidget* Tree(int t) { return window->TreeView1[static_cast<std::size_t>(t)]; }
    QTreeWidgetItem* Node(int t, const std::string& key)
    {
        QTreeWidgetItem* item = window->Node(t, key);
        EXPECT_NE(item, nullptr) << key;
        return item;
    }
    void Show(int t)
    {
        QTabBar* tabs = window->TabStrip1;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(t - 1).center());
        Tree(t)->expandAll();
        QApplication::processEvents();
    }
    QPoint At(int t, const std::string& key)
    {
        Tree(t)->scrollToItem(Node(t, key));
        return Tree(t)->visualItemRect(Node(t, key)).center();
    }
    void Click(int t, const std::string& key)
    {
        QTest::mouseClick(Tree(t)->viewport(), Qt::LeftButton, {}, At(t, key));
    }
    void ClickCheck(const std::string& key)
    {
        QTreeWidget* tree = Tree(AirfieldTree);
        At(AirfieldTree, key);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = tree->visualItemRect(Node(AirfieldTree, key));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    }
    bool Marked(const std::string& key) { return Node(AirfieldTree, key)->checkState(0) == Qt::Checked; }
    std::vector<bool> Boxes()
    {
        std::vector<bool> on;
        for (SelectAllBox box : SelectAllBoxes) {
            on.push_back(window->SelectAllBoxOf(box)->isChecked());
        }
        return on;
    }
    void MoveWithLeftButton(QWidget* viewport, const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    RadioData& Data() { return store.Data; }

    TempHome home;
    TheaterRecord theater;
    DefaultFrequencies defaults;
    SimPaths paths;
    int draws = 0;
    RadioStore store{RadioContext{home.Path(), [this] { return &theater; }}};
    FakeShell shell{home.Path()};
    ToolWindow* frame = nullptr;
    FreqFrm* window = nullptr;
};

} // namespace

TEST_F(FreqWindow, CheckMarksFollowTheFlagsAndEachClickRedrawsOnce)
{
    ASSERT_NE(window, nullptr);
    Show(AirfieldTree);
    // Set by the program: nothing redrawn. Osan (team 2) shows TACAN and ILS ends 0 and 2, Kunsan
    // (team 1) ILS end 0.
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(Boxes(), (std::vector<bool>{true, false, true, false, false, false}));
    EXPECT_TRUE(Marked("R1") && Marked("R2") && Marked("A1") && Marked("TC1") && Marked("I31"));
    EXPECT_FALSE(Marked("R0") || Marked("TC2") || Marked("I21") || Marked("UF1"));

    QTest::mouseClick(window->chkSelectAllTACANs, Qt::LeftButton);
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(Data().Airfields[1].TacanVis && Data().Airfields[2].TacanVis);
    EXPECT_TRUE(Marked("TC2"));

    // A team's node hides its airfields alone; their TACANs keep their flags.
    ClickCheck("R2");
    EXPECT_EQ(draws, 2);
    EXPECT_FALSE(Data().Airfields[1].Vis);
    EXPECT_TRUE(Data().Airfields[1].TacanVis);
    EXPECT_TRUE(Data().Airfields[2].Vis);
    EXPECT_FALSE(Marked("A1"));

    // A tower radio cannot be ticked.
    const RadioData before = Data();
    ClickCheck("UF2");
    EXPECT_FALSE(Marked("UF2"));
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(Data(), before);

    ClickCheck("I22");
    EXPECT_TRUE(Data().Airfields[2].IlsVis[1]);
    ClickCheck("A2");
    EXPECT_FALSE(Data().Airfields[2].Vis);
    EXPECT_EQ(draws, 4);
    // The boxes and team nodes follow at the next full update, which draws nothing.
    EXPECT_TRUE(window->chkSelectAllAirf->isChecked());
    store.UpdateTreeviewCheckBoxes();
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(Boxes(), (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_FALSE(Marked("R1") || Marked("R2"));

    // Before an import: each checked box clears its flag on the airfields and redraws.
    store.ClearCheckboxes();
    EXPECT_EQ(Boxes(), (std::vector<bool>(6, false)));
    EXPECT_EQ(draws, 6);
    for (const AirfieldRecord& a : Data().Airfields) {
        EXPECT_FALSE(a.TacanVis || a.IlsVis[0]);
    }
    EXPECT_TRUE(Data().Airfields[2].IlsVis[1]);
    store.ClearCheckboxes();
    EXPECT_EQ(draws, 6);
}

TEST_F(FreqWindow, ChannelsAreEditedInTheValueDialog)
{
    ASSERT_NE(window, nullptr);
    Show(ChannelTree);
    EXPECT_EQ(window->SelectedKey(ChannelTree), "U");
    // A group node selected: no dialog.
    auto none = Answer(Cancel, 50);
    QTest::mouseClick(window->cmdEditChannel, Qt::LeftButton);
    QTest::qWait(150);
    EXPECT_FALSE(none->Seen);

    Click(ChannelTree, "FI2");
    auto answer = Answer(Ok("123"));
    QTest::mouseClick(window->cmdEditChannel, Qt::LeftButton);
    EXPECT_TRUE(answer->Seen);
    EXPECT_FALSE(answer->DescriptionShown);
    EXPECT_EQ(answer->Value, "252500");
    EXPECT_EQ(Data().CustomF2Freq, "123");
    EXPECT_EQ(Data().CustomF1Freq, "251000");
    EXPECT_EQ(window->SelectedKey(ChannelTree), "FI2");
    EXPECT_EQ(Node(ChannelTree, "FI2")->text(0), "[F2]: 123");
    EXPECT_EQ(shell.HideRestores, std::vector<bool>{}); // the dialog only sets the modal flag

    Click(ChannelTree, "FU1");
    auto cancelled = Answer(Cancel);
    QTest::mouseClick(window->cmdEditChannel, Qt::LeftButton);
    EXPECT_TRUE(cancelled->Seen);
    EXPECT_EQ(Data().CustomUhf[1], "225050");
}

TEST_F(FreqWindow, FolderButtonsRenamingAndDraggingReachTheFile)
{
    ASSERT_NE(window, nullptr);
    Show(FolderTree);
    QTreeWidget* tree = Tree(FolderTree);
    EXPECT_EQ(window->SelectedKey(FolderTree), "C1");

    // Nothing selected: a new folder takes the new frequency; Cancel makes neither.
    tree->clearSelection();
    auto cancelled = Answer(Cancel);
    QTest::mouseClick(window->cmdAddFreq, Qt::LeftButton);
    EXPECT_TRUE(cancelled->Seen);
    EXPECT_EQ(Data().FreqFolders.Count(), 2u);
    tree->clearSelection();
    auto added = Answer(Ok("121500", "Guard"));
    QTest::mouseClick(window->cmdAddFreq, Qt::LeftButton);
    EXPECT_TRUE(added->DescriptionShown);
    EXPECT_EQ(added->Value, "243000");
    EXPECT_EQ(added->Description, "New Frequency");
    ASSERT_EQ(Data().FreqFolders.Count(), 3u);
    EXPECT_EQ(Data().FreqFolders[3].Name, "New Folder");
    EXPECT_EQ(Data().FreqFolders[3].Entries[1], (FreqEntry{"Guard", "121500"}));
    EXPECT_EQ(window->SelectedKey(FolderTree), "D1_C3");

    // Renaming in place: folders only, the text kept as typed.
    tree->expandAll();
    Click(FolderTree, "D1_C1");
    QTest::mouseClick(window->cmdEditFolder, Qt::LeftButton);
    EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
    Click(FolderTree, "C2");
    QTest::mouseClick(window->cmdEditFolder, Qt::LeftButton);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Spare radios");
    EXPECT_EQ(editor->text(), "Spare radios");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the edit from the event loop.
    QApplication::processEvents();
    EXPECT_EQ(Data().FreqFolders[2].Name, "Spare radios");

    // Dragging "Kunsan ground" over folder 2, released over an entry: it moves into folder 2. Pressing on a
    // folder starts no drag.
    tree->expandAll();
    QWidget* viewport = tree->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, At(FolderTree, "C1"));
    MoveWithLeftButton(viewport, At(FolderTree, "C2"));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, At(FolderTree, "C2"));
    EXPECT_FALSE(window->InDrag);
    EXPECT_EQ(Data().FreqFolders[1].Entries.Count(), 3u);
    tree->expandAll();
    QTest::mousePress(viewport, Qt::LeftButton, {}, At(FolderTree, "D2_C1"));
    MoveWithLeftButton(viewport, At(FolderTree, "D1_C1"));
    EXPECT_TRUE(window->InDrag);
    MoveWithLeftButton(viewport, At(FolderTree, "C2"));
    EXPECT_EQ(window->DropHighlight, "C2");
    MoveWithLeftButton(viewport, At(FolderTree, "D1_C3"));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, At(FolderTree, "D1_C3"));
    EXPECT_FALSE(window->InDrag);
    EXPECT_EQ(window->DropHighlight, "");
    EXPECT_EQ(Data().FreqFolders[2].Entries[1], (FreqEntry{"Kunsan ground", "121900"}));
    EXPECT_EQ(Data().FreqFolders[1].Entries.Count(), 2u);
    EXPECT_EQ(window->SelectedKey(FolderTree), "D1_C2");

    // Deleting a folder with frequencies asks first; No keeps it.
    Click(FolderTree, "C1");
    shell.Prompts.QueueMessage(MsgResult::No);
    QTest::mouseClick(window->cmdDeleteFolder, Qt::LeftButton);
    ASSERT_EQ(shell.Prompts.Calls().size(), 1u);
    EXPECT_EQ(shell.Prompts.Calls()[0].Title, "Folder delete...");
    EXPECT_EQ(shell.Prompts.Calls()[0].Bracket, ModalBracket::HideAndFlag);
    EXPECT_EQ(shell.Prompts.Calls()[0].Text, "Are you sure you want to delete the Tower Folder? All Frequencies "
                                             "under it will be deleted also.");
    EXPECT_EQ(Data().FreqFolders.Count(), 3u);
    shell.Prompts.QueueMessage(MsgResult::Yes);
    QTest::mouseClick(window->cmdDeleteFolder, Qt::LeftButton);
    EXPECT_EQ(Data().FreqFolders.Count(), 2u);
    EXPECT_EQ(window->SelectedKey(FolderTree), "C1");
    EXPECT_EQ(Tree(FolderTree)->topLevelItem(0)->text(0), "Spare radios");
    // An empty folder goes without a question; the new last folder is selected.
    QTest::mouseClick(window->cmdAddFolder, Qt::LeftButton);
    EXPECT_EQ(window->SelectedKey(FolderTree), "C3");
    QTest::mouseClick(window->cmdDeleteFolder, Qt::LeftButton);
    EXPECT_EQ(shell.Prompts.Calls().size(), 2u);
    EXPECT_EQ(Data().FreqFolders.Count(), 2u);
    EXPECT_EQ(window->SelectedKey(FolderTree), "C2");

    // The frequencies file holds what the window shows.
    ASSERT_TRUE(store.SaveTheaterFrequencies());
    const RadioData saved = ParseFrequenciesFile(home.ReadFile("Theaters/Korea_Frequencies.dat"));
    EXPECT_EQ(saved.FreqFolders, Data().FreqFolders);
    EXPECT_EQ(saved.FreqFolders[1].Name, "Spare radios");
}
