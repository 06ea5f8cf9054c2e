/*
 * Checks tape playback in three layers: the interval and scroll bar arithmetic, the player as a
 * whole, and the merging of a tape frame into the live link data. The player tests write a tape to
 * a temporary folder, let the fake host's file dialog return it, and then drive the player by
 * calling Tick directly, so no real timer is involved. What the player asks of its host is kept in
 * the fake's fields, and the tests read the outcome there and from the player's own labels and
 * controls. A tape has to be written before LoadFile, since writing it is also what sets the
 * dialog's answer.
 */
#include "display/link/TapePlayer.h"
#include "display/link/TapeTime.h"
#include "tests/support/TapeWriter.h"
#include "tests/support/TempHome.h"
#include "tests/tapes/TapeFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

TEST(TapePlayback, IntervalIsTheGapOverTheFactorRoundedHalfToEven)
{
    struct Case {
        std::int64_t gapMs;
        std::int32_t speed;
        std::int32_t expected;
    };
    // Two cases fall exactly on a half and show the rounding to even: 9000 / 16 = 562.5 gives 562,
    // while 11000 / 16 = 687.5 gives 688. Gaps that are zero, negative or too small give 1, so the
    // interval is never zero. Thirty days is 2592000000 ms, past the 32-bit limit, and is held at
    // 2147483647; at x256 the same gap is 10125000, which shows that the limit applies after the
    // division.
    const Case cases[] = {{10000, 1, 10000},
                          {10000, 4, 2500},
                          {10000, 8, 1250},
                          {9000, 16, 562},
                          {11000, 16, 688},
                          {10000, 256, 39},
                          {400, 1, 400},
                          {250, 2, 125},
                          {0, 1, 1},
                          {300, 256, 1},
                          {-5000, 1, 1},
                          // Gaps of damaged tapes: weeks backwards or forwards, and the extremes.
                          {-30LL * 86400000, 1, 1},
                          {30LL * 86400000, 1, 2147483647},
                          {30LL * 86400000, 256, 10125000},
                          {std::numeric_limits<std::int64_t>::min(), 1, 1},
                          {std::numeric_limits<std::int64_t>::max(), 1, 2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlaybackIntervalMs(c.gapMs, c.speed), c.expected) << c.gapMs << " ms at x" << c.speed;
    }
}

