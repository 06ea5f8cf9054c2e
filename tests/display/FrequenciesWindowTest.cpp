// The frequencies window inside the display program, composed as main() composes it and shown under a
// real X server: the three trees of the theater's frequencies file, the airfield check marks that decide
// what the map draws, and the edits that the frequencies file keeps when the program ends.
#include "display/mapview/ui/ShellMap.h"
#include "display/radio/ui/FreqFrm.h"
#include "display/shell/ui/KestravApp.h"
#include "display/shell/ui/KestravProgram.h"
#include "tests/display/ProgramFakes.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Painted.h"
#include "tests/support/PixelCount.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// Clicks the check box of a tree node as the user does.
void ClickCheck(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

void ClickNode(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

void ClickTab(QTabBar* tabs, int index)
{
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

QStringList Texts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int n = 0; n < tree->topLevelItemCount(); ++n) {
        texts.append(tree->topLevelItem(n)->text(0));
    }
    return texts;
}

struct FrequenciesProgram {
    TempHome home;
    ProgramFakes fakes;
    FrequenciesFixture file = SampleWithOneTacan("32.00000", "40.00000", "10.00000");
    std::unique_ptr<KestravProgram> program;

    FrequenciesProgram()
    {
        DisplaySettings settings = SampleProgramSettings();
        // The TACAN's range circle green, its symbol red (red is the low byte).
        settings.Settings.AirfTacanRangeCol = 0x00FF00;
        settings.Settings.AirfTacanCol = 0x0000FF;
        settings.Settings.FreqFormState = {600, 600, false, false, 255};
        WriteProgramFolder(home, settings, "0");
        home.WriteFile("Theaters/Korea_Frequencies.dat", file.Text());
        program = std::make_unique<KestravProgram>(fakes.Environment(home.Path()));
        EXPECT_EQ(program->Start(), 0);
        QApplication::processEvents();
    }
    ~FrequenciesProgram()
    {
        if (!program->App().Finished()) {
            program->App().Exit();
        }
    }
    ToolWindow* Frame() { return program->App().Tool(ToolWindowId::Freq); }
    FreqFrm* Window() { return Frame()->findChild<FreqFrm*>(); }
    QImage Map() { return program->Map().Widget()->grab().toImage(); }
};

} // namespace

