// The real server as a process, the display's application object in this process: fake peers feed the
// server, and the display's lists and drawn plots are checked.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "common/NumberText.h"
#include "display/link/ui/ClientsPanel.h"
#include "display/link/ui/ServerLink.h"
#include "display/mapview/PainterSurface.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ShellRules.h"
#include "display/shell/ui/KestravApp.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/PeerMessages.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <cstdio>

namespace {

// One AI aircraft as the reader sends it: bearing in degrees and range in nautical miles from the
// bullseye, and a value that the display shows tenfold, 25 becoming 250.
struct Aircraft {
    const char* Name;
    int Bearing;
    int Range;
    int Value;
};

// The display's clock as its cycles see it: each reading of the milliseconds is CycleMs later than the one
// before, and only a keepalive's arrival reads them here. Every cycle the display measures is then CycleMs,
// however far apart the machine's load puts two arrivals.
constexpr int CycleMs = 1250;

class CycleClock : public SystemClock {
public:
    // The readings are 1250, 2500, 3750 and so on. A second reading between two keepalives would
    // make the measured cycle 2500 and halve the speed that the test expects.
    std::int64_t Milliseconds() const override { return readMs_ += CycleMs; }

private:
    // Mutable, because the clock's interface reads the time through a const method while each
    // reading here moves it on.
    mutable std::int64_t readMs_ = 0;
};

class LinkEndToEnd : public ::testing::Test {
protected:
    // The order matters: the folder is written before the server and the application read it, the
    // link exists before the application that gets a pointer to it, and link and map receive the
    // application's context before it starts.
    void SetUp() override
    {
        DisplaySettings d = SampleProgramSettings();
        WriteProgramFolder(home, d, "0");
        ASSERT_TRUE(server.Start(1000));
        link = std::make_unique<ServerLink>(prompter, clock);
        KestravServices services;
        services.Map = &map;
        services.Link = link.get();
        app = std::make_unique<KestravApp>(KestravEnvironment{home.Path(), prompter, launcher, urls, clock, false},
                                           services);
        link->Attach(app->Context());
        map.Bind(app->Context());
        link->SetMap(&map);
        ASSERT_EQ(app->Start(), 0);
        app->Main()->resize(800, 600);
    }

    void TearDown() override
    {
        // The application is still null if SetUp stopped early, and a test may have ended it
        // already; Exit is called only when neither is the case.
        if (app != nullptr && !app->Finished()) {
            app->Exit();
        }
        server.Terminate();
    }

    // The bullseye at the surface's centre, zoom 1 (one pixel per km).
    void CentreOnBullseye()
    {
        const TheaterRecord& t = *app->Values().Settings.CurrentTheater();
        const BullseyeRecord& b = t.Bullseyes[static_cast<std::size_t>(t.CurrentBull)];
        map.View().Resolution = 1;
        // The view counts 15 units to a pixel and measures y from the north edge. For the sample
        // theater of 64 km with its bullseye at (32, 30) the centre becomes 32 * 15 = 480 and (64
        // - 30) * 15 = 510.
        map.View().ViewCenterX = b.X * 15;
        map.View().ViewCenterY = (t.Size - b.Y) * 15;
        map.DrawMap(false);
    }

