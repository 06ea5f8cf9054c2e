// Recording inside the display's application object, against the real server with fake peers: the main
// window's recording command starts a tape, every keepalive adds a frame, and each way a recording ends
// (its menu command, a disconnect, the program's end) leaves a complete tape that the player window loads.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "common/ByteReader.h"
#include "display/link/TapeFile.h"
#include "display/link/ui/ClientsPanel.h"
#include "display/link/ui/ServerLink.h"
#include "display/link/ui/TapeDeck.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"
#include "display/theaters/ui/TheaterTools.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/PeerMessages.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>

namespace {

// The link's clock. The link reads the milliseconds once per keepalive, to measure the cycle, so the
// number of reads counts the keepalives the display handled.
class KeepaliveCountingClock : public Clock {
public:
    QDateTime Now() const override { return system_.Now(); }
    std::int32_t TickCount() const override { return system_.TickCount(); }
    std::int64_t Milliseconds() const override
    {
        ++Keepalives;
        return system_.Milliseconds();
    }
    // Mutable because Milliseconds() is const and still has to count.
    mutable int Keepalives = 0;

private:
    SystemClock system_;
};

enum class RecordingStop { StopCommand, DisconnectCommand, ProgramEnd };

// One row of the parameter table: how the recording ends, and whether a new one can be started
// right afterwards.
struct StopCase {
    const char* Name;
    RecordingStop How;
    bool StartEnabledAfter; // "Star&t Recording" once the recording ended
};

class RecordingEndToEnd : public ::testing::TestWithParam<StopCase> {
protected:
    // The order matters. The program folder exists before the server and the application start,
    // the link and the map get their context from the application object before Start(), and the
    // tape deck is attached after Start(), once the theaters it needs are there.
    void SetUp() override
    {
        WriteProgramFolder(home, SampleProgramSettings(), "0");
        ASSERT_TRUE(server.Start(200));
        link = std::make_unique<ServerLink>(prompter, linkClock);
        KestravServices services;
        services.Map = &map;
        services.Link = link.get();
        app = std::make_unique<KestravApp>(KestravEnvironment{home.Path(), prompter, launcher, urls, appClock, false},
                                           services);
        link->Attach(app->Context());
        map.Bind(app->Context());
        link->SetMap(&map);
        ASSERT_EQ(app->Start(), 0);
        ASSERT_NE(app->Theaters(), nullptr);
        link->AttachTapes(*app->Theaters());
        ASSERT_NE(link->Deck(), nullptr);
    }

    // Runs even when an assertion in SetUp() stopped it early, so the application may not exist
    // yet; in the program-end case it has already finished. It leaves before the server is
    // stopped.
    void TearDown() override
    {
        if (app != nullptr && !app->Finished()) {
            app->Exit();
        }
        server.Terminate();
    }

