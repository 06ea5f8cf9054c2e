// A tape recorded from a live session against the real server (fake peers feed it), then played back in
// the tape player window at x1 and x16: the same plots come back in the same frame order.
#include "appkit/Clock.h"
#include "appkit/ScriptedPrompter.h"
#include "display/link/LinkDispatcher.h"
#include "display/link/TapeRecorder.h"
#include "display/link/ui/TapeDeck.h"
#include "display/theaters/TheaterServices.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/PeerMessages.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

namespace {

// The live side and the player must answer with the same bullseye and size: the AI plots are
// compared whole, and their map positions depend on these values.
constexpr double BullsX = 32;
constexpr double BullsY = 30;
constexpr double TheaterSize = 64;

// The display's side without a window: the production dispatcher, with the recorder on every keepalive.
class DisplaySide : public LinkHost, public TapeRecorderHost {
public:
    // The timer has to be started before Milliseconds is asked, as elapsed() means nothing on a
    // timer that was not started.
    explicit DisplaySide(const Clock& clock) : recorder(*this, clock) { ticks.start(); }
    void DebugLogLine(const std::string&) override {}
    std::string TimeText() override { return "00:00:00"; }
    std::int64_t Milliseconds() override { return ticks.elapsed(); }
    void Bullseye(double& x, double& y, double& size) override
    {
        x = BullsX;
        y = BullsY;
        size = TheaterSize;
    }
    std::int32_t AIColor() override { return 255; }
    bool RealLabelsVisible() override { return true; }
    void ServerClosed() override { closed = true; }
    void CycleArrived() override
    {
        // The frame is written and the same data copied in one step, with no message in between.
        // So recorded[i] holds what frame i + 1 of the tape must give back.
        if (recorder.Recording()) {
            recorder.ComputeRecData(dispatcher.Data());
            recorded.push_back(dispatcher.Data());
        }
        ++keepalives;
    }
    void RecordingFailed(const std::string& message) override { failures.push_back(message); }

    LinkDispatcher dispatcher{*this};
    TapeRecorder recorder;
    QElapsedTimer ticks;
    std::vector<LinkData> recorded;
    std::vector<std::string> failures;
    int keepalives = 0;
    bool closed = false;
};

// The program around the tape player: its own lists, the same bullseye.
class PlaybackProgram : public TapeProgram {
public:
    LinkData& Link() override { return link; }
    // No live session runs on the playback side, so opening a tape has no connection to end.
    bool Connected() override { return false; }
    void EndConnection() override {}
    void Bullseye(double& x, double& y, double& size) override
    {
        x = BullsX;
        y = BullsY;
        size = TheaterSize;
    }
    std::int32_t AIColor() override { return 255; }
    // Keeps a copy, since the player puts the next frame into the same link data.
    void PlotsChanged() override { shown.push_back(link); }
    TheaterServices& Theaters() override { return theaters; }

    LinkData link;
    std::vector<LinkData> shown;
    TheaterServices theaters;
};

// Compares one played frame with its live copy; the frame number serves the messages alone. The
// count checks come first because a missing plot would put the loops past the end of the played
// list. A failed count leaves this function, not the test that called it.
void ExpectSamePlots(const LinkData& played, const LinkData& live, std::size_t frame)
{
    ASSERT_EQ(played.AIPlots.Count(), live.AIPlots.Count()) << "frame " << frame;
    for (std::size_t i = 1; i <= live.AIPlots.Count(); ++i) {
        EXPECT_EQ(played.AIPlots[i], live.AIPlots[i]) << "frame " << frame << " AI " << i;
    }
    ASSERT_EQ(played.Clients.Count(), live.Clients.Count()) << "frame " << frame;
    for (std::size_t i = 1; i <= live.Clients.Count(); ++i) {
        const ClientPlot& p = played.Clients[i];
        const ClientPlot& l = live.Clients[i];
        EXPECT_EQ(p.ID, l.ID) << frame;
        EXPECT_EQ(p.Name, l.Name) << frame;
        EXPECT_EQ(p.X, l.X) << frame;
        EXPECT_EQ(p.Y, l.Y) << frame;
        EXPECT_EQ(p.Alt, l.Alt) << frame;
        EXPECT_EQ(p.Speed, l.Speed) << frame;
        EXPECT_EQ(p.PrevPos, l.PrevPos) << frame;
        EXPECT_EQ(p.History, l.History) << frame;
    }
}

// Three peers feed the server: an AWACS connection that receives, a sim that moves a client, and a
// reader that reports AI plots. What the AWACS peer receives goes through the dispatcher into the
// recorder, and the finished tape into the deck.
TEST(TapesEndToEnd, RecordedSessionPlaysBackTheSamePlotsInOrder)
{
    TempHome home;
    ServerProcess server(home);
    ASSERT_TRUE(server.Start(200));
    SystemClock clock;
    DisplaySide display(clock);

    std::optional<PlainPeer> awacs = PlainPeer::Connect(server.Port().Awacs);
    ASSERT_TRUE(awacs);
    ASSERT_TRUE(awacs->Send(Frame("NAWACS", "1")));
    // Set by hand, because the test passes the messages to the dispatcher itself.
    display.dispatcher.Data().Connected = true;
    std::optional<PlainPeer> sim = PlainPeer::Connect(server.Port().Sim);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(sim->Send(Frame("SIMNEW", "SIMA" + RS + "2") + Frame("ADDAIR", "1")));
    std::optional<PlainPeer> reader = PlainPeer::Connect(server.Port().Molvy);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->Send(Frame("AINEWC", "1")));