    // Members are destroyed in reverse order, so the application goes before the link, map and
    // clock it points to, and the server before the folder it was given.
    TempHome home;
    ServerProcess server{home};
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    CycleClock clock;
    ShellMap map;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<KestravApp> app;
};

TEST_F(LinkEndToEnd, AiAndSimAircraftReachTheDisplay)
{
    app->Values().Settings.ConnPort = server.Port().Awacs;
    int asked = 0;
    // Answers the question for the channel without a dialog; 1 is the blue channel, as the caption
    // below shows. The counter proves that it is asked exactly once per connection.
    link->ChooseChannel = [&asked]() -> std::optional<std::uint8_t> {
        ++asked;
        return std::uint8_t{1};
    };
    link->ConnectToHost("127.0.0.1");
    // The wait runs Qt's event loop, which the display's socket needs to receive anything. HangMs
    // is only an upper limit; the wait ends as soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().Connected; }, HangMs()));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app->Main()->windowTitle().toStdString(), MainCaption() + " - BLUE CHANNEL");
    LinkData& data = link->Data();
    data.FriendlyList.Clear();
    // The entry is shorter than the name ABC11 and still has to make that aircraft friendly, while
    // AB11 and ZED11 remain hostile.
    data.FriendlyList.Add("ABC1");

    // Two SIM aircraft: the first flies, the second goes later.
    std::optional<PlainPeer> sim = PlainPeer::Connect(server.Port().Sim);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(sim->Send(Frame("SIMNEW", "SIMA" + RS + "2") + Frame("ADDAIR", "1") + Frame("ADDAIR", "2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.Clients.Count() == 2; }, HangMs())) << data.Clients.Count();
    for (const ClientPlot& c : data.Clients) {
        EXPECT_EQ(c.Name, "SIMA" + FormatNumberDot(c.ID, "0"));
        EXPECT_EQ(c.IP, "");
        EXPECT_NE(link->Panel()->Node(c.ID), nullptr);
    }
    const std::size_t flier = 1;

    // Positions: 30 km east, 40 km north, 25000 ft; then 1.852 km further north after two cycles.
    const double east = 30 * 3279.98;
    const double north = 40 * 3279.98;
    // North comes before east, then the altitude, each in a field of fixed width.
    ASSERT_TRUE(sim->Send(Frame("SIMLOC", "1" + RS + Slice12(north) + Slice12(east) + Slice12(25000))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.Clients[flier].X != 0; }, HangMs()));
    // The speed is worked out from the measured cycle, so the second position must not be sent
    // before the display has one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.CycleMs > 0; }, HangMs()));
    ASSERT_TRUE(
        sim->Send(Frame("SIMLOC", "1" + RS + Slice12(north + 1.852 * 3279.98) + Slice12(east) + Slice12(25000))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.Clients[flier].History.Count() == 2; }, HangMs()));
    const ClientPlot& v = data.Clients[flier];
    EXPECT_NEAR(v.X, 30, 1e-3);
    EXPECT_NEAR(v.Y, 41.852, 1e-3);
    EXPECT_EQ(v.Alt, 250);
    // The newest position is first in the history, so the second entry is the old one, at 40 km
    // north.
    EXPECT_NEAR(v.History[2].Y, 40, 1e-3);
    // One nautical mile in one cycle.
    EXPECT_EQ(data.CycleMs, CycleMs);
    // One nautical mile in 1250 ms is 3600 * 1000 / 1250 = 2880 knots.
    EXPECT_NEAR(v.Speed, 3600.0 * 1000.0 / CycleMs, 1.0);

    // AI aircraft: eight updates, each moving the aircraft one nautical mile further out.
    std::optional<PlainPeer> reader = PlainPeer::Connect(server.Port().Molvy);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->Send(Frame("AINEWC", "1")));
    const Aircraft aircraft[] = {{"ZED11", 90, 5, 25}, {"ABC11", 180, 5, 5}, {"AB11", 270, 5, 31}};
    for (int update = 1; update <= 8; ++update) {
        std::string records = "1";
        for (const Aircraft& a : aircraft) {
            records += MemoryRecord(a.Name, a.Bearing, a.Range + update, a.Value);
        }
        ASSERT_TRUE(reader->Send(Frame("AIUPDT", records)));
        // Waits for the range of this very update, 6 after the first and 13 after the eighth.
        // Checking only the number of plots would also accept the plots of the update before.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return data.AIPlots.Count() == 3 && std::lround(data.AIPlots[1].Range) == 5 + update; }, HangMs()))
            << update;
        // Each update adds the three replaced plots to the trail, which keeps six generations: 0
        // after the first update, 9 after the fourth, and 18 after both the seventh and the
        // eighth.
        EXPECT_EQ(data.AITrail.Count(), 3u * static_cast<std::size_t>(std::min(update - 1, 6))) << update;
    }
    // The sample theater: 64 km, current bullseye at (32, 30).
    const double size = 64;
    // Sorted by name, with names padded to ten characters. After eight updates each range is 5 + 8
    // = 13 nautical miles, or 24.076 km, so AB11 on bearing 270 lies at x = 32 - 24.076 = 7.924.
    // MapY counts from the north edge, hence 64 - 30 = 34 on the bullseye's own line.
    const struct {
        const char* Name;
        double MapX;
        double MapY;
        int Value;
        int Hostile;
    } expected[] = {{"AB11      ", 32 - 13 * 1.852, size - 30, 310, 1},
                    {"ABC11     ", 32, size - 30 + 13 * 1.852, 50, 0},
                    {"ZED11     ", 32 + 13 * 1.852, size - 30, 250, 1}};
    ASSERT_EQ(data.AIPlots.Count(), 3u);
    for (std::size_t i = 1; i <= 3; ++i) {
        const AIPlot& a = data.AIPlots[i];
        const auto& e = expected[i - 1];
        EXPECT_EQ(a.Name, e.Name);
        EXPECT_NEAR(a.MapX, e.MapX, 1e-3) << e.Name;
        EXPECT_NEAR(a.MapY, e.MapY, 1e-3) << e.Name;
        EXPECT_EQ(a.Value, e.Value) << e.Name;
        EXPECT_EQ(a.Hostile, e.Hostile) << e.Name;
        // Rows of the Qt list count from zero, the plots from one. A ticked row is a friendly
        // aircraft.
        EXPECT_EQ(link->Panel()->List1->item(static_cast<int>(i) - 1)->checkState(),
                  e.Hostile == 0 ? Qt::Checked : Qt::Unchecked);
    }

    // Pixels: the plots drawn over the map's snapshot in their colours.
    CentreOnBullseye();
    link->Data().Clients[flier].Color = 0x00C000;
    map.RedrawOverlay();
    const QImage image = static_cast<PainterSurface&>(map.Surface()).Image();
    const QImage snapshot = map.MapSnapshot();
    ASSERT_FALSE(image.isNull());
    const MapViewport& view = map.View();
    // Counts pixels of one colour in a square of 13 by 13 around a map position. A pixel counts
    // only if it differs from the snapshot, so a part of the map that happens to have the same
    // colour is not taken for a plot.
    auto countColour = [&](double x, double south, QRgb colour) {
        const int cx = static_cast<int>(view.PictureToSurfaceX(x, map.Surface().Width()) / 15);
        const int cy = static_cast<int>(view.PictureToSurfaceY(south, map.Surface().Height()) / 15);
        int n = 0;
        for (int y = cy - 6; y <= cy + 6; ++y) {
            for (int x2 = cx - 6; x2 <= cx + 6; ++x2) {
                if (image.valid(x2, y) && (image.pixel(x2, y) & 0xFFFFFF) == (colour & 0xFFFFFF) &&
                    (snapshot.isNull() || snapshot.pixel(x2, y) != image.pixel(x2, y))) {
                    ++n;
                }
            }
        }
        return n;
    };
    // The settings keep red in the lowest byte and blue in the third, the reverse of Qt's order.
    auto rgb = [](std::int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    const QRgb red = rgb(app->Values().Settings.AIColor);
    const QRgb blue = rgb(app->Values().Settings.AIColorFriends);
    ASSERT_NE(red, blue);
    const QRgb green = qRgb(0, 192, 0); // the player's colour
    EXPECT_GT(countColour(expected[0].MapX, expected[0].MapY, red), 4);
    EXPECT_GT(countColour(expected[1].MapX, expected[1].MapY, blue), 4);
    // The friendly plot must have no pixel in the hostile colour, not just fewer of them.
    EXPECT_EQ(countColour(expected[1].MapX, expected[1].MapY, red), 0);
    EXPECT_GT(countColour(30, size - 41.852, green), 4);

    // The SIM aircraft goes; the server's end ends the connection.
    ASSERT_TRUE(sim->Send(Frame("DELAIR", "2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.Clients.Count() == 1; }, HangMs()));
    // Queued before the server ends, because the box opens while the wait below runs the event
    // loop and needs its answer at once.
    prompter.QueueMessage(MsgResult::Ok);
    server.Terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->SocketOpen(); }, HangMs()));
    EXPECT_FALSE(data.Connected);
    EXPECT_TRUE(data.Clients.Empty());
    EXPECT_TRUE(data.AIPlots.Empty());
    EXPECT_EQ(app->Main()->windowTitle().toStdString(), MainCaption());
    bool boxShown = false;
    // Looks through all recorded prompts, so the box may come at any place among them.
    for (const PromptRecord& r : prompter.Calls()) {
        boxShown = boxShown || (r.Title == "Info" && r.Text == "The connection was closed by the server.");
    }
    EXPECT_TRUE(boxShown);
}

TEST_F(LinkEndToEnd, ValidatorPlayerOfTheWatchedSide)
{
    app->Values().Settings.ConnPort = server.Port().Awacs;
    link->ChooseChannel = []() -> std::optional<std::uint8_t> { return std::uint8_t{1}; };
    link->ConnectToHost("127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().Connected; }, HangMs()));
    LinkData& data = link->Data();
    std::optional<PlainPeer> red = PlainPeer::Connect(server.Port().Validator);
    std::optional<PlainPeer> blue = PlainPeer::Connect(server.Port().Validator);
    ASSERT_TRUE(red && blue);
    // The first character is the side, 2 for red and 1 for blue, and the name follows it directly.
    ASSERT_TRUE(red->Send(Frame("VALIDR", "2Mig 1")));
    ASSERT_TRUE(blue->Send(Frame("VALIDR", "1Viper 1")));
    // Skips other messages until the server's answer to the registration arrives. The time limit
    // applies to each message; when one runs out, the result is false.
    const auto answered = [](PlainPeer& player) {
        for (;;) {
            const std::optional<std::string> m = player.Next(std::chrono::milliseconds(HangMs()));
            if (!m) {
                return false;
            }
            if (m->rfind("VALCID", 0) == 0) {
                return true;
            }
        }
    };
    ASSERT_TRUE(answered(*red)) << "the server did not answer the red validator player";
    ASSERT_TRUE(answered(*blue)) << "the server did not answer the blue validator player";
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.Clients.Count() == 1; }, HangMs()));
    EXPECT_EQ(data.Clients[1].Name, "Viper 1");
    EXPECT_EQ(data.Clients[1].Status, "-");
    EXPECT_EQ(data.Clients[1].IP, "127.0.0.1");
    // Unlike the SIM message, the fields follow one another without separators. They are 40 km
    // north, 30 km east and 9000 feet, which the display shows as 90, in hundreds of feet.
    ASSERT_TRUE(blue->Send(Frame("F4LOCA", "1" + Slice12(40 * 3279.98) + Slice12(30 * 3279.98) + Slice12(9000))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.Clients[1].X != 0; }, HangMs()));
    // Both registrations were answered before the blue position was sent, so whatever the server told the
    // display about the red player came before that position: the red player is not shown on the blue
    // channel.
    ASSERT_EQ(data.Clients.Count(), 1u);
    EXPECT_NEAR(data.Clients[1].X, 30, 1e-3);
    EXPECT_NEAR(data.Clients[1].Y, 40, 1e-3);
    EXPECT_EQ(data.Clients[1].Alt, 90);
}

} // namespace
