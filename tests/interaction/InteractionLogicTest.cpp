// The plain logic of map interaction: shortcut names and lookup, the key capture, the mouse read-outs and
// area input, the voice client's push-to-talk over an in-process window directory, and the keyboard hook
// over the in-process keyboard grab.
#include "display/mapview/KeyCapture.h"
#include "display/mapview/KeyboardHook.h"
#include "display/mapview/MapInput.h"
#include "display/mapview/RecordingSurface.h"
#include "display/mapview/ShortcutKeys.h"
#include "display/radio/IvcLink.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Drives the map-interaction code against fakes that hold their state in memory and note the calls
// they receive, so a test compares an exact list of effects, order included. Shortcut codes are
// one shared array that lookup, key capture and the keyboard hook all work on. A push-to-talk
// press travels from the fake grab through the hook to the push-to-talk object, which sends window
// messages to a fake voice client and sets a light. The mouse tests give positions in pixels, and
// T is the number of surface units in one pixel, so pixel 220 reaches the code as 3300.
constexpr double T = 15;

// Returned by value, so a test may rebind entries of its own copy. Expected numbers further down
// rest on these defaults: entry 0 holds 33, entry 14 holds 76, entry 15 holds 49, entry 18 holds
// 200049, and entries 22 to 24 hold 112 to 114.
ShortcutCodeArray Defaults()
{
    ShortcutCodeArray codes{};
    for (int i = 0; i < ShortcutCount; ++i) {
        codes[static_cast<std::size_t>(i)] = DefaultShortcutKey(i);
    }
    return codes;
}

// ---- shortcut names, lookup and dispatch ------------------------------------------------------------------