    QAction* Command(const char* name) const { return app->Main()->Command(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the application goes before the link, the map,
    // the clocks and the prompter it was given, and the server goes before its folder.
    TempHome home;
    ServerProcess server{home};
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    SystemClock appClock;
    KeepaliveCountingClock linkClock;
    ShellMap map;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<KestravApp> app;
};

TEST_P(RecordingEndToEnd, EveryKeepaliveOfTheRecordingIsOnTheTape)
{
    TapeDeck& deck = *link->Deck();
    TapePlayerPanel& panel = *deck.Panel();
    EXPECT_TRUE(app->Tool(ToolWindowId::Rec)->Content()->isAncestorOf(&panel));
    EXPECT_FALSE(Command("mnuStartRec")->isEnabled());

    // The server's ports are known once it has started, so the port is put into the settings here,
    // and the channel is chosen by a callback instead of a user.
    app->Values().Settings.ConnPort = server.Port().Awacs;
    link->ChooseChannel = [] { return std::optional<std::uint8_t>(1); };
    link->ConnectToHost("127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->Data().Connected; }, HangMs()));

    // One SIM aircraft and one AI aircraft, both kept for the whole recording.
    LinkData& live = link->Data();
    // Each step waits for its effect in the link's lists before the next one. The recording must
    // not start before both aircraft have arrived, because the frames are checked for exactly one
    // of each.
    std::optional<PlainPeer> sim = PlainPeer::Connect(server.Port().Sim);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(sim->Send(Frame("SIMNEW", "SIMA" + RS + "1") + Frame("ADDAIR", "1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.Clients.Count() == 1; }, HangMs()));
    ASSERT_TRUE(sim->Send(Frame("SIMLOC", "1" + RS + Slice12(40 * 3279.98) + Slice12(30 * 3279.98) + Slice12(25000))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.Clients[1].X != 0; }, HangMs()));
    std::optional<PlainPeer> reader = PlainPeer::Connect(server.Port().Molvy);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->Send(Frame("AINEWC", "1")));
    ASSERT_TRUE(reader->Send(Frame("AIUPDT", "1" + MemoryRecord("ZED11", 90, 6, 25))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.AIPlots.Count() == 1; }, HangMs()));
    const std::string simName = live.Clients[1].Name;
    ASSERT_TRUE(Command("mnuStartRec")->isEnabled());
    Command("mnuStartRec")->trigger();
    // Read straight after the command, with no wait in between, so the difference taken later
    // counts the keepalives of the recording alone.
    const int keepalivesBefore = linkClock.Keepalives;
    ASSERT_TRUE(deck.Recording());
    EXPECT_FALSE(Command("mnuStartRec")->isEnabled());
    EXPECT_TRUE(Command("mnuStopRecording")->isEnabled());
    EXPECT_EQ(app->Main()->StatusLightPicture(StatusLight::Rec), 4);
    EXPECT_FALSE(panel.Command1->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return linkClock.Keepalives >= keepalivesBefore + 4; }, HangMs()));

    const StopCase& c = GetParam();
    // Exit() ends the program but leaves the application object alive, so its commands, status
    // light and player panel can still be examined below.
    switch (c.How) {
    case RecordingStop::StopCommand:
        Command("mnuStopRecording")->trigger();
        break;
    case RecordingStop::DisconnectCommand:
        Command("mnuDisconnect")->trigger();
        break;
    case RecordingStop::ProgramEnd:
        app->Exit();
        ASSERT_TRUE(app->Finished());
        break;
    }
    // Taken before anything waits again, since a later keepalive would be counted without having a
    // frame on the tape.
    const int keepalives = linkClock.Keepalives - keepalivesBefore;
    EXPECT_FALSE(deck.Recording());
    EXPECT_EQ(Command("mnuStartRec")->isEnabled(), c.StartEnabledAfter);
    EXPECT_FALSE(Command("mnuStopRecording")->isEnabled());
    EXPECT_EQ(app->Main()->StatusLightPicture(StatusLight::Rec), 3);
    EXPECT_TRUE(panel.Command1->isEnabled());
    // The other two endings also close the connection, so waiting for further keepalives there
    // would run into the time limit.
    if (c.How == RecordingStop::StopCommand) {
        // Still connected: the keepalives that follow add nothing to the closed tape.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return linkClock.Keepalives >= keepalivesBefore + keepalives + 2; }, HangMs()));
    }

    std::vector<std::filesystem::path> tapes;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path() / "TAPES")) {
        tapes.push_back(entry.path());
    }
    ASSERT_EQ(tapes.size(), 1u);
    const std::string bytes = home.ReadFile("TAPES/" + tapes[0].filename().string());
    ASSERT_TRUE(HasTapeMagic(bytes));
    ByteReader in(bytes);
    // The header's fields begin after the first nine bytes.
    in.Skip(9);
    TapeHeader header;
    ASSERT_TRUE(DecodeTapeHeaderFields(in, header));
    // The number of frames is known when the recording ends, so a matching count shows that the
    // header was completed at that point.
    EXPECT_EQ(header.FrameCount, keepalives);
    EXPECT_GT(header.CycleMs, 0);
    const TheaterRecord& theater = *app->Values().Settings.CurrentTheater();
    const BullseyeRecord& bulls = theater.Bullseyes[static_cast<std::size_t>(theater.CurrentBull)];
    EXPECT_EQ(header.BullsX, bulls.X);
    EXPECT_EQ(header.BullsY, bulls.Y);
    int frames = 0;
    // Decoding until the input is used up also shows that the tape has no cut-off frame and
    // nothing behind the last one.
    while (!in.AtEnd()) {
        TapeFrame frame;
        ASSERT_TRUE(DecodeTapeFrame(in, frame)) << in.Error();
        ++frames;
        ASSERT_EQ(frame.Clients.Count(), 1u) << frames;
        EXPECT_EQ(frame.Clients[1].Name, simName) << frames;
        ASSERT_EQ(frame.AI.Count(), 1u) << frames;
    }
    EXPECT_EQ(frames, keepalives);

    // The player window of the same program loads it: a connection still open ends, the first frame fills
    // the link's lists and the clients window, and closing the tape empties them.
    prompter.QueueFile(FileChoice{QString::fromStdString(tapes[0].string()), 1});
    // The click asks for a file and gets the choice queued just before, so the queue has to be
    // filled first.
    panel.Command1->click();
    ASSERT_EQ(deck.Player().TapeFrameCount(), keepalives);
    EXPECT_FALSE(live.Connected);
    EXPECT_FALSE(Command("mnuConnection")->isEnabled());
    ASSERT_EQ(live.Clients.Count(), 1u);
    EXPECT_EQ(live.Clients[1].DisplayName, "Airplane1");
    ASSERT_EQ(live.AIPlots.Count(), 1u);
    ClientsPanel& clients = *link->Panel();
    EXPECT_NE(clients.Node(live.Clients[1].ID), nullptr);
    ASSERT_EQ(clients.List1->count(), 1);
    EXPECT_EQ(clients.List1->item(0)->text().trimmed().toStdString(), "ZED11");

    // This button closes the tape, which gives the connection command back as well.
    panel.Command6->click();
    EXPECT_EQ(live.Clients.Count(), 0u);
    EXPECT_EQ(live.AIPlots.Count(), 0u);
    EXPECT_EQ(clients.TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(clients.List1->count(), 0);
    EXPECT_TRUE(Command("mnuConnection")->isEnabled());
    // A file choice is the one kind of prompt expected, so an error message or question anywhere
    // in the run fails the test.
    for (const PromptRecord& call : prompter.Calls()) {
        EXPECT_EQ(call.Kind, PromptKind::OpenFile) << call.Text.toStdString();
    }
}

// After a disconnect or the program's end there is no connection left to record, so starting stays
// disabled; after the stop command the link is still connected.
const StopCase StopCases[] = {
    {"StopCommand", RecordingStop::StopCommand, true},
    {"DisconnectCommand", RecordingStop::DisconnectCommand, false},
    {"ProgramEnd", RecordingStop::ProgramEnd, false},
};

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Ends, RecordingEndToEnd, ::testing::ValuesIn(StopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.Name); });

} // namespace
