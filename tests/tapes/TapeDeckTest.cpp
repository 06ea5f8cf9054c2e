// The tape player window and the recorder inside a program stand-in: buttons, scroll bar, speed slider,
// timer, and the boxes of a failing recording.
#include "display/link/ui/TapeDeck.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/ScriptedPrompter.h"
#include "common/ByteReader.h"
#include "display/link/TapeFile.h"
#include "display/link/ui/TapeHookup.h"
#include "display/shell/ui/MainWindow.h"
#include "display/theaters/TheaterServices.h"
#include "tests/support/TapeWriter.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace {

// Stands in for the program around the deck. Answers come from plain fields that a test sets
// beforehand, and the deck's calls leave their traces in the same fields: the menus' state, the
// light, and the number of frames shown.
struct Program : TapeProgram {
    LinkData& Link() override { return link; }
    bool Connected() override { return connected; }
    void EndConnection() override { connected = false; }
    void Bullseye(double& x, double& y, double& size) override
    {
        x = 10;
        y = 20;
        size = 100;
    }
    std::int32_t AIColor() override { return 255; }
    // Counts shown frames: a test reads it to tell one seek from two.
    void PlotsChanged() override { ++frames; }
    void SetRecordMenus(bool start, bool stop) override
    {
        startEnabled = start;
        stopEnabled = stop;
    }
    void ShowRecordingLight(bool on) override { light = on; }
    TheaterServices& Theaters() override { return theaters; }

    LinkData link;
    bool connected = true;
    int frames = 0;
    bool startEnabled = true;
    bool stopEnabled = false;
    bool light = false;
    TheaterServices theaters;
};

// Members are built in the order they are declared, and the deck takes references to the program,
// the prompter and the clock, so it has to stand below them. It is then also destroyed before
// them.
struct DeckFixture : ::testing::Test {
    // The body runs after the members are built, so the deck already exists when the clock gets
    // its time.
    DeckFixture() { clock.SetNow(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0))); }
    TempHome home;
    ManualClock clock;
    ScriptedPrompter prompter;
    Program program;
    QWidget content;
    TapeDeck deck{program, prompter, clock, home.Path(), &content};
    TapePlayerPanel& panel = *deck.Panel();
};

// Loads 40 frames, pages the scroll bar, moves to a frame from code, then plays at two speeds. The
// count of shown frames tells seeks apart: 1 after the load, 2 after the page step, 3 after
// ShowRecPoint.
TEST_F(DeckFixture, ScrollSeeksOnlyWhenTheUserMovesIt)
{
    std::vector<TapeWriterFrame> frames;
    for (int n = 1; n <= 40; ++n) {
        // Frame n carries second n, so the first frame has to show 10:00:01 in Label4.
        frames.push_back(TapeWriterFrame{TapeDate(2026, 12, 13, 10, 0, n), {}, {}});
    }
    const std::filesystem::path path = home.WriteFile("TAPES/seek.tap", TapeWriter::Tape(frames));
    // The choice has to be queued before the click, as the click asks for the file and loads it
    // before it returns.
    prompter.QueueFile(FileChoice{QString::fromStdString(path.string()), 1});
    QTest::mouseClick(panel.Command1, Qt::LeftButton);
    ASSERT_EQ(deck.Player().TapeFrameCount(), 40);
    EXPECT_EQ(program.frames, 1);
    EXPECT_EQ(panel.HScroll1->maximum(), 40);
    EXPECT_EQ(panel.Label3->text(), QStringLiteral("13/12/2026"));
    EXPECT_EQ(panel.Label4->text(), QStringLiteral("10:00:01"));

    // triggerAction acts like a user's move and emits actionTriggered, which a plain setValue does
    // not. From frame 1 one page forward lands on 1 + page.
    panel.HScroll1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int page = panel.HScroll1->pageStep();
    EXPECT_EQ(deck.Player().CurrentFrame(), 1 + page);
    EXPECT_EQ(program.frames, 2);

    // Showing a frame moves the bar without seeking again.
    deck.Player().ShowRecPoint(30);
    EXPECT_EQ(panel.HScroll1->value(), 30);
    EXPECT_EQ(program.frames, 3);

    // The slider: the caption and the tooltip follow, and a running timer takes the new interval.
    QTest::mouseClick(panel.Command2, Qt::LeftButton);
    // At the starting speed the interval is 1000 ms. Slider position 3 stands for 2^3 = 8 times
    // the speed, so the running timer goes to 1000 / 8 = 125 ms.
    EXPECT_EQ(deck.Timer1().interval(), 1000);
    panel.Slider1->setValue(3);
    EXPECT_EQ(panel.Frame1->title(), QStringLiteral("Current Speed: x8"));
    EXPECT_EQ(panel.Slider1->toolTip(), QStringLiteral("x8"));
    EXPECT_TRUE(deck.Timer1().isActive());
    EXPECT_EQ(deck.Timer1().interval(), 125);
    QTest::mouseClick(panel.Command3, Qt::LeftButton);
    EXPECT_FALSE(deck.Timer1().isActive());
    EXPECT_TRUE(panel.Command2->isEnabled());
    EXPECT_FALSE(panel.Command3->isEnabled());
}