TEST(ShortcutKeyName, NamesEveryTableEntryAndPrefix)
{
    struct Case {
        std::int32_t Code;
        const char* Name;
    };
    // A code is a modifier digit times 100000 plus the key, where 1 is Shift, 2 is Ctrl and 4 is
    // Alt: 500000 + 46 splits into 5 = 1 + 4 and key 46, giving "SHIFT+ALT+DEL". The edges matter
    // too: key 0 has a name, a key without a name still shows its prefix (300999 gives
    // "SHIFT+CTRL+"), and a digit above 7 adds no prefix.
    const Case cases[] = {
        {0, "NO KEY"},
        {200049, "CTRL+1"},
        {7 * 100000 + 65, "SHIFT+CTRL+ALT+A"},
        {100000, "SHIFT+NO KEY"},
        {187, ""},
        {189, ""},
        {223, ""},
        {-5, ""},
        {8 * 100000 + 65, "A"},
        {33, "PAGEUP"},
        {57, "9"},
        {90, "Z"},
        {96, "KeyPad_0"},
        {105, "KeyPad_9"},
        {112, "F1"},
        {127, "F16"},
        {128, ""},
        {1, "Leftmousebutton"},
        {4, "Middlemousebutton"},
        {18, "MENU"},
        {106, "KeyPad_*"},
        {111, "KeyPad_/"},
        {144, "NUMLOCK"},
        {186, ";"},
        {192, "~"},
        {220, "\\"},
        {222, "'"},
        {500000 + 46, "SHIFT+ALT+DEL"},
        {600000 + 32, "CTRL+ALT+SPACEBAR"},
        {300000 + 999, "SHIFT+CTRL+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutKeyName(c.Code), c.Name) << c.Code;
    }
    // 109 named keys in all.
    int named = 0;
    // No modifier is in these codes, so an empty result means the key itself has no name. Key 0
    // counts towards the total, because "NO KEY" is a name too.
    for (int k = 0; k <= 255; ++k) {
        named += ShortcutKeyName(k).empty() ? 0 : 1;
    }
    EXPECT_EQ(named, 109);
}

TEST(FindShortcut, FirstMatchWinsAndKeyZeroNeverMatches)
{
    // Modifiers must match exactly: key 49 is entry 15 when bare and entry 18 with Ctrl, while 112
    // with Ctrl finds nothing although bare 112 is bound. The result is an index, or -1 for no
    // match.
    ShortcutCodeArray codes = Defaults();
    EXPECT_EQ(FindShortcut(codes, 33, 0), 0);
    EXPECT_EQ(FindShortcut(codes, 49, 2), 18);
    EXPECT_EQ(FindShortcut(codes, 49, 0), 15);
    EXPECT_EQ(FindShortcut(codes, 112, 0), 22);
    EXPECT_EQ(FindShortcut(codes, 112, 2), -1);
    // Two entries now hold 33, and the lower index wins.
    codes[12] = 33;
    EXPECT_EQ(FindShortcut(codes, 33, 0), 0);
    // Zero marks an entry without a key, so looking up key 0 must fail even though an entry holds
    // that very value. Otherwise an event with key code 0 would run an unbound action.
    codes[5] = 0;
    EXPECT_EQ(FindShortcut(codes, 0, 0), -1);
    EXPECT_EQ(DefaultShortcutKey(25), 0);
    EXPECT_EQ(DefaultShortcutKey(-1), 0);
    EXPECT_EQ(ShortcutActionName(14), "Coord Grid");
    EXPECT_EQ(ShortcutActionName(24), "Transm GUARD");
}

// Writes each call down as one word with its argument, so a wrong action, a wrong argument and a
// wrong order all show up in the same comparison.
struct RecordingTarget : ShortcutTarget {
    std::vector<std::string> Log;
    void IncreaseResolution() override { Log.push_back("in"); }
    void DecreaseResolution() override { Log.push_back("out"); }
    void MoveScreen(int d) override { Log.push_back("move" + std::to_string(d)); }
    void ToggleOption(int a) override { Log.push_back("toggle" + std::to_string(a)); }
    void ViewPreset(int p, bool save) override { Log.push_back((save ? "save" : "apply") + std::to_string(p)); }
    void TransmitDown(int a) override { Log.push_back("tx" + std::to_string(a)); }
};

TEST(RunShortcut, EveryActionHasItsEffect)
{
    // The position in this list is the action number: action 2 gives "move3" and action 4 gives
    // "move1", so the move argument does not simply follow the action. Actions 15 to 17 apply
    // presets 1 to 3, and 18 to 20 save the same three.
    const std::vector<std::string> expected = {
        "in",      "out",      "move3",    "move4",    "move1",    "move2",    "move5",  "toggle7", "toggle8",
        "toggle9", "toggle10", "toggle11", "toggle12", "toggle13", "toggle14", "apply1", "apply2",  "apply3",
        "save1",   "save2",    "save3",    "toggle21", "tx22",     "tx23",     "tx24"};
    RecordingTarget target;
    // Starts one below and ends one above the valid actions. The 27 calls must leave 25 entries,
    // so -1 and 25 do nothing.
    for (int a = -1; a <= 25; ++a) {
        RunShortcut(target, a);
    }
    EXPECT_EQ(target.Log, expected);
}

TEST(MapFormKeyDown, RunsMapActionsButNeverPushToTalkOrModifiersAlone)
{
    // Five keys go in and two effects come out. 112 is bound to action 22, yet no "tx22" may
    // appear in the log: the form leaves transmitting to the keyboard hook, which also sees the
    // key being released.
    const ShortcutCodeArray codes = Defaults();
    RecordingTarget target;
    MapFormKeyDown(target, codes, 33, 0);  // PAGE UP
    MapFormKeyDown(target, codes, 76, 0);  // L
    MapFormKeyDown(target, codes, 112, 0); // F1: the hook's
    MapFormKeyDown(target, codes, 17, 2);  // Ctrl alone
    MapFormKeyDown(target, codes, 81, 0);  // unbound
    EXPECT_EQ(target.Log, (std::vector<std::string>{"in", "toggle14"}));
}

// ---- key capture -------------------------------------------------------------------------------------------

struct CaptureHost : KeyCaptureHost {
    // Holds the latest text and colour of each row, while Hook below keeps the full history,
    // because the order of removing and installing is part of what is tested.
    std::map<int, std::pair<std::string, std::int32_t>> Rows;
    std::vector<std::string> Hook;
    void ShowKeyRow(int row, const std::string& text, std::int32_t colour) override { Rows[row] = {text, colour}; }
    void InstallKeyboardHook() override { Hook.push_back("install"); }
    void RemoveKeyboardHook() override { Hook.push_back("remove"); }
};

TEST(KeyCapture, CtrlFiveIsStoredAndClearsTheOlderBinding)
{
    ShortcutCodeArray codes = Defaults();
    codes[13] = 200053; // "Area Names" already holds Ctrl+5
    CaptureHost host;
    KeyCapture capture(codes, host);
    // Fills the rows from the codes before a capture starts. The codes were changed beforehand, so
    // row 13 already shows the Ctrl+5 that the capture must take away.
    capture.Reset();
    EXPECT_EQ(host.Rows[13], std::make_pair(std::string("CTRL+5"), KeyBoundColour));

    // Starting a capture clears the old binding at once instead of waiting for the new key, and
    // takes the keyboard hook out, so that a push-to-talk key can be pressed here without
    // transmitting.
    capture.Start(0);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(host.Rows[0], std::make_pair(std::string(KeyCapturePrompt), KeyCapturingColour));
    EXPECT_EQ(host.Hook, std::vector<std::string>{"remove"});
    capture.KeyDown(0, 17, 2); // Ctrl alone waits
    EXPECT_TRUE(capture.Active());
    capture.KeyDown(3, 53, 2); // another row's box: swallowed
    EXPECT_TRUE(capture.Active());
    // Key 53 with modifier 2 is stored as 2 * 100000 + 53 = 200053. Entry 13 held the same code
    // and is cleared, which keeps a key bound to one action; with both left in place, a lookup
    // would find entry 0 and never reach 13. The hook returns once the capture is over.
    capture.KeyDown(0, 53, 2);
    EXPECT_FALSE(capture.Active());
    EXPECT_EQ(codes[0], 200053);
    EXPECT_EQ(host.Rows[0], std::make_pair(std::string("CTRL+5"), KeyBoundColour));
    EXPECT_EQ(codes[13], 0);
    EXPECT_EQ(host.Rows[13], std::make_pair(std::string("NO KEY"), KeyUnboundColour));
    EXPECT_EQ(host.Hook, (std::vector<std::string>{"remove", "install"}));
    // No capture running: keys change nothing.
    capture.KeyDown(0, 65, 0);
    EXPECT_EQ(codes[0], 200053);
}

TEST(KeyCapture, EscapeFocusLossAndAnotherSetButtonLeaveNoKey)
{
    enum class End { Escape, FocusLost, OtherRow };
    for (End end : {End::Escape, End::FocusLost, End::OtherRow}) {
        ShortcutCodeArray codes = Defaults();
        CaptureHost host;
        KeyCapture capture(codes, host);
        capture.Reset();
        // Row 22 has lost its default of 112 by the time the capture ends, so each of the three
        // endings leaves it unbound instead of bringing the old key back.
        capture.Start(22);
        if (end == End::Escape) {
            capture.KeyDown(22, 27, 0);
        } else if (end == End::FocusLost) {
            capture.FocusLost(5); // another box: nothing
            EXPECT_TRUE(capture.Active());
            capture.FocusLost(22);
        } else {
            // Starting row 4 first ends the capture of row 22, which puts the hook back, and then
            // removes it again for the new capture. That is why this ending records a third hook
            // call and leaves the hook out.
            capture.Start(4);
        }
        EXPECT_EQ(codes[22], 0);
        EXPECT_EQ(host.Rows[22], std::make_pair(std::string("NO KEY"), KeyUnboundColour));
        const std::vector<std::string> hook = end == End::OtherRow
                                                  ? std::vector<std::string>{"remove", "install", "remove"}
                                                  : std::vector<std::string>{"remove", "install"};
        EXPECT_EQ(host.Hook, hook) << static_cast<int>(end);
    }
}

TEST(KeyCapture, LoadDefaultsRestoresOnlyItsOwnRows)
{
    ShortcutCodeArray codes{};
    // Placed just past the first range to show that the upper bound is inclusive and goes no
    // further. It also equals the default of entry 0, and it survives the load: loading defaults
    // does not clear duplicates the way a capture does.
    codes[12] = 33;
    CaptureHost host;
    KeyCapture capture(codes, host);
    capture.LoadDefaults(0, 11);
    EXPECT_EQ(codes[0], 33);
    EXPECT_EQ(codes[11], 66);
    EXPECT_EQ(codes[12], 33);
    EXPECT_EQ(codes[13], 0);
    EXPECT_EQ(host.Rows[0].first, "PAGEUP");
    // Loading defaults is no capture, so the hook is neither removed nor installed by it.
    EXPECT_TRUE(host.Hook.empty());
    capture.LoadDefaults(12, 24);
    EXPECT_EQ(codes, Defaults());
}

// ---- mouse read-outs ---------------------------------------------------------------------------------------

struct InputHost : MapInputHost {
    // Starts as a word the code does not write, so a read-out that was cleared to an empty string
    // can be told from one that was never set. The -1 values of the bullseye fields serve the same
    // purpose.
    std::string Bearings = "unset";
    std::string Range = "unset";
    std::string Position;
    std::string Elevation;
    int BullBearing = -1;
    double BullRange = -1;
    std::vector<std::pair<double, double>> BullClicks;
    bool LineVisible = false;
    bool LabelVisible = false;
    std::string Label;
    int Popups = 0;
    void ShowMeasuringLine(bool visible, double, double, double, double) override { LineVisible = visible; }
    void ShowFloatingLabel(bool visible, const std::string& text, double, double) override
    {
        LabelVisible = visible;
        Label = text;
    }
    void SetCursorReadOut(const std::string& b, const std::string& r) override
    {
        Bearings = b;
        Range = r;
    }
    void SetStatusReadOut(const std::string& p, const std::string&, const std::string&, const std::string& e) override
    {
        Position = p;
        Elevation = e;
    }
    void ShowBullseyeReadOut(int b, double r) override
    {
        BullBearing = b;
        BullRange = r;
    }
    void OfferBullseyeClick(double x, double y) override { BullClicks.emplace_back(x, y); }
    void ShowPopupMenu() override { ++Popups; }
};

// Plays the area editor with flags the test sets. Pending is the exception: the input code writes
// it back through SetFirstPointPending, so it carries the state from one click to the next and
// decides whether a click is a first or a second point.
struct AreaEditor : AreaMapInput {
    bool Mode = true;
    bool Region = true;
    bool Single = false;
    bool Pending = true;
    std::vector<std::string> Log;
    bool AreaInputMode() const override { return Mode; }
    bool RegionSelected() const override { return Region; }
    bool SingleClick() const override { return Single; }
    bool FirstPointPending() const override { return Pending; }
    void SetFirstPointPending(bool p) override { Pending = p; }
    void SetClick(double x, double y) override { Log.push_back("p1 " + Xy(x, y)); }
    void SetClick2(double x, double y) override { Log.push_back("p2 " + Xy(x, y)); }
    void SetClickPoint(double alt, int type) override
    {
        Log.push_back("pt " + std::to_string(static_cast<int>(alt)) + " " + std::to_string(type));
    }
    void SetInstruction(const std::string& text) override { Log.push_back(text); }
    void GetXYFromMap() override { Log.push_back("take"); }
    static std::string Xy(double x, double y)
    {
        // The cast cuts off the fraction, so 89.9 would be logged as 89. Clicks in the tests are
        // therefore placed on whole kilometres.
        return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
};

// A 100 km theater on a 400 x 400 pixel surface at zoom 1, centred on the theater; the bullseye on the
// theater's centre.
struct Mouse {
    // Members are initialised in the order they are declared, so Settings, Map and Host must stay
    // above Input, which is built from them. Map also keeps the address of Settings, so a Mouse
    // must stay where it was made and not be copied.
    SettingsRecord Settings;
    MapView Map{std::make_unique<RecordingSurface>(400 * T, 400 * T)};
    InputHost Host;
    MapInput Input{Map, Settings, Host};
    Mouse()
    {
        TheaterRecord theater;
        theater.Size = 100;
        theater.PicSize = 100;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
        Settings.StaticCursor = false;
        Map.Data.Settings = &Settings;
        Map.View().Size = 100;
        // Kilometre 50 lies under pixel 200 on both axes, and y grows upwards while pixels grow
        // downwards. A pointer at (px, py) is thus at x = px - 150 and y = 250 - py: pixel (220,
        // 180) is kilometre (70, 70). The expected positions in the mouse tests follow from this.
        Map.View().ViewCenterX = 50 * T;
        Map.View().ViewCenterY = 50 * T;
        Map.View().BullsX = 50 * T;
        Map.View().BullsY = 50 * T;
        Map.View().AnchorRefresh(400 * T, 400 * T);
    }
    // Surface pixel positions.
    void Move(int buttons, double px, double py) { Input.MouseMove(buttons, px * T, py * T); }
};

TEST(MapInput, DragReadsBearingPairsAndRange)
{
    struct Case {
        double Dx, Dy;
        const char* Bearings;
        const char* Range;
        const char* Floating;
    };
    // One pixel is one km at zoom 1: 18.52 pixels are 10 NM.
    const Case cases[] = {
        {18.52, 0, "090\xB0 / 270\xB0", "10.00 NM", "090\xB0 - 10.00nm"},
        {0, -18.52, "360\xB0 / 180\xB0", "10.00 NM", "360\xB0 - 10.00nm"},
        {-18.52, 0, "270\xB0 / 090\xB0", "10.00 NM", "270\xB0 - 10.00nm"},
        {0, 0, "360\xB0 / 360\xB0", "0.00 NM", "360\xB0 - 0.00nm"},
    };
    for (const Case& c : cases) {
        Mouse m;
        // MouseDown takes no position, so the pointer has to be moved first: the press makes the
        // last position the start of the line, and the second move is measured from there.
        m.Move(0, 100, 100);
        m.Input.MouseDown(MouseLeft);
        m.Move(MouseLeft, 100 + c.Dx, 100 + c.Dy);
        EXPECT_EQ(m.Host.Bearings, c.Bearings);
        EXPECT_EQ(m.Host.Range, c.Range);
        EXPECT_EQ(m.Host.Label, c.Floating);
        EXPECT_TRUE(m.Host.LineVisible);
        EXPECT_TRUE(m.Host.LabelVisible);
    }
}

TEST(MapInput, LineShowsOnlyForTheLeftButtonAloneOrAStaticCursor)
{
    struct Case {
        bool Static;
        int Buttons;
        bool Shown;
    };
    const Case cases[] = {{false, 0, false},
                          {false, MouseLeft, true},
                          {false, MouseLeft | MouseRight, false},
                          {true, 0, true},
                          {true, MouseLeft | MouseRight, true}};
    for (const Case& c : cases) {
        Mouse m;
        // Changed after the input object was built, and still honoured, because the setting is
        // looked up at the move.
        m.Settings.StaticCursor = c.Static;
        m.Move(c.Buttons, 250, 200);
        EXPECT_EQ(m.Host.LineVisible, c.Shown);
        EXPECT_EQ(m.Input.CursorLineVisible(), c.Shown);
        // A hidden line clears the read-out to an empty string instead of leaving the last bearing
        // on show.
        EXPECT_EQ(m.Host.Bearings.empty(), !c.Shown);
        // The bullseye read-out follows every move: 50 px due east of the centre is 27 NM.
        EXPECT_EQ(m.Host.BullBearing, 90);
        EXPECT_NEAR(m.Host.BullRange, 50 / 1.852, 1e-9);
    }
}

TEST(MapInput, StatusBarShowsPositionOutsideTheTheaterToo)
{
    Mouse m;
    m.Move(0, 200, 200);
    EXPECT_EQ(m.Host.Position, "x:50.00 / y:50.00");
    EXPECT_EQ(m.Host.Elevation, " ");
    // Pixel 137.7 gives 137.7 - 150 = -12.30 and pixel 10 gives 250 - 10 = 240.00. Both lie
    // outside the 100 km theater, and neither is clamped to its edge.
    m.Move(0, 137.7, 10);
    EXPECT_EQ(m.Host.Position, "x:-12.30 / y:240.00");
}

TEST(MapInput, ClickFeedsBullseyeAndMovesTheStartPoint)
{
    Mouse m;
    // Before any move the click uses the initial pointer position: all zero.
    m.Input.MouseDown(MouseLeft);
    ASSERT_EQ(m.Host.BullClicks.size(), 1u);
    // The click reports the kilometre position remembered from the last move, which starts at
    // zero. Converting pixel (0, 0) would have given (-150, 250) instead.
    EXPECT_EQ(m.Host.BullClicks[0], std::make_pair(0.0, 0.0));
    m.Move(0, 220, 180);
    m.Input.MouseDown(MouseLeft);
    // The start point is kept in surface units, while the bullseye click below is in kilometres:
    // the same pixel (220, 180) is (3300, 2700) here and (70, 70) there.
    EXPECT_DOUBLE_EQ(m.Map.View().CursorStartScreenX, 220 * T);
    EXPECT_DOUBLE_EQ(m.Map.View().CursorStartScreenY, 180 * T);
    EXPECT_DOUBLE_EQ(m.Host.BullClicks[1].first, 70);
    EXPECT_DOUBLE_EQ(m.Host.BullClicks[1].second, 70);
    m.Input.MouseDown(MouseRight);
    EXPECT_EQ(m.Host.Popups, 1);
    EXPECT_EQ(m.Host.BullClicks.size(), 2u);
}

TEST(MapInput, AreaClicksAlternateOrChainByMode)
{
    struct Case {
        bool Region;
        bool Single;
        std::vector<std::string> Log;
    };
    const std::string first = "First point added, click for second point...";
    const std::string more = "Click on the map to add points...";
    // With a region and no chaining, clicks pair up, so the third one begins a new pair. With
    // Single set, the second point of a pair is at once the first point of the next: click two
    // logs "p2 20,90", takes the pair and then logs "p1 20,90". Without a region, each click is a
    // complete point and is taken by itself.
    const Case cases[] = {
        {true, false, {"p1 10,90", first, "p2 20,90", more, "take", "p1 30,90", first}},
        {true, true, {"p1 10,90", first, "p2 20,90", more, "take", "p1 20,90", "p2 30,90", more, "take", "p1 30,90"}},
        {false, false, {"p1 10,90", "pt 0 1", "take", "p1 20,90", "pt 0 1", "take", "p1 30,90", "pt 0 1", "take"}},
    };
    for (const Case& c : cases) {
        Mouse m;
        AreaEditor editor;
        editor.Region = c.Region;
        editor.Single = c.Single;
        m.Input.Areas = &editor;
        for (double x : {10.0, 20.0, 30.0}) {
            // Pixel 160 in both directions is x = 160 - 150 = 10 and y = 250 - 160 = 90, the
            // "10,90" of the first click.
            m.Move(0, 150 + x, 160);
            m.Input.MouseDown(MouseLeft);
        }
        EXPECT_EQ(editor.Log, c.Log);
        // With the mode off, the same editor is still attached but must receive nothing.
        editor.Mode = false;
        editor.Log.clear();
        m.Input.MouseDown(MouseLeft);
        EXPECT_TRUE(editor.Log.empty());
    }
}

// ---- push-to-talk and the keyboard hook --------------------------------------------------------------------

// The voice client's window: its panel holds the status box (3rd "Edit"), radio 1's box (4th) and, unless
// left out, radio 2's (6th), with a "Change FRQ" button for each radio among other controls.
struct VoiceClient {
    FakeWindowDirectory Directory;
    WindowHandle Window;
    WindowHandle Status;
    WindowHandle Radio1;
    WindowHandle Radio2;
    WindowHandle Change1;
    WindowHandle Change2;
    explicit VoiceClient(const std::string& status = "CONNECTED", bool withPanel = true, bool withRadio2 = true)
    {
        Window = Directory.AddWindow("IVC Client");
        if (withPanel) {
            const auto panel = Directory.AddControl(Window, "wxWindowClassNR");
            // The order of these calls is the test data, since boxes are found by counting "Edit"
            // controls: Pilot, the address, the status, radio 1, Guard, radio 2. Adding or moving
            // an Edit shifts which box is read. The "Change" button is there to show that a
            // caption must match as a whole, and of the two "Change FRQ" buttons the first belongs
            // to radio 1.
            Directory.AddControl(panel, "Edit", "Pilot");
            Directory.AddControl(panel, "Button", "Disconnect");
            Directory.AddControl(panel, "Edit", "127.0.0.1");
            Status = Directory.AddControl(panel, "Edit", status);
            // The blanks around the number check that reading a frequency trims them.
            Radio1 = Directory.AddControl(panel, "Edit", "  251.000 ");
            Directory.AddControl(panel, "Button", "Change");
            Change1 = Directory.AddControl(panel, "Button", "Change FRQ");
            Directory.AddControl(panel, "Edit", "Guard");
            if (withRadio2) {
                Radio2 = Directory.AddControl(panel, "Edit", "124.500");
            }
            Change2 = Directory.AddControl(panel, "Button", "Change FRQ");
        }
    }
    // Lists any message that is not a key press as "up", so it suits tests that send keys alone;
    // those that tune a radio use Sent instead.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& s : Directory.SentMessages()) {
            keys.push_back(std::string(s.Message.Kind == WindowMessageKind::KeyDown ? "down " : "up ") +
                           std::to_string(s.Message.VirtualKey));
        }
        return keys;
    }
};

