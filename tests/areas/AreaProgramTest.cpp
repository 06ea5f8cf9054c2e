// Under its own X server: the display program as main puts it together, with a theater's areas file made
// by the test writer. The AREAS tool window lists the file's folders and groups, unticking a group takes
// its areas off the map, the group's window opens on a double click, and "Export Visible Areas" writes the
// exchange file of what is left visible. "Copy Checked Areas" copies into the group chosen in "Select Area
// Group", and the map draws the area under edit with its highlighted line. "Add New Icon Area" of the
// map's context menu opens the area editor, a click on the map places the icon, OK stores it, and the areas
// file written at the end holds it.
#include "common/NumberText.h"
#include "display/areas/ui/AreaTools.h"
#include "display/areas/ui/AreasDetailsFrm.h"
#include "display/areas/ui/AreasDetailsListFrm.h"
#include "display/areas/ui/PointDetailsFrm.h"
#include "display/mapview/PainterSurface.h"
#include "tests/areas/AreaFixtures.h"
#include "tests/display/InProcessKestrav.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Colours no other part of the window uses (red in the low byte, as the files store them).
constexpr QRgb ShownRgb = qRgb(200, 30, 170);
constexpr QRgb HiddenLaterRgb = qRgb(20, 180, 120);
constexpr QRgb EditedRgb = qRgb(240, 140, 10);

std::int32_t FileColor(QRgb rgb)
{
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

int Count(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        }
    }
    return n;
}

// The screen once the window has been painted, saved for a look.
void SaveScreen(QWidget& window, const QString& file)
{
    ASSERT_TRUE(Framed(window));
    EXPECT_TRUE(PaintedScreen().save(file));
}

// Runs answer on the "Select Area Group" dialog once it is up and showing.
void WhenGroupChooserShows(std::function<void(SelectAreaGroupfrm&)> answer)
{
    QTimer::singleShot(50, [answer] {
        auto* dialog = qobject_cast<SelectAreaGroupfrm*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            WhenGroupChooserShows(answer);
            return;
        }
        answer(*dialog);
    });
}

// Two folders; in the first a group of a cross, in the second a group of a frame around the theater's
// middle and an empty group.
struct TheaterAreas {
    std::vector<AreasFileGroup> Groups;
    std::vector<AreasFileFolder> Folders{{"Front line", -1}, {"Air refuelling tracks", -1}};
    TheaterAreas()
    {
        Groups.push_back(
            WriterGroup("Cross", {WriterRegion("X", {{8, 8, 56, 56}, {8, 56, 56, 8}}, FileColor(ShownRgb))}, 1));
        Groups.push_back(
            WriterGroup("Frame",
                        {WriterRegion("Box", {{20, 20, 44, 20}, {44, 20, 44, 44}, {44, 44, 20, 44}, {20, 44, 20, 20}},
                                      FileColor(HiddenLaterRgb))},
                        2));
        Groups.push_back(WriterGroup("Track Texaco", {}, 2));
    }
};

// The program folder with every tool window closed but the AREAS window, and the group's window beside it.
DisplaySettings AreasWindowSettings()
{
    DisplaySettings settings = SampleProgramSettings();
    for (int id = 0; id < ToolWindowCount; ++id) {
        settings.Settings.State(static_cast<ToolWindowId>(id)).Hidden = true;
    }
    settings.Settings.AreasFormState = {12000, 1500, false, false, 255};
    settings.AreaDetailListLeft = 12000;
    settings.AreaDetailListTop = 1500;
    settings.AreaDetailLeft = 9000;
    settings.AreaDetailTop = 1500;
    settings.AreaPointLeft = 9000;
    settings.AreaPointTop = 9000;
    settings.AreaPointFpLeft = 9000;
    settings.AreaPointFpTop = 9000;
    return settings;
}

// A click of a button of the left mouse button on a widget, at a point of it.
void LeftClick(QWidget* widget, QPoint at)
{
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

} // namespace

// The program started on a folder of AreasWindowSettings with the areas file of TheaterAreas.
class AreasInTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
        WriteProgramFolder(home, AreasWindowSettings(), "0");
        home.WriteFile("Theaters/Korea_Areas.dat", AreasFileWriter::V3(file.Groups, file.Folders));
        run = std::make_unique<InProcessKestrav>(home.Path());
        ASSERT_EQ(run->Program.Start(), 0);
    }

    TempHome home;
    TheaterAreas file;
    std::unique_ptr<InProcessKestrav> run;
};