// Indexing a tape lets events run: a quit that comes meanwhile waits until the tape is loaded (its first frame
// shown), and the end then runs once, from the main loop.
TEST_F(DeckFixture, AQuitDuringTheIndexWaitsUntilTheTapeIsLoaded)
{
    std::vector<TapeWriterFrame> frames;
    for (int n = 1; n <= 300; ++n) {
        // One frame a second across several minutes: n = 75 gives 10:01:15.
        frames.push_back(TapeWriterFrame{TapeDate(2026, 12, 13, 10, n / 60, n % 60), {}, {}});
    }
    const std::filesystem::path path = home.WriteFile("TAPES/long.tap", TapeWriter::Tape(frames));
    prompter.QueueFile(FileChoice{QString::fromStdString(path.string()), 1});
    BasicModalHost host;
    prompter.SetModalHost(&host);
    int ends = 0;
    // No frame count can be -1, so an end that has not run differs from one that ran before the
    // first frame.
    int shownAtEnd = -1;
    ApplicationEnd end([](QWidget*) { return false; },
                       [&] {
                           // The frame count is copied at the moment the end runs, before the loop
                           // is left with code 0. A value of 1 means the first frame was already
                           // on show.
                           ++ends;
                           shownAtEnd = program.frames;
                           EndApplication(0);
                       });
    host.SetEnd(&end);
    // The click waits for the loop to run, so the load happens inside it. The quit is queued
    // before the click, because the click does not return until the load is over.
    QTimer::singleShot(0, qApp, [&] {
        // Handled by the first event pass of the index.
        QTimer::singleShot(0, qApp, [&end] { end.Request(QuitFrom::Outside); });
        QTest::mouseClick(panel.Command1, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A quit that gets lost would leave the loop running for good; the watchdog leaves it with 1,
    // and the check for 0 fails instead.
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(HangMs());
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(shownAtEnd, 1) << "the end ran before the tape was loaded";
    EXPECT_EQ(deck.Player().TapeFrameCount(), 300);
}

// Runs one good recording, then two starts that must fail: one without a connection, one with a
// file in the folder's place.
TEST_F(DeckFixture, RecordingLocksTheLoadButtonAndFailuresAreTold)
{
    deck.RecordingStart();
    ASSERT_TRUE(deck.Recording());
    EXPECT_FALSE(panel.Command1->isEnabled());
    EXPECT_TRUE(program.light && program.stopEnabled && !program.startEnabled);
    deck.ComputeRecData();
    deck.ComputeRecData();
    // The connection drops before the recording ends, which is why the start menu stays off
    // afterwards too.
    program.connected = false;
    deck.RecordingEnd();
    EXPECT_TRUE(panel.Command1->isEnabled());
    EXPECT_FALSE(program.light || program.stopEnabled || program.startEnabled);
    // One frame for each of the two ComputeRecData calls.
    EXPECT_EQ(deck.Recorder().TapeFrameCount(), 2);
    EXPECT_TRUE(prompter.Calls().empty());

    // Not connected: nothing starts. Connected with a file where the folder should be: a box.
    deck.RecordingStart();
    EXPECT_FALSE(deck.Recording());
    program.connected = true;
    // The first recording left a folder of this name, which has to go before a plain file can take
    // the name.
    std::filesystem::remove_all(home.Path() / "TAPES");
    home.WriteFile("TAPES", "");
    deck.RecordingStart();
    EXPECT_FALSE(deck.Recording());
    // The box opens from the event loop: a failure may come from the socket's handlers.
    EXPECT_TRUE(prompter.Calls().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.Calls().empty(); }, HangMs()));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].Icon, MsgIcon::Critical);
    EXPECT_TRUE(prompter.Calls()[0].Text.contains(QStringLiteral("TAPES")));
    // A failed start must leave the deck as it was before: loading possible, light off.
    EXPECT_TRUE(panel.Command1->isEnabled());
    EXPECT_FALSE(program.light);
}

} // namespace