TEST(IvcLink, ConnectedOnlyWhenTheThirdEditReadsConnected)
{
    struct Case {
        std::string Status;
        bool Connected;
    };
    // Upper and lower case are treated alike, but the text must match in full: a trailing blank
    // already counts as not connected, unlike in the frequency boxes, where blanks are trimmed.
    for (const Case& c : {Case{"CONNECTED", true}, Case{"connected", true}, Case{"CONNECTED ", false},
                          Case{"NO CONNECTION", false}, Case{"", false}}) {
        VoiceClient client(c.Status);
        EXPECT_EQ(IvcIsConnected(client.Directory, "IVC Client"), c.Connected) << c.Status;
        EXPECT_FALSE(IvcIsConnected(client.Directory, "Other"));
    }
    VoiceClient bare("", false);
    EXPECT_FALSE(IvcIsConnected(bare.Directory, "IVC Client"));
    // Keys go to the client's window itself, so they are accepted even where there is no panel to
    // read a status from.
    EXPECT_TRUE(IvcSendKey(bare.Directory, "IVC Client", 112, true));
    EXPECT_FALSE(IvcSendKey(bare.Directory, "Nobody", 112, true));
}

std::string Described(const FakeWindowDirectory::Sent& sent)
{
    const WindowMessage& m = sent.Message;
    switch (m.Kind) {
    case WindowMessageKind::SetText:
        return "settext " + std::to_string(sent.Target.Control) + " " + m.Text;
    case WindowMessageKind::Click:
        return "click " + std::to_string(sent.Target.Control);
    default:
        return "other";
    }
}