TEST(FrequenciesWindow, ShowsTheThreeTreesOfTheLoadedFile)
{
    FrequenciesProgram p;
    ToolWindow* frame = p.Frame();
    ASSERT_NE(frame, nullptr);
    FreqFrm* window = p.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, HangMs()));
    // 5955 by 6640 twips.
    EXPECT_EQ(frame->size(), QSize(397, 443));
    EXPECT_EQ(frame->findChildren<FreqFrm*>().size(), 1);

    // Start-up shows the second tab, the airfields; tab 1: the channel tree with its panel; the other
    // trees wait for their tabs.
    EXPECT_EQ(window->TabStrip1->tabText(0), "Custom Channels");
    QTreeWidget* channels = window->TreeView1[ChannelTree];
    QTreeWidget* airfields = window->TreeView1[AirfieldTree];
    QTreeWidget* folders = window->TreeView1[FolderTree];
    EXPECT_EQ(window->TabStrip1->currentIndex(), 1);
    EXPECT_TRUE(airfields->isVisible());
    EXPECT_FALSE(channels->isVisible());
    ClickTab(window->TabStrip1, 0);
    EXPECT_TRUE(channels->isVisible());
    EXPECT_TRUE(window->cmdEditChannel->isVisible());
    EXPECT_FALSE(airfields->isVisible());
    EXPECT_FALSE(folders->isVisible());
    EXPECT_EQ(Texts(channels), (QStringList{"UHF Channels", "VHF Channels", "UI Channels"}));
    EXPECT_EQ(channels->topLevelItem(0)->child(4)->text(0), "[5](): 243000");
    EXPECT_EQ(window->SelectedKey(ChannelTree), "U");

    ClickTab(window->TabStrip1, 1);
    EXPECT_TRUE(airfields->isVisible());
    EXPECT_FALSE(channels->isVisible());
    EXPECT_TRUE(window->chkSelectAllTACANs->isVisible());
    EXPECT_EQ(Texts(airfields), (QStringList{"Neutral", "USA", "ROK", "Japan", "DPRK", "China", "Russia", "Team #7"}));
    QTreeWidgetItem* osan = window->Node(AirfieldTree, "A1");
    ASSERT_NE(osan, nullptr);
    EXPECT_EQ(osan->parent(), airfields->topLevelItem(2));
    EXPECT_EQ(osan->text(0), "Osan AB");
    EXPECT_EQ(osan->checkState(0), Qt::Checked);
    EXPECT_EQ(window->Node(AirfieldTree, "R2")->checkState(0), Qt::Checked);
    EXPECT_EQ(window->Node(AirfieldTree, "R1")->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(window->chkSelectAllAirf->isChecked());
    EXPECT_TRUE(window->chkSelectAllTACANs->isChecked());
    EXPECT_FALSE(window->chkSelectAllILS2->isChecked());
    airfields->expandItem(osan->parent());
    airfields->expandItem(osan);

    ClickTab(window->TabStrip1, 2);
    EXPECT_TRUE(folders->isVisible());
    EXPECT_TRUE(window->cmdMoveAllUp->isVisible());
    EXPECT_EQ(Texts(folders), (QStringList{"Tower", "Empty folder"}));
    EXPECT_EQ(window->SelectedKey(FolderTree), "C1");
    folders->expandAll();

    ClickTab(window->TabStrip1, 1);
    const QImage shot = PaintedScreen();
    shot.save("frequencies-window.png");
    // Every button and box of the airfield panel stands whole inside the window.
    const QRect inside(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    for (QWidget* w : std::initializer_list<QWidget*>{window->chkSelectAllAirf, window->chkSelectAllILS4,
                                                      window->cmdLoadAirports, window->FraIVCStatus, airfields}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(inside.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
    }
}

TEST(FrequenciesWindow, UntickingAnAirfieldTakesItsTacanOffTheMap)
{
    FrequenciesProgram p;
    FreqFrm* window = p.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.Frame(), HangMs()));
    const QRgb green = qRgb(0, 255, 0);
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_GT(CountColour(p.Map(), green), 60);
    EXPECT_GT(CountColour(p.Map(), red), 10);

    ClickTab(window->TabStrip1, 1);
    QTreeWidget* airfields = window->TreeView1[AirfieldTree];
    airfields->expandItem(window->Node(AirfieldTree, "R2"));
    ClickCheck(airfields, window->Node(AirfieldTree, "A1"));
    RadioData& radio = p.program->Radio().Data;
    EXPECT_FALSE(radio.Airfields[1].Vis);
    EXPECT_TRUE(radio.Airfields[1].TacanVis);
    EXPECT_EQ(CountColour(p.Map(), green), 0);
    EXPECT_EQ(CountColour(p.Map(), red), 0);
    // The select-all box follows only at the next full update.
    EXPECT_TRUE(window->chkSelectAllAirf->isChecked());

    // Ticking it again brings the TACAN back; unticking the TACAN alone takes it away again.
    ClickCheck(airfields, window->Node(AirfieldTree, "A1"));
    EXPECT_TRUE(radio.Airfields[1].Vis);
    EXPECT_GT(CountColour(p.Map(), green), 60);
    airfields->expandItem(window->Node(AirfieldTree, "A1"));
    ClickCheck(airfields, window->Node(AirfieldTree, "TC1"));
    EXPECT_FALSE(radio.Airfields[1].TacanVis);
    EXPECT_EQ(CountColour(p.Map(), green), 0);
    EXPECT_TRUE(p.fakes.prompter.Calls().empty());
}