    // Messages go to the dispatcher as they come; between keepalives the peers move their aircraft.
    auto pump = [&](auto done) {
        // The condition is tested before each read, so one that already holds consumes no message.
        // Silence for HangMs or 2000 messages without success ends the wait with false.
        for (int guard = 0; guard < 2000 && !done(); ++guard) {
            std::optional<std::string> message = awacs->Next(std::chrono::milliseconds(HangMs()));
            if (!message) {
                return false;
            }
            // The zero byte is built with an explicit length, as a "\0" literal would append
            // nothing.
            display.dispatcher.DataArrival(*message + std::string(1, '\0'));
        }
        return done();
    };
    LinkData& live = display.dispatcher.Data();
    // The client must be known before the recording starts, so that its first frame already holds
    // it.
    ASSERT_TRUE(pump([&] { return live.Clients.Count() == 1; }));

    ASSERT_TRUE(display.recorder.RecordingStart(home.Path(), live.CycleMs, BullsX, BullsY));
    constexpr int Updates = 6;
    for (int update = 1; update <= Updates; ++update) {
        // Each update moves x on by 1000 and leaves y alone, which adds one point to the client's
        // history.
        ASSERT_TRUE(sim->Send(Frame("SIMLOC", "1" + RS + Slice12(40 * 3279.98 + update * 1000) + Slice12(30 * 3279.98) +
                                                  Slice12(25000))));
        // ZED11 comes first in the message but is plot 2 in the list. Its range runs from 6 to 11
        // and tells which update has arrived, while ABC11 stays at range 5.
        ASSERT_TRUE(reader->Send(Frame("AIUPDT", "1" + MemoryRecord("ZED11", 90, 5 + update, 25) +
                                                     MemoryRecord("ABC11", 180 + update, 5, 5))));
        // Taken before the wait, so that each update adds at least one frame and six updates give
        // at least six.
        const std::size_t framesBefore = display.recorded.size();
        ASSERT_TRUE(pump([&] {
            return live.AIPlots.Count() == 2 && static_cast<int>(live.AIPlots[2].Range) == 5 + update &&
                   live.Clients[1].History.Count() == static_cast<std::size_t>(update);
        })) << update;
        ASSERT_TRUE(pump([&] { return display.recorded.size() > framesBefore; })) << update;
    }
    const std::filesystem::path tape = display.recorder.TapePath();
    display.recorder.RecordingEnd(true);
    ASSERT_TRUE(display.failures.empty());
    const std::size_t frames = display.recorded.size();
    ASSERT_GE(frames, static_cast<std::size_t>(Updates));

    ScriptedPrompter prompter;
    PlaybackProgram program;
    QWidget content;
    TapeDeck deck(program, prompter, clock, home.Path(), &content);
    TapePlayerPanel& panel = *deck.Panel();
    prompter.QueueFile(FileChoice{QString::fromStdString(tape.string()), 1});
    QTest::mouseClick(panel.Command1, Qt::LeftButton);
    ASSERT_EQ(deck.Player().TapeFrameCount(), static_cast<std::int32_t>(frames));
    // Loading shows the first frame by itself, without the play button.
    ASSERT_EQ(program.shown.size(), 1u);
    EXPECT_EQ(panel.Label2->text().toStdString(), tape.filename().string());
    EXPECT_FALSE(panel.Command1->isEnabled());

    // The slider holds the exponent of the speed: 1 << 0 = 1 and 1 << 4 = 16.
    for (int k : {0, 4}) {
        panel.Slider1->setValue(k);
        EXPECT_EQ(panel.Frame1->title().toStdString(), k == 0 ? "Current Speed: x1" : "Current Speed: x16");
        // Emptied before playing, so neither the frame shown by the load nor the previous run is
        // counted.
        program.shown.clear();
        QTest::mouseClick(panel.Command2, Qt::LeftButton);
        EXPECT_TRUE(deck.Timer1().isActive());
        // Every frame after the first, then the rewind to frame 1.
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.shown.size() == frames; }, HangMs()))
            << "x" << (1 << k) << ": " << program.shown.size();
        EXPECT_FALSE(deck.Timer1().isActive());
        EXPECT_EQ(deck.Player().CurrentFrame(), 1);
        // Playing starts behind frame 1, so the shown list is one ahead of the recorded one. With
        // six frames, shown[0] to shown[4] are frames 2 to 6, and shown[5] is frame 1 again after
        // the rewind.
        for (std::size_t f = 1; f < frames; ++f) {
            ExpectSamePlots(program.shown[f - 1], display.recorded[f], f + 1);
        }
        ExpectSamePlots(program.shown.back(), display.recorded[0], 1);
    }
    EXPECT_TRUE(prompter.Calls().size() == 1); // the file dialog alone: no message box
    // Closing the tape clears the name and unlocks the load button, which was locked while the
    // tape was open.
    QTest::mouseClick(panel.Command6, Qt::LeftButton);
    EXPECT_EQ(panel.Label2->text().toStdString(), "No File");
    EXPECT_TRUE(panel.Command1->isEnabled());
    server.Terminate();
}

} // namespace