TEST_F(AreasInTheProgram, ListsTheFileUntickingHidesAGroupAndTheExportWritesWhatIsVisible)
{
    ScriptedPrompter& prompter = run->Prompter;
    KestravProgram& program = run->Program;
    KestravApp& app = program.App();

    // The AREAS window shows the folders with their groups.
    ToolWindow* frame = app.Tool(ToolWindowId::Areas);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isVisible());
    AreasFrm* tree = program.AreaWindows().Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(frame->isAncestorOf(tree));
    QTreeWidget* nodes = tree->TreeView1;
    ASSERT_EQ(nodes->topLevelItemCount(), 2);
    EXPECT_EQ(nodes->topLevelItem(0)->text(0), "Front line");
    EXPECT_EQ(nodes->topLevelItem(1)->text(0), "Air refuelling tracks");
    ASSERT_EQ(nodes->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(nodes->topLevelItem(1)->child(0)->text(0), "Frame");
    EXPECT_EQ(nodes->topLevelItem(1)->child(1)->text(0), "Track Texaco");
    nodes->expandAll();
    SaveScreen(*frame, "kestrav-areas-window.png");

    // Both groups are on the map; unticking "Frame" takes it off.
    auto& surface = static_cast<PainterSurface&>(program.Map().Surface());
    EXPECT_GT(Count(surface.Image(), ShownRgb), 80);
    EXPECT_GT(Count(surface.Image(), HiddenLaterRgb), 80);
    tree->Node("D2")->setCheckState(0, Qt::Unchecked);
    program.Map().FlushRedraw(); // the map redraws once the event loop's pass ends
    EXPECT_EQ(Count(surface.Image(), HiddenLaterRgb), 0);
    EXPECT_GT(Count(surface.Image(), ShownRgb), 80);

    // The group's window, opened by a double click on a group, replaces the areas window until "Exit".
    emit nodes->itemDoubleClicked(tree->Node("D1"), 0);
    AreasDetailsListFrm* group = program.AreaWindows().GroupWindow();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isVisible());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(app.Main()->Command("mnuTheaters")->isEnabled());
    EXPECT_FALSE(app.Main()->Command("mnuAddnewIconArea")->isEnabled());
    EXPECT_FALSE(app.Main()->Toggle(ToolWindowId::Areas)->isEnabled());
    EXPECT_EQ(group->windowTitle(), "Cross");
    EXPECT_EQ(group->ListView1->topLevelItem(0)->text(0), "X");
    SaveScreen(*group, "kestrav-group-window.png");
    QTest::mouseClick(group->Command4, Qt::LeftButton);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(app.Main()->Command("mnuTheaters")->isEnabled());

    // File > Export Visible Areas: the visible groups of the visible folders.
    const std::filesystem::path exported = home.Path() / "visible.axp";
    prompter.QueueFile(FileChoice{QString::fromStdString(exported.string()), 1});
    app.Main()->Command("mnuExportSelectedAreas")->trigger();
    for (const PromptRecord& call : prompter.Calls()) {
        EXPECT_EQ(call.Kind, PromptKind::SaveFile) << call.Text.toStdString();
    }
    EXPECT_EQ(home.ReadFile("visible.axp"), AreasFileWriter::Exchange({file.Groups[0], file.Groups[2]}, file.Folders));

    // The program keeps the tick: the areas file written at the end holds the group hidden.
    app.Exit();
    file.Groups[1].Visible = 0;
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Areas.dat"), AreasFileWriter::V3(file.Groups, file.Folders));
}

