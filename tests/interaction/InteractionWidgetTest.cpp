// The map's tool windows and input in the display program: the options window's controls and their
// redraws, the key capture, the colour choosers, the cursor window, the minimap, the transparency slider
// and the map form's shortcut keys.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/mapview/RecordingSurface.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"
#include "display/theaters/TheaterServices.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Sizes and view centres below are written as multiples of T. In the minimap test one T stands for
// one kilometre of the theater, which at zoom 1 is also one map pixel.
constexpr double T = 15;

// The options window alone on a recording map, counting the redraws its controls ask for.
struct Options {
    SettingsRecord Settings;
    ToolWindowState State;
    ToolWindow Frame{"ViewFrm", "OPTIONS", {5610, 5535, 4695}, State};
    MapView Map{std::make_unique<RecordingSurface>(400 * T, 300 * T)};
    ViewShortcutArray Presets{};
    ScriptedPrompter Prompts;
    int Draws = 0;
    int Overlays = 0;
    std::vector<std::string> Calls;
    // Declared last, so it is destroyed first, while the frame, settings, map and prompter it was
    // built on are still alive. New members that the window uses belong above it.
    std::unique_ptr<ViewFrm> Window;

    Options()
    {
        TheaterRecord theater;
        theater.Size = 100;
        theater.PicSize = 100;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
        Map.Data.Settings = &Settings;
        // The window works on the fixture's own objects, not on copies: a click shows up directly
        // in Settings, Presets and Map, and that is where the tests look.
        OptionsContext c{Settings, Map, Presets, Prompts};
        // The callbacks capture this, so the fixture must stay at the address where it was built.
        // The tests keep it as a local variable.
        c.DrawMap = [this] { ++Draws; };
        c.RedrawOverlay = [this] { ++Overlays; };
        c.SetAllLabelsVisible = [this](bool on) { Calls.push_back(on ? "labels on" : "labels off"); };
        c.SetAutoFriends = [this](bool on) { Calls.push_back(on ? "friends on" : "friends off"); };
        c.SetDebugDump = [this](bool on) { Calls.push_back(on ? "dump on" : "dump off"); };
        c.ReloadMiniMap = [this] { Calls.push_back("reload minimap"); };
        c.UpdateMiniMap = [this] { Calls.push_back("update minimap"); };
        c.CursorStyleChanged = [this] { Calls.push_back("cursor style"); };
        c.InstallKeyboardHook = [this] { Calls.push_back("install"); };
        c.RemoveKeyboardHook = [this] { Calls.push_back("remove"); };
        Window = std::make_unique<ViewFrm>(Frame, std::move(c));
        // A child of a hidden window is never visible in Qt, so the frame is shown before a test
        // asks isVisible.
        Frame.show();
    }
    // Gives null when no child has both this type and this name. The table test checks for that;
    // the other tests use the result directly, so a renamed control crashes them.
    template <typename W> W* Find(const char* name) { return Frame.findChild<W*>(name); }
    // Clears only what was recorded. Settings, presets and the state of the controls carry over to
    // the next step.
    void Reset()
    {
        Draws = 0;
        Overlays = 0;
        Calls.clear();
    }
};