namespace {

struct NoCommands : MainWindowCommands {
    void RunCommand(const QString&) override {}
    void RunArrayCommand(MenuArray, int) override {}
    void ToggleChanged(ToolWindowId, bool) override {}
    bool CloseRequested() override { return true; }
};

// Clears the flag in the shared link data as well as counting, so the hookup sees the connection
// gone after the call.
struct CountingLink : LinkServices {
    explicit CountingLink(LinkData& data) : link(data) {}
    void Disconnect() override
    {
        ++disconnects;
        link.Connected = false;
    }
    LinkData& link;
    int disconnects = 0;
};

// The two ReloadBulls overloads are kept apart: the one with coordinates notes where the bullseye
// was placed, the one without counts returns to the theater's own.
struct CountingTheaters : TheaterServices {
    void ReloadBulls() override { ++restored; }
    void ReloadBulls(double x, double) override { placedX = x; }
    void DisableBullsAction(bool flag) override { actions = flag; }
    int restored = 0;
    double placedX = 0;
    bool actions = true;
};

// The deck inside the main window: menus, recording light, loading panel, and AI plots placed from the
// tape's own bullseye while it is open.
TEST(TapeHookupTest, DeckDrivesTheMainWindowAndUsesTheTapesBullseye)
{
    TempHome home;
    ManualClock clock;
    ScriptedPrompter prompter;
    SettingsRecord settings;
    TheaterRecord korea;
    korea.Size = 100;
    // The theater's bullseye (10, 20) differs from the (50, 60) of the tape below, so a result
    // shows which of the two was used.
    korea.Bullseyes.Add(BullseyeRecord{"B1", 10, 20});
    korea.CurrentBull = 1;
    settings.Maps.Add(korea);
    settings.CurrentMap = 1;
    LinkData link;
    CountingLink links(link);
    CountingTheaters theaters;
    NoCommands commands;
    MainWindow main(commands);
    int plotUpdates = 0;
    int clears = 0;
    TapeHookup hookup(
        settings, link, links, theaters, main, *main.MapSurface(), [&] { ++plotUpdates; }, [&] { ++clears; });
    QWidget content;
    TapeDeck deck(hookup, prompter, clock, home.Path(), &content);

    // Without a connection RecordingStart would start nothing.
    link.Connected = true;
    deck.RecordingStart();
    ASSERT_TRUE(deck.Recording());
    EXPECT_TRUE(main.Command(QStringLiteral("mnuStopRecording"))->isEnabled());
    EXPECT_FALSE(main.Command(QStringLiteral("mnuStartRec"))->isEnabled());
    // Picture 4 is the light while recording, 3 the light at rest.
    EXPECT_EQ(main.StatusLightPicture(StatusLight::Rec), 4);
    const std::filesystem::path recorded = deck.Recorder().TapePath();
    deck.RecordingEnd();
    EXPECT_EQ(main.StatusLightPicture(StatusLight::Rec), 3);
    EXPECT_TRUE(main.Command(QStringLiteral("mnuStartRec"))->isEnabled());
    // The header holds the theater's current bullseye.
    const std::string bytes = home.ReadFile("TAPES/" + recorded.filename().string());
    ByteReader in(bytes);
    // The field decoder starts behind the magic, so the reader has to be moved past it first.
    in.Skip(TapeMagic.size());
    TapeHeader header;
    ASSERT_TRUE(DecodeTapeHeaderFields(in, header));
    EXPECT_EQ(header.BullsX, 10);
    EXPECT_EQ(header.BullsY, 20);

    // The name is filled with blanks to ten characters. The plot lies at bearing 90, range 10,
    // from the tape's bullseye.
    TapeWriterFrame frame{TapeDate(2026, 12, 13, 10, 0, 0), {{"ZED11     ", 90, 10, 250, 0, 0, 1}}, {}};
    const std::filesystem::path tape = home.WriteFile("TAPES/other.tap", TapeWriter::Tape({frame}, 0, 0, 50, 60));
    prompter.QueueFile(FileChoice{QString::fromStdString(tape.string()), 1});
    QTest::mouseClick(deck.Panel()->Command1, Qt::LeftButton);
    ASSERT_EQ(link.AIPlots.Count(), 1u);
    // Range 10 is 10 * 1.852 = 18.52 on the map, due east, so x is 50 + 18.52 = 68.52. The y axis
    // is turned over by the size: 100 - 60 = 40. The theater's bullseye would give 28.52 and 80.
    EXPECT_FLOAT_EQ(link.AIPlots[1].MapX, 68.52f);
    EXPECT_FLOAT_EQ(link.AIPlots[1].MapY, 40.0f);
    EXPECT_EQ(theaters.placedX, 50);
    EXPECT_FALSE(theaters.actions);
    // The link was still connected, so opening the tape had to end the connection, once.
    EXPECT_EQ(links.disconnects, 1);
    EXPECT_EQ(plotUpdates, 1);
    EXPECT_FALSE(main.Command(QStringLiteral("mnuConnection"))->isEnabled());
    EXPECT_FALSE(hookup.Frame1->isVisible());
    EXPECT_EQ(hookup.ProgressBar1->value(), 100);

    // Closing the tape undoes what opening it did: the connection menu and the bullseye actions
    // come back, and the plots are cleared.
    QTest::mouseClick(deck.Panel()->Command6, Qt::LeftButton);
    EXPECT_TRUE(main.Command(QStringLiteral("mnuConnection"))->isEnabled());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(theaters.restored, 1);
    EXPECT_TRUE(theaters.actions);
    double x = 0;
    double y = 0;
    double size = 0;
    // With the tape closed the answer comes from the theater's current bullseye again.
    hookup.Bullseye(x, y, size);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(size, 100);
}

} // namespace