TEST(TapePlayback, ScrollScaleKeepsTheBarWithinItsRange)
{
    struct Case {
        std::int32_t frames;
        std::int32_t scale;
        std::int32_t max;
    };
    // The scale is the smallest whole divisor that keeps the maximum at or below 32766. For 100000
    // frames a scale of 3 would give 33333, so it is 4 and the maximum 25000. One frame past the
    // limit, 32767, already needs a scale of 2, and its maximum is cut down from 16383.5. No
    // frames still give 1 and 1.
    const Case cases[] = {{100000, 4, 25000}, {32766, 1, 32766}, {32767, 2, 16383}, {1, 1, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(TapeScrollScale(c.frames), c.scale) << c.frames;
        EXPECT_EQ(TapeScrollMax(c.frames), c.max) << c.frames;
    }
}

// Stands in for the window around the player: it answers questions from plain fields that a test
// sets and records each request for later checks. The starting values matter, because a test can
// only see a change away from them.
struct FakeHost : TapePlayerHost {
    bool TapeBeingRecorded() override { return recording; }
    std::optional<std::filesystem::path> ChooseTapeFile() override
    {
        ++dialogs;
        return chosen;
    }
    void ShowCritical(const std::string& title, const std::string& text) override
    {
        boxes.push_back("critical|" + title + "|" + text);
    }
    void ShowInfo(const std::string& title, const std::string& text) override
    {
        boxes.push_back("info|" + title + "|" + text);
    }
    void ReloadBulls(double x, double y) override
    {
        bullsMoved = true;
        bullsX = x;
        bullsY = y;
    }
    void ReloadBulls() override { bullsMoved = false; }
    void DisableBullsAction(bool flag) override { bullsActions = flag; }
    void ShowLoadingPanel(bool show) override { panel = show; }
    void ProcessEvents() override
    {
        ++events;
        // A test can hook in here to act as a user would while the player is still busy loading.
        if (duringEvents) {
            duringEvents();
        }
    }
    bool Connected() override { return connected; }
    void EndConnection() override
    {
        connected = false;
        // Keeping the event count at this moment lets a test tell how far loading had come when
        // the connection was ended.
        eventsAtDisconnect = events;
    }
    void SetConnectionMenuEnabled(bool enabled) override { connectionMenu = enabled; }
    void MarkFirstFrame() override { ++marks; }
    // Only the time is kept, so tests give their frames distinct times to tell them apart.
    void ApplyTapeFrame(const TapeFrame& frame) override { shown.push_back(frame.Time); }
    void ClearPlots() override { ++clears; }
    void SetTimer(bool on, std::int32_t intervalMs) override
    {
        timerOn = on;
        interval = intervalMs;
        ++timerSets;
    }

    bool recording = false;
    std::optional<std::filesystem::path> chosen;
    int dialogs = 0;
    std::vector<std::string> boxes;
    // Set by the overload that takes a position and cleared by the one without, so it tells
    // whether the tape's position is still in force.
    bool bullsMoved = false;
    double bullsX = 0;
    double bullsY = 0;
    bool bullsActions = true;
    bool panel = false;
    int events = 0;
    std::function<void()> duringEvents;
    bool connected = false;
    int eventsAtDisconnect = -1;
    bool connectionMenu = true;
    int marks = 0;
    std::vector<double> shown;
    int clears = 0;
    bool timerOn = false;
    std::int32_t interval = 0;
    int timerSets = 0;
};

// Tape times count in days, so an offset in seconds is divided by 86400 before it is added.
const double Day = TapeDate(2026, 12, 13, 9, 0, 0);

// Frames at the given offsets in seconds from Day.
std::vector<TapeWriterFrame> FramesAt(const std::vector<double>& seconds)
{
    std::vector<TapeWriterFrame> frames;
    for (double s : seconds) {
        frames.push_back(tapefix::KnownWriterFrame(Day + s / 86400.0));
    }
    return frames;
}

struct PlayerFixture : ::testing::Test {
    std::string WriteTape(const std::string& name, const std::string& bytes)
    {
        // Writing the file also makes it the dialog's answer, so the next LoadFile opens this
        // tape.
        host.chosen = home.WriteFile("TAPES/" + name, bytes);
        return host.chosen->string();
    }
    TempHome home;
    FakeHost host;
    // The player is given the host by reference, so it is declared after it: members are built in
    // this order and destroyed in reverse, and the host outlives the player.
    TapePlayer player{host};
};

TEST_F(PlayerFixture, LoadsPlaysAtSpeedAndRewindsAtTheEnd)
{
    // The frames are 9 seconds apart except for the last, only 0.25 seconds after the fourth, so
    // the interval shows which gap was used.
    WriteTape("13-12-26_090000.tap", TapeWriter::Tape(FramesAt({0, 9, 18, 27, 27.25}), 1500, Day, 120.5, 80.25));
    host.connected = true;
    player.LoadFile();

    EXPECT_EQ(player.FileLabel(), "13-12-26_090000.tap");
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(player.Controls(), (TapeControls{false, true, true, false, false, true}));
    EXPECT_TRUE(host.bullsMoved);
    EXPECT_EQ(host.bullsX, 120.5);
    EXPECT_EQ(host.bullsY, 80.25);
    EXPECT_FALSE(host.bullsActions);
    EXPECT_FALSE(host.connectionMenu);
    EXPECT_FALSE(host.connected);
    EXPECT_EQ(host.eventsAtDisconnect, 5); // the connection ends only after every frame is indexed
    EXPECT_FALSE(host.panel);
    EXPECT_EQ(host.marks, 1);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(player.CurrentFrame(), 1);
    EXPECT_EQ(player.DateLabel(), "13/12/2026");
    EXPECT_EQ(player.TimeLabel(), "09:00:00");

    // The exponent is a power of two: 4 gives x16, and the 9000 ms gap then becomes 562.
    player.SetSpeedExponent(4);
    EXPECT_EQ(player.SpeedCaption(), "Current Speed: x16");
    player.Play();
    EXPECT_TRUE(host.timerOn);
    EXPECT_EQ(host.interval, 562);
    EXPECT_EQ(player.Controls(), (TapeControls{false, true, false, true, true, true}));
    // Four ticks lead from frame 1 to frame 5, the last; stopping needs one tick more.
    for (int i = 0; i < 4; ++i) {
        player.Tick();
    }
    EXPECT_EQ(player.CurrentFrame(), 5);
    EXPECT_EQ(player.TimeLabel(), "09:00:27");
    // The interval stays as Play set it; a speed change takes the gap of the frame shown (250 ms before
    // the last frame) and restarts the timer.
    EXPECT_EQ(host.interval, 562);
    player.SetSpeedExponent(0);
    EXPECT_TRUE(host.timerOn);
    EXPECT_EQ(host.interval, 250);

    player.Tick(); // past the last frame: stop and rewind
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(player.CurrentFrame(), 1);
    EXPECT_EQ(player.ScrollValue(), 1);
    EXPECT_EQ(player.Controls(), (TapeControls{false, true, true, false, false, true}));
    // The times are compared exactly, so they are computed with the same expression as in
    // FramesAt. The closing Day is the first frame, shown again by the rewind.
    const std::vector<double> order{
        Day, Day + 9 / 86400.0, Day + 18 / 86400.0, Day + 27 / 86400.0, Day + 27.25 / 86400.0, Day};
    ASSERT_EQ(host.shown.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(host.shown[i], order[i]) << i;
    }

    player.Play();
    player.Pause();
    EXPECT_FALSE(host.timerOn);
    // The fifth flag stays on after a pause, unlike after loading or the rewind at the end, where
    // it is off.
    EXPECT_EQ(player.Controls(), (TapeControls{false, true, true, false, true, true}));
    player.CloseFile();
    EXPECT_EQ(player.FileLabel(), "No File");
    EXPECT_EQ(player.Controls(), TapeControls{});
    EXPECT_EQ(host.clears, 1);
    EXPECT_FALSE(host.bullsMoved);
    EXPECT_TRUE(host.bullsActions);
    EXPECT_TRUE(host.connectionMenu);
}

TEST_F(PlayerFixture, FrameDatedWeeksBeforeTheOneItFollowsStillPlays)
{
    // A damaged tape whose second frame is dated 30 days before the first: the gap is far below the
    // smallest 32-bit interval, and the player steps on at once rather than converting it blindly.
    WriteTape("damaged.tap", TapeWriter::Tape(FramesAt({0, -30 * 86400.0, -30 * 86400.0 + 10}), 1000, Day, 0, 0));
    player.LoadFile();
    ASSERT_TRUE(host.boxes.empty());
    EXPECT_EQ(player.GapToNextMs(), -30LL * 86400000);
    player.Play();
    EXPECT_TRUE(host.timerOn);
    EXPECT_EQ(host.interval, 1);
    player.Tick();
    EXPECT_EQ(player.CurrentFrame(), 2);
    // Frame 2 is now shown and the next is 10 seconds later, so setting the same speed again while
    // playing replaces the interval of 1 with the new gap.
    player.SetSpeedExponent(0);
    EXPECT_EQ(host.interval, 10000);
}

TEST_F(PlayerFixture, ScrollCoversAHundredThousandFrames)
{
    std::string tape = TapeWriter::Header(100000, 0, Day, 0, 0);
    // Each frame is empty and has its own number as its time, which keeps the tape small and lets
    // the last time shown name the frame.
    for (int n = 1; n <= 100000; ++n) {
        tape += TapeWriter::Frame(TapeWriterFrame{static_cast<double>(n), {}, {}});
    }
    WriteTape("long.tap", tape);
    player.LoadFile();
    ASSERT_EQ(player.TapeFrameCount(), 100000);
    EXPECT_EQ(player.ScrollScale(), 4);
    EXPECT_EQ(player.ScrollMax(), 25000);
    // Frame 1 divided by the scale of 4 would be 0, below the bar's range, so the value is held at
    // 1.
    EXPECT_EQ(player.ScrollValue(), 1); // frame 1 shown
    // Bar positions map to frames by multiplying: 1 * 4 is frame 4, and 25000 * 4 is frame 100000,
    // the last. Frames 1 to 3 therefore cannot be reached from the bar.
    player.ScrollTo(1);
    EXPECT_EQ(player.CurrentFrame(), 4);
    EXPECT_EQ(host.shown.back(), 4.0);
    player.ScrollTo(25000);
    EXPECT_EQ(player.CurrentFrame(), 100000);
    EXPECT_EQ(host.shown.back(), 100000.0);
    EXPECT_EQ(player.ScrollValue(), 25000);
    // Frame 3 also divides to 0 and is held at 1.
    player.ShowRecPoint(3);
    EXPECT_EQ(player.ScrollValue(), 1);
}

TEST_F(PlayerFixture, DamagedTapesGiveTheirMessageAndLeaveNoTapeOpen)
{
    const std::string good = TapeWriter::Tape(FramesAt({0, 1, 2}));
    const std::string wrongFormat =
        "critical|Error: Wrong file format.|The file you opened is not valid or it was created with a previous "
        "version of Kestrav.";
    const std::string corrupt = "critical|Error: Wrong file format.|The file you opened is not valid, it is "
                                "corrupted or another general error occured.\r\nERROR NUMBER: ";
    std::string negative = good;
    // The frame count is the four bytes after the nine characters of the magic; with all bits set
    // it reads as -1.
    negative.replace(9, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    std::string moreFrames = good;
    // This raises the low byte of the count from 3 to 4 while the tape still holds three frames,
    // so reading runs out at the fourth.
    moreFrames[9] = 4;
    struct Case {
        const char* what;
        std::string bytes;
        // Only the start is compared, so the cases need not spell out what follows the error
        // number.
        std::string box; // the start of the box's text
        bool bullsWereMoved;
    };
    const Case cases[] = {
        {"wrong magic", "TAPEv2.00" + good.substr(9), wrongFormat, false},
        {"shorter than the magic", "TAPE", wrongFormat, false},
        {"short header", good.substr(0, 30), corrupt + "62", false},
        {"negative count", negative, corrupt + "9", false},
        {"empty", TapeWriter::Tape({}), "info|Info...|The tape file is empty...", true},
        {"truncated frame", good.substr(0, good.size() - 3), corrupt + "62", true},
        {"count past the frames", moreFrames, corrupt + "62", true},
    };
    // One player and one host serve all the cases, so each load also shows that the failure before
    // it left the player able to try again. The fields set here undo what an earlier case may have
    // changed.
    for (const Case& c : cases) {
        host.boxes.clear();
        host.connected = true;
        host.bullsActions = true;
        WriteTape("damaged.tap", c.bytes);
        player.LoadFile();
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].substr(0, c.box.size()), c.box) << c.what;
        EXPECT_EQ(player.FileLabel(), "No File") << c.what;
        EXPECT_EQ(player.Controls(), TapeControls{}) << c.what;
        EXPECT_FALSE(host.bullsMoved) << c.what;
        EXPECT_TRUE(host.bullsActions) << c.what;
        // A tape that cannot be opened must not cost the user the live connection, which is ended
        // only once loading has succeeded.
        EXPECT_TRUE(host.connected) << c.what;
        EXPECT_FALSE(host.panel) << c.what;
        EXPECT_FALSE(host.timerOn) << c.what;
        // This list is not cleared between cases, so it also covers the loads before this one.
        EXPECT_TRUE(host.shown.empty()) << c.what;
    }

    host.boxes.clear();
    host.chosen.reset(); // the dialog cancelled
    player.LoadFile();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(player.FileLabel(), "No File");
}