TEST_F(AreasInTheProgram, CopiesTheCheckedAreasIntoTheGroupChosenInSelectAreaGroup)
{
    KestravProgram& program = run->Program;
    AreasFrm* tree = program.AreaWindows().Tree();
    ASSERT_NE(tree, nullptr);
    emit tree->TreeView1->itemDoubleClicked(tree->Node("D1"), 0);
    AreasDetailsListFrm* group = program.AreaWindows().GroupWindow();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(group, HangMs()));

    // The dialog lists every group; "Track Texaco" is chosen.
    QStringList listed;
    WhenGroupChooserShows([&listed](SelectAreaGroupfrm& dialog) {
        for (int k = 0; k < dialog.Combo1->count(); ++k) {
            listed << dialog.Combo1->itemText(k);
        }
        dialog.Combo1->setCurrentIndex(2);
        SaveScreen(dialog, "kestrav-select-area-group.png");
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(group->cmdCopySelected, Qt::LeftButton);
    EXPECT_EQ(listed, QStringList({"Cross", "Frame", "Track Texaco"}));
    EXPECT_EQ(group->CopyTargetGroup, 3);
    QTest::mouseClick(group->Command4, Qt::LeftButton);

    // The copy is in the areas file written at the end.
    program.App().Exit();
    file.Groups[2].Areas.push_back(file.Groups[0].Areas[0]);
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Areas.dat"), AreasFileWriter::V3(file.Groups, file.Folders));
}

TEST_F(AreasInTheProgram, TheMapDrawsTheAreaUnderEditAndItsHighlightedLine)
{
    KestravProgram& program = run->Program;
    ShellMap& map = program.Map();
    auto& surface = static_cast<PainterSurface&>(map.Surface());
    AreaPreview& preview = program.AreaWindows().Preview();
    AreaRecord& area = program.Areas().TempArea;
    area = NewAreaRecord();
    area.Color = FileColor(EditedRgb);
    const AreaLine across{12, 50, 52, 50};
    area.Lines.Add(across);
    preview.State.EditorOpen = true;
    map.DrawMap();
    const int thin = Count(surface.Image(), EditedRgb);
    EXPECT_GT(thin, 20);

    // The selected line, drawn thick by the overlay redraw alone, and gone again with it.
    preview.State.HighlightedLines = {1};
    map.RedrawOverlay();
    EXPECT_GT(Count(surface.Image(), EditedRgb), 3 * thin);
    SaveScreen(*map.Widget()->window(), "kestrav-area-preview.png");
    preview.State.HighlightedLines.clear();
    map.RedrawOverlay();
    EXPECT_EQ(Count(surface.Image(), EditedRgb), thin);

    // Moved out of the view: neither the full nor the overlay redraw leaves the old picture behind.
    area.Lines[1] = AreaLine{5000, 5000, 5040, 5000};
    map.DrawMap();
    EXPECT_EQ(Count(surface.Image(), EditedRgb), 0);
    map.RedrawOverlay();
    EXPECT_EQ(Count(surface.Image(), EditedRgb), 0);

    // The editor closed: the working copy is not drawn.
    area.Lines[1] = across;
    preview.State.EditorOpen = false;
    map.DrawMap();
    EXPECT_EQ(Count(surface.Image(), EditedRgb), 0);
}

TEST_F(AreasInTheProgram, AddNewIconAreaFromTheMapsMenuStoresTheIconClickedOnTheMap)
{
    KestravProgram& program = run->Program;
    KestravApp& app = program.App();
    ToolWindow* frame = app.Tool(ToolWindowId::Areas);
    ASSERT_TRUE(frame->isVisible());

    // A right click on the map and "Add New Icon Area" of its menu.
    QWidget* map = program.Map().Widget();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map->window(), HangMs()));
    const QPoint first(200, 150);
    QTest::mouseMove(map, first);
    QTest::mouseClick(map, Qt::RightButton, {}, first);
    QMenu* menu = app.Main()->PopUp2;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, HangMs()));
    QAction* add = app.Main()->Command("mnuAddnewIconArea");
    LeftClick(menu, menu->actionGeometry(add).center());

    AreasDetailsFrm* editor = program.AreaWindows().Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(app.Main()->Command("mnuTheaters")->isEnabled());
    EXPECT_EQ(editor->windowTitle(), "New Area in Temp Area 1");
    EXPECT_TRUE(editor->Option1[3]->isChecked());
    EXPECT_TRUE(editor->Option3[1]->isChecked());
    SaveScreen(*editor, "kestrav-area-editor-icon.png");

    // The icon goes where the map is clicked.
    const QPoint second(260, 190);
    LeftClick(map, second);
    const MapViewport& view = program.Map().View();
    auto twoDecimals = [](double km) {
        std::string text = FormatNumberDot(km, "0.00");
        return ParseNumber(text);
    };
    const double x = twoDecimals(view.CursorMapX);
    const double y = twoDecimals(view.CursorMapY);
    EXPECT_NE(x, twoDecimals(view.SurfaceToMapX(first.x() * 15.0, program.Map().Surface().Width())));
    EXPECT_EQ(editor->Text8->text().toStdString(), FormatNumberDot(x, "0.00"));
    EXPECT_EQ(editor->Text7->text().toStdString(), FormatNumberDot(y, "0.00"));

    // A look at the other frames and at the point dialogs; each dialog is left by Cancel.
    QTest::mouseClick(editor->Option1[1], Qt::LeftButton);
    SaveScreen(*editor, "kestrav-area-editor-region.png");
    QTest::mouseClick(editor->Command3, Qt::LeftButton);
    PointDetailsFrm* line = program.AreaWindows().LineDialog();
    ASSERT_NE(line, nullptr);
    SaveScreen(*line, "kestrav-point-dialog.png");
    QTest::mouseClick(line->Command2, Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    QTest::mouseClick(editor->Option1[5], Qt::LeftButton);
    QTest::mouseClick(editor->cmdAddPointFP, Qt::LeftButton);
    FPPointDetailsFrm* point = program.AreaWindows().PointDialog();
    ASSERT_NE(point, nullptr);
    SaveScreen(*point, "kestrav-fp-point-dialog.png");
    QTest::mouseClick(point->Command2, Qt::LeftButton);
    QTest::mouseClick(editor->Option1[4], Qt::LeftButton);
    SaveScreen(*editor, "kestrav-area-editor-text.png");
    QTest::mouseClick(editor->Option1[3], Qt::LeftButton);
    EXPECT_TRUE(run->Prompter.Calls().empty());

    QTest::mouseClick(editor->Command2[0], Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(add->isEnabled());

    // The areas file written at the end holds the new folder, group and icon.
    app.Exit();
    AreasFileArea icon = WriterRegion("New Area", {}, 0);
    icon.Kind = 3;
    icon.ShowWaypointAlt = -1;
    icon.X = x;
    icon.Y = y;
    icon.MinX = x - 20;
    icon.MaxX = x + 20;
    icon.MinY = y - 20;
    icon.MaxY = y + 20;
    file.Folders.push_back({"Temporary Folder", -1});
    file.Groups.push_back(WriterGroup("Temp Area 1", {icon}, 3));
    EXPECT_EQ(home.ReadFile("Theaters/Korea_Areas.dat"), AreasFileWriter::V3(file.Groups, file.Folders));
}