std::vector<std::string> Sent(const FakeWindowDirectory& directory)
{
    std::vector<std::string> sent;
    for (const auto& s : directory.SentMessages()) {
        sent.push_back(Described(s));
    }
    return sent;
}

TEST(IvcLink, ReadsAndTunesEachRadioThroughItsOwnBoxAndButton)
{
    VoiceClient client;
    const std::string name = "IVC Client";
    EXPECT_TRUE(IvcIsRunning(client.Directory, name));
    EXPECT_FALSE(IvcIsRunning(client.Directory, "IVC"));
    EXPECT_EQ(IvcGetFrequency(client.Directory, name, 1), "251.000");
    EXPECT_EQ(IvcGetFrequency(client.Directory, name, 2), "124.500");

    // Tuning writes the box first and then clicks that radio's button. The order matters because
    // the click applies what the box holds at that moment.
    EXPECT_TRUE(IvcSetFrequency(client.Directory, name, 1, "243000"));
    EXPECT_TRUE(IvcSetFrequency(client.Directory, name, 2, "0"));
    const auto r1 = std::to_string(client.Radio1.Control);
    const auto r2 = std::to_string(client.Radio2.Control);
    EXPECT_EQ(Sent(client.Directory),
              (std::vector<std::string>{"settext " + r1 + " 243000", "click " + std::to_string(client.Change1.Control),
                                        "settext " + r2 + " 0", "click " + std::to_string(client.Change2.Control)}));
    EXPECT_EQ(IvcGetFrequency(client.Directory, name, 1), "243000");

    // Radio numbers other than 1 and 2 reach nothing.
    client.Directory.ClearSent();
    for (int radio : {0, 3, -1}) {
        EXPECT_EQ(IvcGetFrequency(client.Directory, name, radio), "") << radio;
        EXPECT_FALSE(IvcPutFrequencyText(client.Directory, name, radio, "1")) << radio;
        EXPECT_FALSE(IvcClickChangeFrequency(client.Directory, name, radio)) << radio;
        EXPECT_FALSE(IvcSetFrequency(client.Directory, name, radio, "1")) << radio;
    }
    EXPECT_TRUE(client.Directory.SentMessages().empty());
}