TEST(FrequenciesWindow, TheFrequenciesFileKeepsTheEdits)
{
    FrequenciesProgram p;
    FreqFrm* window = p.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.Frame(), HangMs()));
    QTreeWidget* folders = window->TreeView1[FolderTree];
    QTreeWidget* airfields = window->TreeView1[AirfieldTree];

    // The third frequency of "Tower" to the top, then a new folder, then Osan hidden by its team's node.
    ClickTab(window->TabStrip1, 2);
    folders->expandAll();
    ClickNode(folders, window->Node(FolderTree, "D3_C1"));
    ASSERT_EQ(window->SelectedKey(FolderTree), "D3_C1");
    QTest::mouseClick(window->cmdMoveAllUp, Qt::LeftButton);
    EXPECT_EQ(window->SelectedKey(FolderTree), "D1_C1");
    EXPECT_EQ(window->Node(FolderTree, "D1_C1")->text(0), "[Odd]: 12345");
    QTest::mouseClick(window->cmdAddFolder, Qt::LeftButton);
    EXPECT_EQ(window->SelectedKey(FolderTree), "C3");
    EXPECT_EQ(Texts(folders), (QStringList{"Tower", "Empty folder", "New Folder"}));
    ClickTab(window->TabStrip1, 1);
    ClickCheck(airfields, window->Node(AirfieldTree, "R2"));

    p.program->App().Exit();
    ASSERT_TRUE(p.program->App().Finished());
    FrequenciesFixture expected = p.file;
    auto& tower = expected.Folders[0].Entries;
    std::rotate(tower.begin(), tower.begin() + 2, tower.end());
    expected.Folders.push_back({"New Folder", {}});
    expected.Airfields[0].Vis = "0";
    EXPECT_EQ(p.home.ReadFile("Theaters/Korea_Frequencies.dat"), expected.Text());
}

TEST(FrequenciesWindow, ATabClickKeepsTheKeyboardFocusOnTheTabsOrTheirTree)
{
    FrequenciesProgram p;
    FreqFrm* window = p.Window();
    ASSERT_NE(window, nullptr);
    ToolWindow* frame = p.Frame();
    ASSERT_TRUE(Framed(*frame));
    X11Client x;
    ASSERT_TRUE(x.Connected());
    auto focusName = [] {
        const QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName().toStdString() : std::string("none");
    };
    // The clicks go through the X server, as the user's do: the first one also makes the window active.
    auto clickTab = [&](int index) {
        const QPoint at = window->TabStrip1->mapToGlobal(window->TabStrip1->tabRect(index).center());
        x.Click(at.x(), at.y());
        return QTest::qWaitFor([&] { return window->TabStrip1->currentIndex() == index; }, HangMs())
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << "the tab shown is " << window->TabStrip1->currentIndex()
                                                 << ", the focus on " << focusName();
    };
    auto focusOnTabsOrTree = [&](int index) {
        const QWidget* focus = QApplication::focusWidget();
        return focus == window->TabStrip1 || focus == window->TreeView1[static_cast<std::size_t>(index + 1)];
    };
    // Each click changes the tab (the window opens on the second), so that each one is seen to arrive.
    const int tabs[] = {2, 1, 0, 1, 2, 0};
    for (int round = 0; round < 2; ++round) {
        for (const int tab : tabs) {
            SCOPED_TRACE("round " + std::to_string(round) + ", tab " + std::to_string(tab));
            ASSERT_TRUE(clickTab(tab));
            // A window manager makes the clicked window active in its own time, and the activation gives
            // the focus to a control when none has it.
            if (WindowManagerRuns()) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, HangMs()));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return focusOnTabsOrTree(tab); }, HangMs()))
                << "focus on " << focusName();
        }
        // The second round from inside a tree, as after picking a frequency in it.
        QTreeWidget* tree = window->TreeView1[ChannelTree];
        const QPoint node = tree->viewport()->mapToGlobal(tree->visualItemRect(tree->topLevelItem(0)).center());
        x.Click(node.x(), node.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, HangMs())) << focusName();
    }
}