TEST_F(PlayerFixture, NothingRunsDuringLoadingOrWhileRecording)
{
    WriteTape("a.tap", TapeWriter::Tape(FramesAt({0, 1, 2})));
    player.SetRecording(true);
    EXPECT_FALSE(player.Controls().Load);
    player.LoadFile();
    EXPECT_EQ(host.dialogs, 0);
    player.SetRecording(false);

    int checks = 0;
    // The hook runs inside LoadFile, once for each of the three frames. The calls in it re-enter
    // the player, which has to ignore them: a nested LoadFile that got through would raise the
    // dialog count above 1, and Play would turn the timer on.
    host.duringEvents = [&] {
        ++checks;
        EXPECT_EQ(player.Controls(), (TapeControls{false, false, false, false, false, false}));
        EXPECT_TRUE(host.panel);
        player.Play();
        player.ScrollTo(1);
        player.CloseFile();
        player.LoadFile();
    };
    player.LoadFile();
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(player.TapeFrameCount(), 3);
}

TEST(TapeApply, PlotsAreRecomputedAndUserChoicesFollowTheSlot)
{
    LinkData link;
    // The friendly entry is a prefix: it matches ABC11 but not ZED11. Both recorded hostile flags
    // are the opposite of the expected ones, so a flag copied from the tape would be noticed.
    link.FriendlyList.Add("ABC1");
    // This plot is in the list before the first frame arrives and should move to the trail when it
    // is replaced.
    link.AIPlots.Add(AIPlot{"OLD11     ", 0, 0, 0, 5.0f, 6.0f, 1});

    TapeFrame frame;
    // The map positions of 999 are placeholders that must be replaced by ones worked out from
    // bearing and range.
    frame.AI.Add(AIPlot{"ABC11     ", 90, 10, 250, 999.0f, 999.0f, 1});
    frame.AI.Add(AIPlot{"ZED11     ", 180, 10, 50, 999.0f, 999.0f, 0});
    ClientPlot recorded;
    recorded.Name = "Viper";
    recorded.ID = 5;
    recorded.SlotId = 5;
    recorded.PrevPos = "0001.0000002.000";
    recorded.X = 3;
    recorded.Y = 4;
    recorded.Speed = 300;
    recorded.Color = 77;
    recorded.DisplayName = "recorded name";
    recorded.History.Add(HistoryPoint{1, 2});
    frame.Clients.Add(recorded);
    frame.Clients.Add(recorded);

    link.Clients.At(0).DisplayName = "First_Time";
    ApplyTapeFrame(link, frame, 100, 50, 400, 255);

    ASSERT_EQ(link.AIPlots.Count(), 2u);
    // Range 10 in nautical miles is 18.52 km. The centre is X = 100 and Y = 400 - 50 = 350, so
    // bearing 90 gives X 118.52 and bearing 180 gives Y 368.52, with Y growing southwards.
    EXPECT_FLOAT_EQ(link.AIPlots[1].MapX, 118.52f);
    EXPECT_FLOAT_EQ(link.AIPlots[1].MapY, 350.0f);
    EXPECT_EQ(link.AIPlots[1].Hostile, 0);
    EXPECT_FLOAT_EQ(link.AIPlots[2].MapX, 100.0f);
    EXPECT_FLOAT_EQ(link.AIPlots[2].MapY, 368.52f);
    EXPECT_EQ(link.AIPlots[2].Hostile, 1);
    ASSERT_EQ(link.AITrail.Count(), 1u);
    EXPECT_EQ(link.AITrail[1].X, 5.0f);

    ASSERT_EQ(link.Clients.Count(), 2u);
    EXPECT_EQ(link.Clients.At(0).DisplayName, "");
    // The default name is built from the place in the list, not from the recorded SlotId of 5 or
    // the recorded name.
    EXPECT_EQ(link.Clients[2].DisplayName, "Airplane2");
    // The recorded colour of 77 is dropped for the default, while speed and history are taken from
    // the tape.
    EXPECT_EQ(link.Clients[1].Color, 0);
    EXPECT_EQ(link.Clients[1].Speed, 300);
    EXPECT_EQ(link.Clients[1].History, recorded.History);

    // The user's choices stay with slot 2 on the next frame; a slot new to the list, or a client without a
    // previous position, takes the defaults.
    link.Clients[2].DisplayName = "Lead";
    link.Clients[2].Color = 255;
    link.Clients[2].Visible = false;
    link.Clients[1].DisplayName = "Wing";
    // Slot 1 loses its previous position, so the name "Wing" given to it above must give way to
    // the default.
    frame.Clients[1].PrevPos.clear();
    frame.Clients.Add(recorded);
    ApplyTapeFrame(link, frame, 100, 50, 400, 255);
    ASSERT_EQ(link.Clients.Count(), 3u);
    EXPECT_EQ(link.Clients[1].DisplayName, "Airplane1");
    EXPECT_EQ(link.Clients[2].DisplayName, "Lead");
    EXPECT_EQ(link.Clients[2].Color, 255);
    EXPECT_FALSE(link.Clients[2].Visible);
    EXPECT_EQ(link.Clients[3].DisplayName, "Airplane3");
    EXPECT_TRUE(link.Clients[3].Visible);
    // One old plot from the first frame and the two plots replaced by the second make three; the
    // trail grows with each frame applied.
    EXPECT_EQ(link.AITrail.Count(), 3u);
}

} // namespace