TEST(IvcLink, AMissingWindowPanelOrBoxTunesNothing)
{
    struct Case {
        const char* What;
        bool Window;
        bool Panel;
        bool Radio2Box;
        bool Running;
        std::string Frequency1;
        std::string Frequency2;
        // A successful tuning sends two messages, the text and the click; a failed one must send
        // none at all, not half of the pair.
        std::size_t SentFor1;
    };
    for (const Case& c : {Case{"no client", false, false, false, false, "", "", 0},
                          Case{"no panel", true, false, false, true, "", "", 0},
                          Case{"five Edit children", true, true, false, true, "251.000", "", 2}}) {
        SCOPED_TRACE(c.What);
        VoiceClient client("CONNECTED", c.Panel, c.Radio2Box);
        if (!c.Window) {
            client.Directory.RemoveWindow(client.Window);
        }
        const std::string name = "IVC Client";
        EXPECT_EQ(IvcIsRunning(client.Directory, name), c.Running);
        EXPECT_EQ(IvcIsConnected(client.Directory, name), c.Panel);
        EXPECT_EQ(IvcGetFrequency(client.Directory, name, 1), c.Frequency1);
        EXPECT_EQ(IvcGetFrequency(client.Directory, name, 2), c.Frequency2);
        EXPECT_EQ(IvcSetFrequency(client.Directory, name, 1, "243000"), c.SentFor1 > 0);
        EXPECT_EQ(client.Directory.SentMessages().size(), c.SentFor1);
        // Radio 2's button is there when the panel is, but without its box it is not clicked: a click alone
        // would apply whatever the box held before.
        EXPECT_FALSE(IvcSetFrequency(client.Directory, name, 2, "0"));
        EXPECT_EQ(client.Directory.SentMessages().size(), c.SentFor1);
        // The window still takes keys when there is one.
        EXPECT_EQ(IvcSendKey(client.Directory, name, 112, true), c.Window);
    }
}

