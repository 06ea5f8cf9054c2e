// The areas window and the group window driven through their controls, with their boxes answered by a
// scripted prompter, over a theater's areas file made by the test writer; after each command the areas
// file the program writes is compared with the writer's file of the expected lists.
#include "display/areas/AreaFileStore.h"
#include "display/areas/ui/AreaTools.h"
#include "display/areas/ui/AreasDetailsFrm.h"
#include "display/areas/ui/AreasDetailsListFrm.h"
#include "display/areas/ui/PointDetailsFrm.h"
#include "display/mapview/MapInput.h"
#include "display/mapview/RecordingSurface.h"
#include "tests/areas/AreaFixtures.h"
#include "tests/display/FakeShell.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

AreasFileGroup Group(const std::string& name, std::int32_t folder, std::vector<std::string> areas = {"a"})
{
    std::vector<AreasFileArea> records;
    for (std::size_t k = 0; k < areas.size(); ++k) {
        const double x = 10.0 * static_cast<double>(k + 1);
        records.push_back(WriterRegion(name + areas[k], {{x, x, x + 5, x + 5}}, static_cast<std::int32_t>(k)));
    }
    return WriterGroup(name, records, folder);
}

class AreaWindows : public ::testing::Test {
protected:
    AreaWindows()
    {
        TheaterRecord korea;
        korea.Name = "Korea";
        korea.Size = 64;
        Shell.Settings.Settings.Maps.Add(korea);
        Shell.Settings.Settings.CurrentMap = 1;
        Shell.Prompts.SetModalHost(&Shell.Modal);
        Folders = {{"F1", -1}, {"F2", -1}, {"F3", -1}, {"F4", -1}};
        Groups = {Group("G1", 1), Group("G2", 2), Group("G3", 3), Group("G4", 4), Group("G5", 3)};
        Load();
        Areas.AddObserver(Seen);
        // The map of the 64 km theater centred at zoom 1 takes the clicks.
        Shell.Settings.Settings.MapAutofocus = false;
        Map.Data.Settings = &Shell.Settings.Settings;
        Map.View().Size = 64;
        Map.View().ViewCenterX = 32 * 15;
        Map.View().ViewCenterY = 32 * 15;
        Input.Areas = &Tools.Session();
        Tools.Attach(Shell.Context());
        Shell.MakeMainWindow();
        Shell.MakeToolWindow(AreasToolWindow);
    }
    ~AreaWindows() override { Areas.RemoveObserver(Seen); }

    // Writes the writer's file of Groups and Folders and loads it as the theater reload does.
    void Load()
    {
        Home.WriteFile("Theaters/Korea_Areas.dat", AreasFileWriter::V3(Groups, Folders));
        Files.LoadAreasFile();
        Areas.NotifyTreeChanged("");
    }

    // The areas file the program writes now equals the writer's file of Groups and Folders.
    void ExpectSaved(const char* what)
    {
        ASSERT_TRUE(Files.SaveAreasFile().Ok()) << what;
        EXPECT_EQ(Home.ReadFile("Theaters/Korea_Areas.dat"), AreasFileWriter::V3(Groups, Folders)) << what;
    }

    AreasFrm& Tree() { return *Tools.Tree(); }

    // A left click on the map at (x, y) km.
    void Click(double x, double y)
    {
        Input.MouseMove(0, Map.View().MapToSurfaceX(x, Map.Surface().Width()),
                        Map.View().MapToSurfaceY(y, Map.Surface().Height()));
        Input.MouseDown(MouseLeft);
    }
    void Select(const std::string& key)
    {
        QTreeWidgetItem* node = Tree().Node(key);
        ASSERT_NE(node, nullptr) << key;
        Tree().TreeView1->setCurrentItem(node);
    }