// Each table row ties a box to its settings field and to the one kind of redraw it may ask for.
// The other counter must stay at zero, so a full map draw where an overlay redraw is enough fails
// as well.
TEST(OptionsWindow, EachBoxSetsItsFieldAndRedrawsAsItShould)
{
    enum Kind { None, Overlay, Map };
    struct Case {
        const char* Box;
        bool SettingsRecord::*Field;
        Kind Redraw;
    };
    const Case cases[] = {
        {"Check1", &SettingsRecord::RealVisible, Overlay},
        {"Check2", &SettingsRecord::AIVisible, Overlay},
        {"Check4", &SettingsRecord::RealLabelsVisible, Overlay},
        {"Check6", &SettingsRecord::AILabelsVisible, Overlay},
        {"Check5", &SettingsRecord::ShowHistory, Overlay},
        {"Check8", &SettingsRecord::ShowAINames, Overlay},
        {"Check3", &SettingsRecord::BullseyeVisible, Map},
        {"Check9", &SettingsRecord::ShowAreaNames, Map},
        {"chkShowLat", &SettingsRecord::ShowGrid, Map},
        {"chkGrid30Resolution", &SettingsRecord::ShowGridSec, Map},
        {"chkILSLabels", &SettingsRecord::DrawIlsLabels, Map},
        {"chkILSLabelsBoxed", &SettingsRecord::DrawIlsLabelsBoxed, Map},
        {"chkShowAll", &SettingsRecord::AirfShowAllIls, Map},
        {"chkShowTACANIcon", &SettingsRecord::DrawTacanIconVisible, Map},
        {"chkShowTACANRange", &SettingsRecord::DrawTacanRangeVisible, Map},
        {"chkTACANLabels", &SettingsRecord::DrawTacanLabels, Map},
        {"chkTACANLabelsBoxed", &SettingsRecord::DrawTacanLabelsBoxed, Map},
        {"chkMapAutofocus", &SettingsRecord::MapAutofocus, None},
        {"Check7", &SettingsRecord::AutoFriends, None},
    };
    Options o;
    for (const Case& c : cases) {
        auto* box = o.Find<QCheckBox>(c.Box);
        ASSERT_NE(box, nullptr) << c.Box;
        // The field is cleared behind the box's back. The first click must then set it and the
        // second clear it, which relies on every box starting unticked.
        o.Settings.*c.Field = false;
        o.Reset();
        box->click();
        EXPECT_TRUE(o.Settings.*c.Field) << c.Box;
        box->click();
        EXPECT_FALSE(o.Settings.*c.Field) << c.Box;
        // Two clicks mean two redraws: Check1 must give 2 overlays and 0 draws, Check3 the
        // reverse, and Check7 none of either.
        EXPECT_EQ(o.Draws, c.Redraw == Map ? 2 : 0) << c.Box;
        EXPECT_EQ(o.Overlays, c.Redraw == Overlay ? 2 : 0) << c.Box;
    }
    // The boxes that reach other subsystems.
    o.Reset();
    // The loop clicked these boxes twice and left them unticked, so one click here switches each
    // of them on.
    o.Find<QCheckBox>("Check4")->click();
    o.Find<QCheckBox>("Check7")->click();
    o.Find<QCheckBox>("chkDebug")->click();
    o.Find<QCheckBox>("Check3")->click();
    // The whole list is compared, so order counts and Check3 must add no call. Its effect is seen
    // in the map's BullsVisible instead.
    EXPECT_EQ(o.Calls, (std::vector<std::string>{"labels on", "friends on", "dump on"}));
    EXPECT_TRUE(o.Map.BullsVisible);
    // click() works on a hidden button too, which is how the dump could be switched on above.
    EXPECT_FALSE(o.Find<QCheckBox>("chkDebug")->isVisible());
}