// Ptt is built from Client and Name, so it is declared after them. Its callback captures this, so
// the object must not be copied or moved. Lights keeps the latest picture shown for each action.
struct PushToTalk {
    VoiceClient Client;
    std::string Name = "IVC Client";
    std::map<int, int> Lights;
    IvcPushToTalk Ptt{Client.Directory, Name, [this](int action, int picture) { Lights[action] = picture; }};
    explicit PushToTalk(const std::string& status = "CONNECTED") : Client(status) {}
};

TEST(IvcPushToTalk, OneDownPerPressAndLightsByOutcome)
{
    PushToTalk p;
    // A held key repeats, so a second press without a release between must not send a second down.
    // The key sent depends on the action and not on what is bound to it: 22, 23 and 24 send 112,
    // 113 and 114.
    p.Ptt.TransmitDown(23);
    p.Ptt.TransmitDown(23);
    EXPECT_TRUE(p.Ptt.TransmitKeyDown(23));
    EXPECT_EQ(p.Lights[23], 4);
    p.Ptt.ReleaseShortcut(23);
    EXPECT_EQ(p.Lights[23], 3);
    EXPECT_FALSE(p.Ptt.TransmitKeyDown(23));
    // Neither -1 nor 21, which is no transmit action, may add a message to the list checked below.
    p.Ptt.ReleaseShortcut(-1);
    p.Ptt.TransmitDown(21);
    EXPECT_EQ(p.Client.Keys(), (std::vector<std::string>{"down 113", "up 113"}));

    PushToTalk off("NO CONNECTION");
    // Without a connection no down is sent, but the light still changes, to a picture other than
    // the connected one.
    off.Ptt.TransmitDown(24);
    EXPECT_EQ(off.Lights[24], 11);
    off.Ptt.ReleaseShortcut(24);
    EXPECT_EQ(off.Lights[24], 9);
    // The release goes out whatever the connection.
    EXPECT_EQ(off.Client.Keys(), std::vector<std::string>{"up 114"});
}