    // Each folder's text with its groups' texts: "F1[G1] F2[G2] ...", a group "*" when it is selected.
    std::string Shown()
    {
        std::string out;
        QTreeWidget* tree = Tree().TreeView1;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* folder = tree->topLevelItem(i);
            // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
            // falsely (-Wrestrict) about a one-character literal copied into a string.
            if (!out.empty()) {
                out += ' ';
            }
            out += folder->text(0).toStdString() + (folder->isSelected() ? "*" : "") + "[";
            for (int k = 0; k < folder->childCount(); ++k) {
                if (k > 0) {
                    out += ',';
                }
                out += folder->child(k)->text(0).toStdString() + (folder->child(k)->isSelected() ? "*" : "");
            }
            out += "]";
        }
        return out;
    }

    TempHome Home;
    FakeShell Shell{Home.Path()};
    AreaModel Areas;
    AreaNotices Seen;
    AreaFileStore Files{AreaFilesContext{Home.Path(), [this] { return Shell.Settings.Settings.CurrentTheater(); },
                                         Shell.Prompts, Areas}};
    MapView Map{std::make_unique<RecordingSurface>(600 * 15, 400 * 15)};
    AreaTools Tools{AreaToolsContext{Shell.Prompts, Areas, Files, Map}};
    MapInputHost InputHost;
    MapInput Input{Map, Shell.Settings.Settings, InputHost};
    std::vector<AreasFileGroup> Groups;
    std::vector<AreasFileFolder> Folders;
};

} // namespace

TEST_F(AreaWindows, ListsTheFoldersWithTheirGroupsAndTheirTicks)
{
    Groups[3].Visible = 0;
    Folders[1].Visible = 0;
    Load();
    EXPECT_EQ(Shown(), "F1*[G1] F2[G2] F3[G3,G5] F4[G4]");
    EXPECT_EQ(Tree().Node("C2")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Tree().Node("D4")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Tree().Node("D5")->checkState(0), Qt::Checked);
    EXPECT_EQ(Tree().Node("D5")->parent(), Tree().Node("C3"));
}

TEST_F(AreaWindows, MovingFolderThreeToTheTopTakesItsGroupsAlong)
{
    Select("C3");
    QTest::mouseClick(Tree().cmdMoveAllUp, Qt::LeftButton);
    EXPECT_EQ(Shown(), "F3*[G3,G5] F1[G1] F2[G2] F4[G4]");
    Folders = {{"F3", -1}, {"F1", -1}, {"F2", -1}, {"F4", -1}};
    Groups[0].FolderIndex = 2;
    Groups[1].FolderIndex = 3;
    Groups[2].FolderIndex = 1;
    Groups[4].FolderIndex = 1;
    ExpectSaved("F3 to the top");
    // The order of the lists shows at the next redraw: a move draws nothing itself.
    EXPECT_EQ(Seen.Drawings, 0);

    // Up from the top changes nothing; down once swaps with F1.
    QTest::mouseClick(Tree().cmdMoveUp, Qt::LeftButton);
    ExpectSaved("up from the top");
    QTest::mouseClick(Tree().cmdMoveDown, Qt::LeftButton);
    EXPECT_EQ(Shown(), "F1[G1] F3*[G3,G5] F2[G2] F4[G4]");
    Folders = {{"F1", -1}, {"F3", -1}, {"F2", -1}, {"F4", -1}};
    Groups[0].FolderIndex = 1;
    Groups[2].FolderIndex = 2;
    Groups[4].FolderIndex = 2;
    ExpectSaved("F3 down");

    // A group moves only among its folder's groups.
    Select("D5");
    QTest::mouseClick(Tree().cmdMoveUp, Qt::LeftButton);
    EXPECT_EQ(Shown(), "F1[G1] F3[G5*,G3] F2[G2] F4[G4]");
    std::swap(Groups[2], Groups[4]);
    ExpectSaved("G5 up");
}

TEST_F(AreaWindows, AGroupDraggedOntoAFolderChangesFolderAndKeepsItsKey)
{
    Select("D5");
    Tree().PressOn(Tree().Node("D5"));
    ASSERT_TRUE(Tree().StartDragging());
    Tree().DragOver(Tree().Node("C1"));
    // Over a group, or over nothing, the folder passed over last stays the drop target.
    Tree().DragOver(Tree().Node("D2"));
    Tree().DragOver(nullptr);
    EXPECT_EQ(Tree().DropHighlight(), Tree().Node("C1"));
    Tree().Drop();
    EXPECT_EQ(Shown(), "F1[G1,G5*] F2[G2] F3[G3] F4[G4]");
    EXPECT_EQ(Tree().SelectedKey(), "D5");
    EXPECT_EQ(Tree().DropHighlight(), nullptr);
    Groups[4].FolderIndex = 1;
    ExpectSaved("G5 dropped on F1");

    // A folder is not dragged; a drop without a folder passed over changes nothing.
    Tree().PressOn(Tree().Node("C2"));
    EXPECT_FALSE(Tree().StartDragging());
    Tree().PressOn(Tree().Node("D2"));
    ASSERT_TRUE(Tree().StartDragging());
    Tree().DragOver(Tree().Node("D3"));
    Tree().Drop();
    ExpectSaved("drop without a folder");
}