// Fill copies the settings into the controls, and the controls' change handling then runs as if
// the user had made the change. Limits and rounding are therefore written back to the settings,
// and the callbacks fire.
TEST(OptionsWindow, StartUpValuesRunTheHandlingOfWhatChanges)
{
    Options o;
    o.Settings.AutoFriends = true;
    o.Settings.ShowGrid = true;
    o.Settings.MiniMapScale = 10;
    o.Settings.AirfIlsAngle = 200;
    o.Settings.AirfIlsDist = 7.125;
    o.Settings.AirfTacanIco = 0;
    o.Settings.TacanLabelPosition = 3;
    o.Window->Fill();
    EXPECT_EQ(o.Find<QLineEdit>("txtILSAngle")->text(), "180.00");
    // 200 is over the limit of 180, so both the text and the stored angle become 180.
    EXPECT_EQ(o.Settings.AirfIlsAngle, 180);
    // 7.125 is exact in binary and lies midway between 7.12 and 7.13, so this pins the rounding to
    // two decimals: a half goes up. Rounding half to even would give 7.12.
    EXPECT_EQ(o.Settings.AirfIlsDist, 7.13);
    EXPECT_EQ(o.Find<QComboBox>("Combo1")->currentText(), "10");
    // The list position is the stored icon number: 0 is "None" and 1 to 31 are the icons, 32
    // entries in all.
    EXPECT_EQ(o.Find<QComboBox>("cmbSelectIcon")->count(), 32);
    EXPECT_EQ(o.Find<QComboBox>("cmbSelectIcon")->currentText(), "None");
    EXPECT_EQ(o.Find<QComboBox>("cmbSelectIcon")->itemText(31), "Icon #31");
    EXPECT_TRUE(o.Find<QRadioButton>("OptTACANLabelPos_3")->isChecked());
    // Other handlers also add to Calls during Fill, so only the presence of these two entries is
    // checked, not the whole list.
    EXPECT_NE(std::find(o.Calls.begin(), o.Calls.end(), "friends on"), o.Calls.end());
    EXPECT_NE(std::find(o.Calls.begin(), o.Calls.end(), "reload minimap"), o.Calls.end());

    // Every option False: no box handling runs.
    Options bare;
    SettingsRecord& s = bare.Settings;
    // Every flag is cleared by hand so that the result does not depend on the defaults of
    // SettingsRecord.
    for (bool SettingsRecord::*f :
         {&SettingsRecord::BullseyeVisible, &SettingsRecord::RealLabelsVisible, &SettingsRecord::AILabelsVisible,
          &SettingsRecord::RealVisible, &SettingsRecord::AIVisible, &SettingsRecord::ShowHistory,
          &SettingsRecord::AutoFriends, &SettingsRecord::ShowAINames, &SettingsRecord::ShowAreaNames,
          &SettingsRecord::ShowGrid, &SettingsRecord::ShowGridSec, &SettingsRecord::DrawIlsLabels,
          &SettingsRecord::DrawIlsLabelsBoxed, &SettingsRecord::DrawTacanLabels, &SettingsRecord::DrawTacanIconVisible,
          &SettingsRecord::DrawTacanRangeVisible, &SettingsRecord::DrawTacanLabelsBoxed,
          &SettingsRecord::AirfShowAllIls, &SettingsRecord::MapAutofocus}) {
        s.*f = false;
    }
    bare.Window->Fill();
    // Setting an unticked box to unticked changes nothing, so Qt sends no signal and no handler
    // runs. There is no Reset before this, so the count also covers the building of the window.
    EXPECT_EQ(bare.Overlays, 0);
    EXPECT_FALSE(bare.Find<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(std::find(bare.Calls.begin(), bare.Calls.end(), "friends on"), bare.Calls.end());
}

TEST(OptionsWindow, NumberBoxesFilterKeysAndKeepTheirLimits)
{
    struct Case {
        const char* Box;
        const char* Typed;
        const char* Shown;
        double SettingsRecord::*Field;
        double Value;
    };
    // A value over the limit is replaced by the limit with two decimals, while one within it keeps
    // the text as typed: 181 becomes "180.00" but 180 stays "180". A comma turns into a decimal
    // point; letters, minus signs and spaces are dropped.
    const Case cases[] = {
        {"txtILSAngle", "181", "180.00", &SettingsRecord::AirfIlsAngle, 180},
        {"txtILSAngle", "180", "180", &SettingsRecord::AirfIlsAngle, 180},
        {"txtILSDrawDist", "12,5", "12.5", &SettingsRecord::AirfIlsDist, 12.5},
        {"txtILSDrawDist", "a-3 b", "3", &SettingsRecord::AirfIlsDist, 3},
        {"txtTailAngle", "95", "90.00", &SettingsRecord::AirfIlsTailAngle, 90},
    };
    for (const Case& c : cases) {
        // A new window for each row, because typing adds to what is already in the box and two of
        // the boxes appear twice.
        Options o;
        auto* box = o.Find<QLineEdit>(c.Box);
        QTest::keyClicks(box, c.Typed);
        EXPECT_EQ(box->text(), c.Shown) << c.Box << " " << c.Typed;
        EXPECT_EQ(o.Settings.*c.Field, c.Value) << c.Box << " " << c.Typed;
        // The text is typed key by key and may cause a redraw at each one, so only a lower bound
        // is checked.
        EXPECT_GE(o.Draws, 1);
    }
    Options cleared;
    auto* tail = cleared.Find<QLineEdit>("txtTailAngle");
    // The 45 goes in first so that the zero below comes from emptying the box and not from the
    // field's starting value.
    tail->setText("45");
    tail->clear();
    EXPECT_EQ(cleared.Settings.AirfIlsTailAngle, 0);
}

TEST(OptionsWindow, ListsOptionButtonsPadAndPresets)
{
    Options o;
    o.Window->Fill();
    // Fill may leave calls and draws behind. They are dropped here so that the exact comparisons
    // below see only this test's own changes.
    o.Reset();
    // The scales start at 1, so index 9 is scale 10. The minimap has to be reloaded at the new
    // scale before it is updated, and the order of the calls is checked.
    o.Find<QComboBox>("Combo1")->setCurrentIndex(9);
    EXPECT_EQ(o.Settings.MiniMapScale, 10);
    EXPECT_EQ(o.Calls, (std::vector<std::string>{"reload minimap", "update minimap"}));
    o.Find<QComboBox>("cmbSelectIcon")->setCurrentIndex(0);
    EXPECT_EQ(o.Settings.AirfTacanIco, 0);
    o.Find<QRadioButton>("OptTACANLabelPos_2")->click();
    EXPECT_EQ(o.Settings.TacanLabelPosition, 2);
    EXPECT_EQ(o.Draws, 2);

    MapViewport& v = o.Map.View();
    v.Size = 100;
    v.ViewCenterX = 30 * T;
    v.ViewCenterY = 40 * T;
    v.Resolution = 4;
    // The number in the button's name is the index in the presets. Centre and zoom are stored
    // together.
    o.Find<QPushButton>("cmdSaveShortcut_2")->click();
    EXPECT_EQ(o.Presets[2], (ViewShortcut{30 * T, 40 * T, 4}));
    o.Find<QPushButton>("cmdCenter")->click();
    // The middle of a theater of size 100 is 50 * T. Moving there also ensures that the recall
    // below has something to restore.
    EXPECT_DOUBLE_EQ(v.ViewCenterX, 50 * T);
    o.Find<QPushButton>("cmdViewShortcut_2")->click();
    EXPECT_DOUBLE_EQ(v.ViewCenterX, 30 * T);
    EXPECT_EQ(v.Resolution, 4);
    o.Find<QPushButton>("cmdRight")->click();
    // An arrow moves the view by half the visible width. The map is 400 * T wide, so at zoom 4 the
    // step is 200 * T / 4 = 50 * T and the centre goes from 30 * T to 80 * T.
    EXPECT_DOUBLE_EQ(v.ViewCenterX, 30 * T + 200 * T / 4);
    // The zoom bar: a position set by the map itself does not set the zoom again.
    o.Find<QScrollBar>("ZoomScroll")->setValue(ZoomScrollMax);
    EXPECT_EQ(v.Resolution, 1024);
}

TEST(OptionsWindow, ColourButtonsTakeTheChoiceAndCancelChangesNothing)
{
    Options o;
    // The prompter hands out its answers in the order queued, so this order must match the clicks
    // below. An empty answer stands for Cancel.
    o.Prompts.QueueColor(0x00FF00);
    o.Prompts.QueueColor(std::nullopt);
    o.Prompts.QueueColor(0x0000FF);
    o.Find<QPushButton>("cmdAIEnemy")->click();
    EXPECT_EQ(o.Settings.AIColor, 0x00FF00);
    EXPECT_EQ(o.Overlays, 1);
    const std::int32_t before = o.Settings.BullseyeColor;
    o.Find<QPushButton>("cmdBullseyeColor")->click();
    EXPECT_EQ(o.Settings.BullseyeColor, before);
    // Still zero after two buttons: the AI colour asked only for the overlay, and the cancelled
    // choice asked for nothing.
    EXPECT_EQ(o.Draws, 0);
    o.Find<QPushButton>("cmdILS1Col_2")->click();
    // The number in the button's name picks the array element; the other three must stay
    // untouched.
    EXPECT_EQ(o.Settings.AirfIlsCol, (std::array<std::int32_t, 4>{0, 0, 0x0000FF, 0}));
    EXPECT_EQ(o.Draws, 1);
    EXPECT_EQ(o.Find<QPushButton>("cmdILS1Col_2")->property("colour").toInt(), 0x0000FF);
}

TEST(OptionsWindow, CapturingCtrlFiveStoresItAndClearsTheOlderBinding)
{
    Options o;
    // Slot 21 already holds the code that Ctrl+5 will give, so the capture for slot 0 meets a
    // duplicate. A code may belong to one slot only, and the newer binding wins.
    o.Settings.ShortcutCodes[21] = 200053;
    o.Window->Keys().Reset();
    o.Window->TabStrip1->setCurrentIndex(2);
    // Qt gives keyboard focus within the active window, so the frame is made active before the
    // capture starts.
    QApplication::setActiveWindow(&o.Frame);
    o.Find<QPushButton>("cmdSet_0")->click();
    auto* box = o.Find<KeyCaptureBox>("txtKey_0");
    EXPECT_EQ(box->text(), "<Press Key or ESC to clear>");
    QTest::keyClick(box, Qt::Key_Control, Qt::ControlModifier);
    // Control on its own does not end the capture; it waits for the key that goes with it.
    EXPECT_TRUE(o.Window->Keys().Active());
    QTest::keyClick(box, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(o.Settings.ShortcutCodes[0], 200053);
    EXPECT_EQ(box->text(), "CTRL+5");
    EXPECT_EQ(box->property("colour").toInt(), KeyBoundColour);
    EXPECT_EQ(o.Settings.ShortcutCodes[21], 0);
    auto* older = o.Find<KeyCaptureBox>("txtKey_21");
    EXPECT_EQ(older->text(), "NO KEY");
    EXPECT_EQ(older->property("colour").toInt(), KeyUnboundColour);
    // The hook is off exactly as long as the capture lasts: removed once at the start and
    // installed once at the end, with the lone Control press adding nothing.
    EXPECT_EQ(o.Calls, (std::vector<std::string>{"remove", "install"}));
    EXPECT_EQ(o.Find<QLabel>("lblKey_21")->text(), "Static Cursor");

    o.Find<QPushButton>("cmdLoadDefaults2")->click();
    // The defaults refill slot 21, which the capture had emptied, while slot 0 keeps its new
    // Ctrl+5.
    EXPECT_EQ(o.Settings.ShortcutCodes[21], 67);
    EXPECT_EQ(o.Settings.ShortcutCodes[0], 200053);
}

// The display program with its map, the bullseye operations recorded.
struct Theaters : TheaterServices {
    std::vector<std::pair<int, double>> ReadOuts;
    void ShowBearingRange(int bearing, double rangeNm) override { ReadOuts.emplace_back(bearing, rangeNm); }
};

// App is declared last and so destroyed first, before the map, services and fakes it was given.
// Grab only points at the fake; the map owns it.
struct Program {
    TempHome Home;
    ScriptedPrompter Prompts;
    RecordingLauncher Launcher;
    RecordingUrlOpener Urls;
    ManualClock Clock;
    ShellMap Map;
    Theaters Bulls;
    FakeKeyboardGrab* Grab = nullptr;
    KestravServices Services;
    std::unique_ptr<KestravApp> App;

    Program()
    {
        WriteProgramFolder(Home, SampleProgramSettings(), "0");
        auto grab = std::make_unique<FakeKeyboardGrab>();
        // The plain pointer must be taken before the move, since the unique_ptr is empty
        // afterwards.
        Grab = grab.get();
        Map.SetKeyboardGrab(std::move(grab));
        Map.SetWindowDirectory(std::make_unique<FakeWindowDirectory>());
        Map.SetTheaters(&Bulls);
        Services.Map = &Map;
        Services.Theaters = &Bulls;
        App = std::make_unique<KestravApp>(KestravEnvironment{Home.Path(), Prompts, Launcher, Urls, Clock, false},
                                           Services);
        // Map and program need each other. The program receives the map through Services, so the
        // map comes first, and the map can be bound only once the program has a context to give.
        Map.Bind(App->Context());
    }
    ~Program()
    {
        // A test may end at a failed Start with no main window, and then there is nothing to exit.
        if (App->Main() != nullptr) {
            App->Exit();
        }
    }
    QWidget* Surface() const { return Map.Widget(); }
    // button is the one that caused the event and buttons are those held down. A drag is therefore
    // a move with NoButton and LeftButton, as a move is caused by no button.
    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, Surface()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack and the effects
        // can be checked straight away.
        QApplication::sendEvent(Surface(), &e);
    }
};

TEST(MapInteraction, LeftDragDueEastReadsInTheCursorWindow)
{
    Program p;
    ASSERT_EQ(p.App->Start(), 0);
    QApplication::processEvents();
    ASSERT_NE(p.Map.Cursor(), nullptr);
    const QPointF start(100, 100);
    p.Mouse(QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
    p.Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // At zoom 1 a pixel is a kilometre and a nautical mile is 1.852 km, so 37.04 pixels are 20 NM.
    // To the right is east: 090°, with 270° as the way back.
    p.Mouse(QEvent::MouseMove, start + QPointF(37.04, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(p.Map.Cursor()->Label3->text(), QString::fromUtf8("090° / 270°"));
    EXPECT_EQ(p.Map.Cursor()->Label2->text(), "20.00 NM");
    EXPECT_TRUE(p.Map.Overlay()->LineVisible());
    EXPECT_EQ(p.Map.Overlay()->Label1->text(), QString::fromUtf8("090° - 20.00nm"));
    EXPECT_FALSE(p.Bulls.ReadOuts.empty());
    EXPECT_TRUE(p.App->Main()->findChild<QLabel*>("lblPosition")->text().startsWith("x:"));
    // Without the button the line goes and the read-outs empty.
    p.Mouse(QEvent::MouseMove, start + QPointF(10, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(p.Map.Cursor()->Label3->text(), "");
    EXPECT_FALSE(p.Map.Overlay()->LineVisible());
    // The static cursor's shortcut "C" keeps it on.
    QTest::keyClick(p.Surface(), Qt::Key_C);
    EXPECT_TRUE(p.App->Values().Settings.StaticCursor);
    p.Mouse(QEvent::MouseMove, start + QPointF(0, -37.04), Qt::NoButton, Qt::NoButton);
    // The line still starts at the press point, from which the mouse is due north; north reads
    // 360°, not 0°. Measured from the last mouse position, 10 pixels further east, it would read
    // about 345°.
    EXPECT_EQ(p.Map.Cursor()->Label3->text(), QString::fromUtf8("360° / 180°"));
}

TEST(MapInteraction, PageUpZoomsInAndLTogglesTheGridBox)
{
    Program p;
    ASSERT_EQ(p.App->Start(), 0);
    QApplication::processEvents();
    EXPECT_EQ(p.Map.View().Resolution, 1);
    QTest::keyClick(p.Surface(), Qt::Key_PageUp);
    EXPECT_EQ(p.Map.View().Resolution, 2);
    // The scroll bar has to follow a zoom made by key, at the position that belongs to zoom 2.
    EXPECT_EQ(p.Map.Options()->ZoomScroll->value(), ScrollFromResolution(ZoomScrollMin, ZoomScrollMax, 2));
    auto* grid = p.Map.Options()->chkShowLat;
    const bool before = grid->isChecked();
    QTest::keyClick(p.Surface(), Qt::Key_L);
    EXPECT_NE(grid->isChecked(), before);
    // The key works through the box, so the tick and the stored setting change together.
    EXPECT_EQ(p.App->Values().Settings.ShowGrid, !before);
    // A greyed box is ticked by the toggle.
    grid->setCheckState(Qt::PartiallyChecked);
    QTest::keyClick(p.Surface(), Qt::Key_L);
    EXPECT_EQ(grid->checkState(), Qt::Checked);
    // "Save View 2" then "Apply View 2" restore the same view.
    const MapViewport before2 = p.Map.View();
    QTest::keyClick(p.Surface(), Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(p.Surface(), Qt::Key_PageDown);
    QTest::keyClick(p.Surface(), Qt::Key_2);
    EXPECT_EQ(p.Map.View().Resolution, before2.Resolution);
    EXPECT_DOUBLE_EQ(p.Map.View().ViewCenterX, before2.ViewCenterX);
}

TEST(MapInteraction, MinimapClickRecentresAndWheelZooms)
{
    Program p;
    ASSERT_EQ(p.App->Start(), 0);
    QApplication::processEvents();
    MiniMapFrm* mini = p.Map.MiniMap();
    ASSERT_NE(mini, nullptr);
    const TheaterRecord& theater = *p.App->Values().Settings.CurrentTheater();
    const int scale = mini->Scale();
    EXPECT_EQ(mini->Picture1->width(), static_cast<int>(std::lround(theater.Size / scale)));
    const QPointF at(4, 6);
    QTest::mouseMove(mini->Picture1, at.toPoint());
    QMouseEvent move(QEvent::MouseMove, at, mini->Picture1->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(mini->Picture1, &move);
    // Read after the mouse moves, so that the difference below counts only the click.
    const int updates = mini->Updates();
    QTest::mouseClick(mini->Picture1, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    // A minimap pixel covers scale kilometres: at scale 5, a click at (4, 6) would centre the view
    // on 20 * T, 30 * T.
    EXPECT_DOUBLE_EQ(p.Map.View().ViewCenterX, scale * 4 * T);
    EXPECT_DOUBLE_EQ(p.Map.View().ViewCenterY, scale * 6 * T);
    EXPECT_EQ(mini->Updates(), updates + 1);
    EXPECT_EQ(mini->ViewRect(), MiniMapViewRect(p.Map.View(), scale));
    // An angle delta of 120 is one notch of a usual wheel. It zooms from 1 to 2 and leaves the
    // centre where the click put it.
    QWheelEvent wheel(at, mini->Picture1->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(mini->Picture1, &wheel);
    EXPECT_EQ(p.Map.View().Resolution, 2);
    EXPECT_DOUBLE_EQ(p.Map.View().ViewCenterX, scale * 4 * T);
}

TEST(MiniMap, ViewRectangleFollowsTheView)
{
    MapViewport v;
    v.PicWidth = 600 * T;
    v.PicHeight = 400 * T;
    v.ViewCenterX = 512 * T;
    v.ViewCenterY = 512 * T;
    v.Resolution = 1;
    // 600 x 400 km seen from the centre of a 1024 km theater at scale 5: 120 x 80 pixels.
    EXPECT_EQ(MiniMapViewRect(v, 5), QRect(QPoint(42, 62), QPoint(161, 141)));
    v.Resolution = 4;
    // Zoom 4 shows 150 x 100 km, or 30 x 20 pixels. The left edge is (512 - 75) / 5 = 87.4 and the
    // top (512 - 50) / 5 = 92.4, again cut to whole pixels.
    EXPECT_EQ(MiniMapViewRect(v, 5), QRect(QPoint(87, 92), QPoint(116, 111)));
}

TEST(MapInteraction, SliderWritesTheToolWindowsSavedTransparency)
{
    Program p;
    ASSERT_EQ(p.App->Start(), 0);
    ToolWindow* cursor = p.App->Tool(ToolWindowId::Cursor);
    cursor->SetTransparency(128);
    cursor->Command_TR->click();
    SliderFrm1* popup = p.Map.Slider().Popup();
    ASSERT_NE(popup, nullptr);
    // The slider holds the transparency with its sign turned, so 128 stands at -128 and -255 is
    // the full value.
    EXPECT_EQ(popup->Slider1->value(), -128);
    popup->Slider1->setValue(-13);
    EXPECT_EQ(p.App->Values().Settings.CursorFormState.Transparency, 13);
    // The percentage is taken of 255: 13 / 255 is 5.1%, shown as 5%.
    EXPECT_EQ(popup->Slider1->toolTip(), "5%");
    popup->Slider1->setValue(-255);
    EXPECT_EQ(p.App->Values().Settings.CursorFormState.Transparency, 255);
    EXPECT_EQ(AlphaPercentText(128), "50%");
    // Opening it for another window replaces it.
    p.App->Tool(ToolWindowId::MiniMap)->Command_TR->click();
    // The popup is fetched again, because the earlier pointer belongs to the one just replaced.
    EXPECT_EQ(&p.Map.Slider().Popup()->Target(), p.App->Tool(ToolWindowId::MiniMap));
}

TEST(MapInteraction, PushToTalkRunsThroughTheHookAndLightsTheBar)
{
    Program p;
    ASSERT_EQ(p.App->Start(), 0);
    ASSERT_TRUE(p.Grab->Installed());
    // The list is compared in order, and it is the starting point for the last check, where 112
    // has gone.
    EXPECT_EQ(p.Grab->Keys(), (std::vector<GrabbedKey>{{112, 0}, {113, 0}, {114, 0}}));
    // No voice client: the not-delivered picture until the release.
    p.Grab->Press({113, 0});
    EXPECT_EQ(p.App->Main()->StatusLightPicture(StatusLight::VHF), 8);
    p.Grab->Release({113, 0});
    EXPECT_EQ(p.App->Main()->StatusLightPicture(StatusLight::VHF), 3);
    // A capture takes the hook away, so F1 can be bound.
    ViewFrm& options = *p.Map.Options();
    options.cmdSet[0]->click();
    EXPECT_FALSE(p.Grab->Installed());
    // The key is given straight to the capture for slot 0, and its arrival ends the capture and
    // puts the hook back.
    options.Keys().KeyDown(0, 112, 0);
    EXPECT_TRUE(p.Grab->Installed());
    EXPECT_EQ(p.App->Values().Settings.ShortcutCodes[22], 0);
    // Slot 22 lost 112 to slot 0 by the one-slot rule. The hook grabs the keys of the talk slots
    // only, so its list shrinks to the other two.
    EXPECT_EQ(p.Grab->Keys(), (std::vector<GrabbedKey>{{113, 0}, {114, 0}}));
}

} // namespace