// Hook stays last so that it is destroyed first: its end releases held transmitters through the
// callbacks, which still need Radio. Codes is shared with the hook and not copied, so a test can
// rebind a key here, but after installing it must call BindingsChanged for the grab to follow.
struct Hooked {
    ShortcutCodeArray Codes = Defaults();
    PushToTalk Radio;
    FakeKeyboardGrab Grab;
    KeyboardHook Hook{
        Grab, Codes, {[this](int a) { Radio.Ptt.TransmitDown(a); }, [this](int a) { Radio.Ptt.ReleaseShortcut(a); }}};
};

TEST(KeyboardHook, AutoRepeatSendsOneDownAndTheReleaseFollowsTheKeyAlone)
{
    Hooked h;
    // Rebound before the hook is installed, because installing is what hands the keys to the grab.
    // Installing twice, as below, must grab them once.
    h.Codes[22] = 200112; // Ctrl+F1
    h.Hook.InstallKeyboardHook();
    h.Hook.InstallKeyboardHook();
    EXPECT_EQ(h.Grab.GrabCount(), 1);
    EXPECT_TRUE(h.Hook.KeyboardHookInstalled());
    const GrabbedKey ctrlF1{112, GrabCtrl};
    EXPECT_TRUE(h.Grab.Press(ctrlF1));
    EXPECT_TRUE(h.Grab.Press(ctrlF1));
    EXPECT_TRUE(h.Grab.Press(ctrlF1));
    // Ctrl let go first: the grab reports the release for the key that was pressed.
    EXPECT_TRUE(h.Grab.Release(ctrlF1));
    EXPECT_EQ(h.Radio.Client.Keys(), (std::vector<std::string>{"down 112", "up 112"}));
    EXPECT_EQ(h.Radio.Lights[22], 1);
}