TEST_F(AreaWindows, DeletingAFolderAsksOnlyWhenItHoldsGroupsAndRenumbers)
{
    Folders = {{"F1", -1}, {"F2", -1}, {"F3", -1}};
    Groups = {Group("G1", 1), Group("G2", 2), Group("G3", 3), Group("G4", 2)};
    Load();

    Select("C2");
    Shell.Prompts.QueueMessage(MsgResult::No);
    QTest::mouseClick(Tree().cmdDeleteCategory, Qt::LeftButton);
    ExpectSaved("answered No");

    Shell.Prompts.ClearCalls();
    Shell.Prompts.QueueMessage(MsgResult::Yes);
    QTest::mouseClick(Tree().cmdDeleteCategory, Qt::LeftButton);
    ASSERT_EQ(Shell.Prompts.Calls().size(), 1u);
    const PromptRecord& box = Shell.Prompts.Calls()[0];
    EXPECT_EQ(box.Text, "Are you sure you want to delete the F2 Folder? All Areas under it will be deleted also.");
    EXPECT_EQ(box.Title, "Folder delete...");
    EXPECT_EQ(box.Buttons, MsgButtons::YesNo);
    EXPECT_TRUE(box.FlagDuringCall);
    EXPECT_EQ(Shown(), "F1*[G1] F3[G3]");
    EXPECT_EQ(Seen.Drawings, 1);
    Folders = {{"F1", -1}, {"F3", -1}};
    Groups = {Group("G1", 1), Group("G3", 2)};
    ExpectSaved("folder 2 of 3 deleted");

    // An empty folder goes without a question.
    QTest::mouseClick(Tree().cmdNewCategory, Qt::LeftButton);
    EXPECT_EQ(Tree().SelectedKey(), "C3");
    Shell.Prompts.ClearCalls();
    QTest::mouseClick(Tree().cmdDeleteCategory, Qt::LeftButton);
    EXPECT_TRUE(Shell.Prompts.Calls().empty());
    ExpectSaved("empty folder deleted");
}

TEST_F(AreaWindows, TicksRenamesAndSelectAllOfTheTree)
{
    QTreeWidgetItem* g3 = Tree().Node("D3");
    g3->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Tree().SelectedKey(), "D3");
    EXPECT_EQ(Seen.Drawings, 1);
    Groups[2].Visible = 0;
    // An in-place edit ends with the text as typed.
    Tree().Node("C4")->setText(0, " Renamed ");
    EXPECT_EQ(Seen.Drawings, 1);
    Folders[3].Name = " Renamed ";
    ExpectSaved("unticked and renamed");

    // With a group selected, "Select All" acts on the groups of its folder only.
    Select("D5");
    QTest::mouseClick(Tree().chkSelectAll, Qt::LeftButton);
    ASSERT_TRUE(Tree().chkSelectAll->isChecked());
    QTest::mouseClick(Tree().chkSelectAll, Qt::LeftButton);
    Groups[2].Visible = 0;
    Groups[4].Visible = 0;
    ExpectSaved("the groups of F3 unticked");
    EXPECT_EQ(Tree().Node("D3")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Tree().Node("D1")->checkState(0), Qt::Checked);
    // With a folder selected, on the folders only.
    Select("C1");
    QTest::mouseClick(Tree().chkSelectAll, Qt::LeftButton);
    for (AreasFileFolder& f : Folders) {
        f.Visible = -1;
    }
    ExpectSaved("every folder ticked");
    EXPECT_EQ(Seen.Drawings, 4);
}