TEST(KeyboardHook, ReleaseLooksAtTheKeyAloneEvenWhenTheModifiersDiffer)
{
    Hooked h;
    h.Codes[23] = 200113; // Ctrl+F2
    h.Hook.InstallKeyboardHook();
    // A grab that reports the release with the modifiers held at release time.
    h.Grab.SetKeys({{113, GrabCtrl}, {113, 0}});
    h.Grab.Press({113, GrabCtrl});
    h.Grab.Release({113, 0});
    EXPECT_EQ(h.Radio.Client.Keys(), (std::vector<std::string>{"down 113", "up 113"}));
    EXPECT_FALSE(h.Radio.Ptt.TransmitKeyDown(23));
}

TEST(KeyboardHook, RemovingTheHookReleasesEveryHeldTransmitter)
{
    Hooked h;
    h.Hook.InstallKeyboardHook();
    h.Grab.Press({112, 0});
    h.Grab.Press({114, 0});
    // Once the grab is gone, the releases of F1 and F3 can no longer arrive, so removing the hook
    // has to send them itself. Action 23 was not held and gets no "up".
    h.Hook.RemoveKeyboardHook();
    EXPECT_FALSE(h.Grab.Installed());
    EXPECT_FALSE(h.Radio.Ptt.TransmitKeyDown(22));
    EXPECT_FALSE(h.Radio.Ptt.TransmitKeyDown(24));
    EXPECT_EQ(h.Radio.Client.Keys(), (std::vector<std::string>{"down 112", "down 114", "up 112", "up 114"}));
    // The hook going away does the same.
    PushToTalk radio;
    FakeKeyboardGrab grab;
    {
        // The inner scope destroys the hook while radio and grab still exist, which its callbacks
        // and the removal of the grab depend on.
        KeyboardHook hook(
            grab, h.Codes,
            {[&radio](int a) { radio.Ptt.TransmitDown(a); }, [&radio](int a) { radio.Ptt.ReleaseShortcut(a); }});
        hook.InstallKeyboardHook();
        grab.Press({113, 0});
    }
    EXPECT_EQ(radio.Client.Keys(), (std::vector<std::string>{"down 113", "up 113"}));
    EXPECT_FALSE(grab.Installed());
}

TEST(KeyboardHook, GrabsOnlyThePushToTalkKeysItCanTake)
{
    struct Case {
        std::int32_t Uhf;
        std::vector<GrabbedKey> Keys;
    };
    // Each case rebinds action 22 alone, so F2 and F3 remain for 23 and 24. An unbound entry
    // yields no key, and binding 22 to F2 as well yields that key once, not twice.
    const Case cases[] = {
        {112, {{112, 0}, {113, 0}, {114, 0}}},
        {0, {{113, 0}, {114, 0}}},
        {400000 + 81, {{113, 0}, {114, 0}}}, // Alt+Q: events with Alt pass on
        {37, {{113, 0}, {114, 0}}},          // the separate arrow block passes on
        {200000 + 81, {{81, GrabCtrl}, {113, 0}, {114, 0}}},
        {113, {{113, 0}, {114, 0}}},
    };
    for (const Case& c : cases) {
        ShortcutCodeArray codes = Defaults();
        codes[22] = c.Uhf;
        EXPECT_EQ(KeyboardHook::TransmitKeys(codes), c.Keys) << c.Uhf;
    }
    // Map actions never run through the hook, and the hook follows new bindings.
    Hooked h;
    h.Hook.InstallKeyboardHook();
    // Forces Page Up into the grab, which the hook would not request. Even when such a key reaches
    // the hook, its action must not run there.
    h.Grab.SetKeys({{33, 0}});
    h.Grab.Press({33, 0});
    EXPECT_TRUE(h.Radio.Client.Keys().empty());
    h.Codes[23] = 200000 + 81;
    h.Hook.BindingsChanged();
    // The new list follows the order of the actions, 22, 23, 24, and replaces the forced Page Up.
    // Pressing Ctrl+Q then still sends 113, the key that belongs to action 23.
    EXPECT_EQ(h.Grab.Keys(), (std::vector<GrabbedKey>{{112, 0}, {81, GrabCtrl}, {114, 0}}));
    h.Grab.Press({81, GrabCtrl});
    EXPECT_EQ(h.Radio.Client.Keys(), std::vector<std::string>{"down 113"});
}

} // namespace