TEST_F(AreaWindows, GroupWindowTakesTheAreasWindowsPlaceUntilExit)
{
    ToolWindow& frame = *Shell.Tool(ToolWindowId::Areas);
    frame.show();
    Shell.Settings.AreaDetailListLeft = 1500;
    Shell.Settings.AreaDetailListTop = 3000;
    Select("C2");
    QTest::mouseClick(Tree().Command1, Qt::LeftButton);

    AreasDetailsListFrm* window = Tools.GroupWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(window->GroupIndex, 6);
    EXPECT_EQ(window->windowTitle(), "New Area Group");
    EXPECT_EQ(window->pos(), QPoint(100, 200));
    for (const char* command : {"mnuTheaters", "mnuFAreas", "chkAreas", "mnuAddnewIconArea"}) {
        EXPECT_FALSE(Shell.Main.Enabled.at(command)) << command;
    }
    // The name box renames the group at once.
    window->Text1->clear();
    QTest::keyClicks(window->Text1, "Tankers");
    EXPECT_EQ(window->windowTitle(), "Tankers");
    Groups.push_back(WriterGroup("Tankers", {}, 2));
    ExpectSaved("new group renamed");

    window->move(30, 40);
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(Shown(), "F1*[G1] F2[G2,Tankers] F3[G3,G5] F4[G4]");
    for (const char* command : {"mnuTheaters", "mnuFAreas", "chkAreas", "mnuAddnewIconArea"}) {
        EXPECT_TRUE(Shell.Main.Enabled.at(command)) << command;
    }
    EXPECT_EQ(Shell.Settings.AreaDetailListLeft, 30 * 15);
    EXPECT_EQ(Shell.Settings.AreaDetailListTop, 40 * 15);

    // Closed before: the areas window stays closed after "Exit" (a double click on a group opens it).
    frame.hide();
    Shell.Settings.Settings.AreasFormState.Hidden = true;
    emit Tree().TreeView1->itemDoubleClicked(Tree().Node("D1"), 0);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->GroupIndex, 1);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(AreaWindows, GroupWindowMovesDeletesRecoloursAndCopiesItsAreas)
{
    Groups[0] = Group("G1", 1, {"1", "2", "3", "4"});
    Load();
    Tools.OpenGroupWindow(1);
    AreasDetailsListFrm& window = *Tools.GroupWindow();
    ReportList& list = *window.ListView1;
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.SelectedRow(), 1);

    list.SelectRow(3);
    QTest::mouseClick(window.cmdMoveAllUp, Qt::LeftButton);
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(list.Row(1)->text(0), "G13");
    auto& areas = Groups[0].Areas;
    std::rotate(areas.begin(), areas.begin() + 2, areas.begin() + 3);
    ExpectSaved("area 3 to the top");

    // Delete the second area after a Yes.
    list.SelectRow(2);
    Shell.Prompts.QueueMessage(MsgResult::Yes);
    QTest::mouseClick(window.Command3, Qt::LeftButton);
    EXPECT_EQ(Shell.Prompts.Calls().back().Text, "Are you sure you want to delete this G11?");
    EXPECT_EQ(Shell.Prompts.Calls().back().Title, " Confirm...");
    areas.erase(areas.begin() + 1);
    ExpectSaved("area 2 deleted");
    EXPECT_EQ(list.Row(2)->text(0), "G12");

    // Untick area 3; recolour the ticked ones (1 and 2); the cancelled dialog changes nothing.
    list.Row(3)->setCheckState(0, Qt::Unchecked);
    areas[2].Visible = 0;
    QTest::mouseClick(window.cmdChangeSelected, Qt::LeftButton);
    ExpectSaved("colour dialog cancelled");
    Shell.Prompts.QueueColor(0x00AA55);
    QTest::mouseClick(window.cmdChangeSelected, Qt::LeftButton);
    areas[0].Color = areas[1].Color = 0x00AA55;
    ExpectSaved("ticked areas recoloured");

    // Copy the ticked areas into G4, chosen in the dialog.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SelectAreaGroupfrm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select Area Group");
        ASSERT_EQ(dialog->Combo1->count(), 5);
        EXPECT_EQ(dialog->Combo1->currentIndex(), -1);
        dialog->Combo1->setCurrentIndex(3);
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(window.cmdCopySelected, Qt::LeftButton);
    EXPECT_EQ(window.CopyTargetGroup, 4);
    Groups[3].Areas.push_back(areas[0]);
    Groups[3].Areas.push_back(areas[1]);
    ExpectSaved("ticked areas copied to G4");

    // OK without a choice copies nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SelectAreaGroupfrm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(window.cmdCopySelected, Qt::LeftButton);
    EXPECT_EQ(window.CopyTargetGroup, 0);
    ExpectSaved("nothing chosen");
}

namespace {

// A visible flight plan of Nav points at the given places, as a new area of the editor holds it.
AreasFileArea WriterFlightPlan(const std::string& name, const std::vector<std::pair<double, double>>& points)
{
    AreasFileArea a = WriterRegion(name, {}, 0);
    a.Kind = 5;
    a.ShowWaypointAlt = -1;
    for (const auto& [x, y] : points) {
        a.Points.push_back(AreasFilePoint{1, x, y, 0});
    }
    a.MinX = a.MaxX = points.front().first;
    a.MinY = a.MaxY = points.front().second;
    for (const auto& [x, y] : points) {
        a.MinX = std::min(a.MinX, x);
        a.MaxX = std::max(a.MaxX, x);
        a.MinY = std::min(a.MinY, y);
        a.MaxY = std::max(a.MaxY, y);
    }
    a.MinX -= 15;
    a.MinY -= 15;
    a.MaxX += 15;
    a.MaxY += 15;
    return a;
}

} // namespace

TEST_F(AreaWindows, AFlightPlanOfThreeMapClicksIsStoredByOk)
{
    Tools.OpenGroupWindow(2);
    AreasDetailsListFrm& group = *Tools.GroupWindow();
    QTest::mouseClick(group.Command1, Qt::LeftButton);
    AreasDetailsFrm* editor = Tools.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(group.isVisible());
    EXPECT_EQ(editor->windowTitle(), "New Area in G2");
    EXPECT_EQ(editor->Text13->text(), "New Area");
    EXPECT_TRUE(editor->Option1[1]->isChecked());
    EXPECT_EQ(editor->Frames->currentWidget(), editor->Frame1[0]);

    QTest::mouseClick(editor->Option1[5], Qt::LeftButton);
    EXPECT_EQ(editor->Frames->currentWidget(), editor->Frame1[4]);
    editor->Text13->selectAll();
    QTest::keyClicks(editor->Text13, "Route");
    Click(10, 10);
    Click(20, 30);
    Click(40, 20);
    ASSERT_EQ(editor->ListView2->topLevelItemCount(), 3);
    EXPECT_EQ(editor->ListView2->SelectedRow(), 3);
    EXPECT_EQ(editor->ListView2->Row(2)->text(1), "20.00");
    EXPECT_EQ(editor->ListView2->Row(2)->text(3), "0");
    EXPECT_EQ(editor->ListView2->Row(2)->text(4), "Nav Point");
    // While the editor is open nothing else starts one.
    EXPECT_FALSE(Shell.Main.Enabled.at("mnuAddnewIconArea"));

    QTest::mouseClick(editor->Command2[0], Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    ASSERT_TRUE(group.isVisible());
    ASSERT_EQ(group.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(group.ListView1->Row(2)->text(0), "Route");
    EXPECT_FALSE(Tools.Session().AreaInputMode());
    Groups[1].Areas.push_back(WriterFlightPlan("Route", {{10, 10}, {20, 30}, {40, 20}}));
    ExpectSaved("flight plan stored");
    // Clicks after the editor closed change nothing.
    Click(5, 5);
    ExpectSaved("click after OK");
}

TEST_F(AreaWindows, PointDialogsWriteIntoTheEditorAndCloseWithIt)
{
    Shell.Settings.AreaPointLeft = 300;
    Tools.OpenGroupWindow(1);
    Tools.OpenEditor(1, 1);
    AreasDetailsFrm& editor = *Tools.Editor();
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.windowTitle(), "Region in G1");
    ASSERT_EQ(editor.ListView1->topLevelItemCount(), 1);

    // "Add Line": the dialog takes the editor's place and the map's clicks stop.
    QTest::mouseClick(editor.Command3, Qt::LeftButton);
    PointDetailsFrm& line = *Tools.LineDialog();
    ASSERT_TRUE(line.isVisible());
    EXPECT_EQ(line.windowTitle(), "Point Data");
    EXPECT_EQ(line.pos().x(), 20);
    EXPECT_FALSE(editor.isVisible());
    Click(1, 1);
    Click(2, 2);
    EXPECT_EQ(editor.ListView1->topLevelItemCount(), 1);
    QTest::keyClicks(line.Text1, "10");
    QTest::keyClicks(line.Text2, "20");
    QTest::keyClicks(line.Text4, "30,5");
    QTest::mouseClick(line.Command1, Qt::LeftButton);
    EXPECT_FALSE(line.isVisible());
    ASSERT_TRUE(editor.isVisible());
    ASSERT_EQ(editor.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(editor.ListView1->SelectedRow(), 2);
    EXPECT_EQ(editor.ListView1->Row(2)->text(3), "30.50");
    EXPECT_TRUE(Tools.Session().AreaInputMode());

    // Bulk delete of the checked row: the buttons that add or edit are off meanwhile.
    QTest::mouseClick(editor.chkBulkDelete, Qt::LeftButton);
    EXPECT_EQ(editor.Command5->text(), "Del Checked");
    EXPECT_FALSE(editor.Command3->isEnabled());
    EXPECT_TRUE(editor.chkSelectAll->isVisibleTo(&editor));
    EXPECT_FALSE(Tools.Session().AreaInputMode());
    editor.ListView1->Row(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(editor.ListView1->SelectedRow(), 1);
    QTest::mouseClick(editor.Command5, Qt::LeftButton);
    ASSERT_EQ(editor.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(editor.ListView1->Row(1)->text(1), "10.00");
    QTest::mouseClick(editor.chkBulkDelete, Qt::LeftButton);
    EXPECT_EQ(editor.Command5->text(), "Del Line");
    EXPECT_TRUE(Tools.Session().AreaInputMode());

    // "Add Point" of a flight plan leaves the editor in sight; closing the editor closes the dialog as
    // Cancel, which neither writes into the closed editor nor switches map input on again.
    QTest::mouseClick(editor.Option1[5], Qt::LeftButton);
    QTest::mouseClick(editor.cmdAddPointFP, Qt::LeftButton);
    FPPointDetailsFrm& point = *Tools.PointDialog();
    ASSERT_TRUE(point.isVisible());
    EXPECT_EQ(point.windowTitle(), "FP Point Data");
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(Tools.Session().AreaInputMode());
    EXPECT_EQ(point.SelectedPointType(), PointTypeNav);
    QTest::keyClicks(point.Text1, "5");
    point.move(45, 60);
    QTest::mouseClick(editor.Command2[1], Qt::LeftButton);
    EXPECT_FALSE(point.isVisible());
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(Tools.Session().AreaInputMode());
    EXPECT_EQ(Shell.Settings.AreaPointFpLeft, 45 * 15);
    Tools.PointDialogOk();
    ExpectSaved("cancelled with the dialog open");
    EXPECT_TRUE(Tools.GroupWindow()->isVisible());
}

TEST_F(AreaWindows, EditorBoxesColoursAndFonts)
{
    Tools.OpenGroupWindow(1);
    Tools.OpenEditor(1, 0);
    AreasDetailsFrm& editor = *Tools.Editor();
    QTest::mouseClick(editor.Option1[2], Qt::LeftButton);
    editor.Text5->clear();
    // Letters and "-" are not typed into a number box.
    QTest::keyClicks(editor.Text5, "1a,-5");
    EXPECT_EQ(editor.Text5->text(), "1,5");
    EXPECT_EQ(Tools.Session().Area().Radius, 1.5);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(editor.Text5, &out);
    EXPECT_EQ(editor.Text5->text(), "1.50");

    Shell.Prompts.QueueColor(0x0000FF);
    QTest::mouseClick(editor.cmdCircleColor, Qt::LeftButton);
    EXPECT_EQ(Tools.Session().Area().Color, 0x0000FF);
    EXPECT_TRUE(editor.cmdRegionColor->styleSheet().contains("#ff0000"));
    // A cancelled colour dialog changes nothing.
    QTest::mouseClick(editor.cmdCircleColor, Qt::LeftButton);
    EXPECT_EQ(Tools.Session().Area().Color, 0x0000FF);

    QTest::mouseClick(editor.Option1[4], Qt::LeftButton);
    FontChoice font;
    font.Name = "DejaVu Serif";
    font.SizePt = 12;
    font.Italic = true;
    font.Color = 0x00FF00;
    Shell.Prompts.QueueFont(font);
    QTest::mouseClick(editor.cmdChangeFont, Qt::LeftButton);
    EXPECT_EQ(Tools.Session().Area().TextFont, (FontSpec{"DejaVu Serif", 12, false, true, false, false}));
    EXPECT_EQ(Tools.Session().Area().Color, 0x00FF00);
    EXPECT_EQ(editor.Text1->font().family(), "DejaVu Serif");
    EXPECT_TRUE(editor.Text1->font().italic());
    QTest::keyClicks(editor.Text1, "Hold short");
    EXPECT_EQ(Tools.Session().Area().Text, "Hold short");

    QTest::mouseClick(editor.Option1[3], Qt::LeftButton);
    QTest::mouseClick(editor.Option3[9], Qt::LeftButton);
    EXPECT_EQ(Tools.Session().Area().IconIndex, 9);
    EXPECT_EQ(editor.Option3[9]->toolTip(), "HQ");
    EXPECT_FALSE(editor.Option3[32]->isVisible());
}
