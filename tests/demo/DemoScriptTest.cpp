// scripts/demo as a user runs it on a machine without a display (its display program is then
// kestrav_headless), on the programs of this build, in temporary demo folders and on free ports. A second
// demo on the same ports stops with a message and leaves the first one and its folder alone; a demo started
// again goes on with its folder; and the demo's feed, watched by a display client of the test's own for
// more than an hour of the aircraft's time at a faster clock, keeps every aircraft over the map, at sensible
// altitudes, with friends and foes, and does not end. A demo stopped by a signal to its process group (Ctrl+C,
// a closed terminal, SIGTERM) at any moment of its start ends every program it started at once, and its display
// and server end in order (no lock of theirs is left).
#include "display/base/SettingsFiles.h"
#include "display/link/FriendlyNames.h"
#include "display/link/LinkModels.h"
#include "tests/demo/DemoProcesses.h"
#include "tests/support/BusyProcesses.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// How many times faster than real time the aircraft fly in this test: an hour in 20 seconds.
constexpr int Clock = 180;
// Reports of each aircraft per hour of its time: every source reports every 2 seconds.
constexpr int ReportsPerHour = 1800;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The demo's aircraft at the test's faster clock.
const std::vector<std::pair<QString, QString>> FastClock = {{"DEMO_CLOCK", QString::number(Clock)}};

// The demo's server's process id, as its demo sees it: the pid after "dunmarle (pid ".
std::string ServerNamed(const std::string& message)
{
    const std::size_t at = message.find("dunmarle (pid ");
    return at == std::string::npos ? std::string() : message.substr(at, message.find(')', at) - at + 1);
}

// A display client of the test's own on the blue channel (as the demo's display connects): every message
// goes through the display program's readers, and every aircraft is checked as it comes.
class FeedWatcher {
public:
    FeedWatcher(int port, const fs::path& demoHome)
    {
        const SettingsLoad loaded = LoadSettings(demoHome);
        EXPECT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
        const TheaterRecord* theater = loaded.Values.Settings.CurrentTheater();
        if (theater != nullptr) {
            size_ = theater->Size;
            const BullseyeRecord& bulls = theater->Bullseyes[static_cast<std::size_t>(theater->CurrentBull)];
            bullsX_ = bulls.X;
            bullsY_ = bulls.Y;
        }
        // The demo's display marks its AI aircraft by the friendly names ("Auto Friends").
        const Result<OneBasedList<std::string>> friends = LoadFriendlyNames(demoHome);
        EXPECT_TRUE(friends.Ok());
        if (friends.Ok()) {
            friendly_ = *friends;
        }
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Read(); });
        socket_.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        if (socket_.waitForConnected(HangMs())) {
            socket_.write(QByteArray("NAWACS1", 8));
        }
    }

    // The reports of the source that has sent the fewest so far (each AI batch counts as one report of the
    // memory reader).
    int FewestReports() const
    {
        int fewest = aiBatches_;
        for (const auto& [name, count] : reports_) {
            fewest = std::min(fewest, count);
        }
        return reports_.size() < 4 ? 0 : fewest;
    }
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    const LinkData& Link() const { return link_; }
    const std::vector<std::string>& Faults() const { return faults_; }
    int FriendlyPlots() const { return friendlyPlots_; }
    int HostilePlots() const { return hostilePlots_; }
    int AIBatches() const { return aiBatches_; }
    double ClosestSimAircraftKm() const { return closestSim_; }
    // How far each aircraft's positions spread, the least of all: the aircraft move.
    double LeastTravelKm() const
    {
        double least = 1e9;
        for (const auto& [name, box] : spread_) {
            least = std::min(least, std::max(box[1] - box[0], box[3] - box[2]));
        }
        return spread_.empty() ? 0 : least;
    }

private:
    void Read()
    {
        buffer_ += socket_.readAll().toStdString();
        for (std::size_t nul; (nul = buffer_.find('\0')) != std::string::npos;) {
            const std::string message = buffer_.substr(0, nul);
            buffer_.erase(0, nul + 1);
            Handle(message.substr(0, 6), std::string_view(message).substr(std::min<std::size_t>(6, message.size())));
        }
    }

    void Fault(const std::string& text)
    {
        // Enough to tell what went wrong without flooding the report.
        if (faults_.size() < 20) {
            faults_.push_back(text);
        }
    }

    bool OnMap(double x, double y) const { return x > 0 && x < size_ && y > 0 && y < size_; }

    void Spread(const std::string& name, double x, double y)
    {
        auto [it, added] = spread_.try_emplace(name, std::array<double, 4>{x, x, y, y});
        std::array<double, 4>& box = it->second;
        box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
    }

    void Handle(const std::string& cmd, std::string_view data)
    {
        if (cmd == "NEWCLT") {
            AddAWASCClient(link_, data, true);
        } else if (cmd == "DELCLT") {
            Fault("a client left: " + std::string(data));
            DelAWACSClient(link_, data);
        } else if (cmd == "INDATA") {
            const std::size_t i = GetAWACSPosData(link_, data);
            if (i == 0) {
                Fault("a position of an unknown client: " + std::string(data));
                return;
            }
            const ClientPlot& c = link_.Clients[i];
            ++reports_[c.Name];
            Spread(c.Name, c.X, c.Y);
            if (!OnMap(c.X, c.Y) || c.Alt < 50 || c.Alt > 450) {
                Fault(c.Name + " at " + std::to_string(c.X) + ", " + std::to_string(c.Y) + " km, altitude " +
                      std::to_string(c.Alt) + "00 ft");
            }
            CheckSimAircraft();
        } else if (cmd == "AILOCA") {
            ++aiBatches_;
            const OneBasedList<AIPlot> plots = ParseAI(data, bullsX_, bullsY_, size_, friendly_);
            int friendly = 0;
            for (const AIPlot& p : plots) {
                friendly += p.Hostile == 0 ? 1 : 0;
                // MapY runs south from the north edge.
                Spread(p.Name, p.MapX, p.MapY);
                if (!OnMap(p.MapX, p.MapY) || p.Value < 50 || p.Value > 450) {
                    Fault(p.Name + " at " + std::to_string(p.MapX) + " km east, " + std::to_string(p.MapY) +
                          " km south of the north edge, value " + std::to_string(p.Value));
                }
            }
            friendlyPlots_ += friendly;
            hostilePlots_ += static_cast<int>(plots.Count()) - friendly;
            if (plots.Count() != 12 || friendly == 0 || friendly == static_cast<int>(plots.Count())) {
                Fault("a batch of " + std::to_string(plots.Count()) + " AI aircraft, " + std::to_string(friendly) +
                      " friendly");
            }
        }
    }

    // The two SIM aircraft stay apart, so that their labels do not cover each other.
    void CheckSimAircraft()
    {
        std::vector<const ClientPlot*> sim;
        for (const ClientPlot& c : link_.Clients) {
            if (c.Name.rfind("SIMA", 0) == 0 && (c.X != 0 || c.Y != 0)) {
                sim.push_back(&c);
            }
        }
        if (sim.size() == 2) {
            closestSim_ = std::min(closestSim_, std::hypot(sim[0]->X - sim[1]->X, sim[0]->Y - sim[1]->Y));
        }
    }

    QTcpSocket socket_;
    std::string buffer_;
    LinkData link_;
    OneBasedList<std::string> friendly_;
    double size_ = 0;
    double bullsX_ = 0;
    double bullsY_ = 0;
    std::map<std::string, int> reports_;
    std::map<std::string, std::array<double, 4>> spread_;
    std::vector<std::string> faults_;
    int aiBatches_ = 0;
    int friendlyPlots_ = 0;
    int hostilePlots_ = 0;
    double closestSim_ = 1e9;
};

TEST(DemoScript, ASecondDemoStopsAndTheFeedKeepsItsAircraftOverTheMapForMoreThanAnHour)
{
    TempHome temp;
    const int base = FreeBasePort();
    ASSERT_NE(base, 0) << "no four free ports in a row";
    const std::string ports = std::to_string(base) + " to " + std::to_string(base + 3);

    auto first = std::make_unique<DemoScript>(temp.Path() / "first", base, FastClock);
    ASSERT_TRUE(first->Says("The demo runs in")) << first->Output();
    EXPECT_NE(first->Output().find("its server listens on ports " + ports), std::string::npos) << first->Output();
    FeedWatcher feed(base + 2, first->Home());
    ASSERT_TRUE(feed.Connected());
    // Something of the user's in the running demo's folder.
    const fs::path tape = first->Home() / "TAPES" / "Mine.tap";
    std::ofstream(tape) << "recorded";

    // A second demo from the same folder on the same ports, and one from a folder of its own on the same
    // ports: each stops at once, names the taken port and the way to move it, and leaves the first demo and
    // its folder alone.
    DemoScript again(first->Home(), base, FastClock);
    EXPECT_EQ(again.Ended(), 1) << again.Output();
    EXPECT_NE(again.Output().find("a demo is running in " + first->Home().string()), std::string::npos)
        << again.Output();
    const std::string server = ServerNamed(again.Output());
    EXPECT_NE(server, "") << again.Output();
    EXPECT_NE(again.Output().find("Ports " + ports + " are taken by " + server), std::string::npos) << again.Output();
    // The ports are the running demo's own: ending what holds them is no advice to give.
    EXPECT_EQ(again.Output().find("End the program that holds them"), std::string::npos) << again.Output();

    DemoScript other(temp.Path() / "other", base, FastClock);
    EXPECT_EQ(other.Ended(), 1) << other.Output();
    EXPECT_NE(other.Output().find("the demo's server cannot listen on its ports"), std::string::npos) << other.Output();
    EXPECT_NE(other.Output().find("Ports " + ports + " are taken by " + server), std::string::npos) << other.Output();
    for (DemoScript* second : {&again, &other}) {
        EXPECT_NE(second->Output().find("DEMO_BASE_PORT"), std::string::npos) << second->Output();
    }
    // Its server said that it listens on no port, and no program of that demo runs on.
    EXPECT_NE(ReadAll(other.Home() / "dunmarle.out")
                  .find("The server could not listen on any port: it listens on none, so no peer can reach it."),
              std::string::npos)
        << ReadAll(other.Home() / "dunmarle.out");
    EXPECT_FALSE(GroupAlive(other.Pid()));
    EXPECT_EQ(ReadAll(tape), "recorded");

    // A program left on one port of a demo: the demo stops and names that port and its program, and its
    // server said which ports it does listen on.
    const int lone = FreeBasePort();
    ASSERT_NE(lone, 0);
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, static_cast<quint16>(lone + 2)));
    DemoScript held(temp.Path() / "held", lone, FastClock);
    EXPECT_EQ(held.Ended(), 1) << held.Output();
    EXPECT_NE(held.Output().find("Port " + std::to_string(lone + 2) + " is taken by "), std::string::npos)
        << held.Output();
    EXPECT_NE(held.Output().find("(pid " + std::to_string(::getpid()) + ")."), std::string::npos) << held.Output();
    EXPECT_NE(held.Output().find("DEMO_BASE_PORT=" + std::to_string(lone)), std::string::npos) << held.Output();
    const std::string listening = "it listens only on " + std::to_string(lone + 1) + " (validator players), " +
                                  std::to_string(lone + 3) + " (SIM clients), " + std::to_string(lone) +
                                  " (Molvy clients).";
    EXPECT_NE(ReadAll(held.Home() / "dunmarle.out").find(listening), std::string::npos)
        << ReadAll(held.Home() / "dunmarle.out");
    holder.close();

    // The first demo's feed for an hour and a quarter of the aircraft's time (25 s at its clock): nothing leaves
    // the map, nothing stops.
    const int hourAndAQuarter = ReportsPerHour * 5 / 4;
    EXPECT_TRUE(QTest::qWaitFor([&] { return feed.FewestReports() >= hourAndAQuarter; }, HangMs()))
        << feed.FewestReports() << " reports of the quietest source";
    EXPECT_EQ(feed.Faults(), std::vector<std::string>{});
    // Every player, SIM aircraft and AI aircraft of this demo once: nothing of the second demos joined it.
    std::map<std::string, int> clients;
    for (const ClientPlot& c : feed.Link().Clients) {
        ++clients[c.Name.rfind("SIMA", 0) == 0 ? "SIMA" : c.Name];
    }
    EXPECT_EQ(clients, (std::map<std::string, int>{{"Eagle 2", 1}, {"SIMA", 2}, {"Viper 1", 1}}));
    EXPECT_GT(feed.FriendlyPlots(), 0);
    EXPECT_GT(feed.HostilePlots(), 0);
    EXPECT_GT(feed.ClosestSimAircraftKm(), 50);
    // Orbits of some tens of km: the aircraft move, and not out of sight.
    EXPECT_GT(feed.LeastTravelKm(), 20);
    EXPECT_TRUE(feed.Connected());
    EXPECT_TRUE(first->Stop());
    first.reset();

    // Started again, the demo goes on with its folder and says so.
    DemoScript third(temp.Path() / "first", base, FastClock);
    EXPECT_TRUE(third.Says("The demo runs in")) << third.Output();
    EXPECT_NE(third.Output().find("goes on with its folder " + third.Home().string()), std::string::npos)
        << third.Output();
    EXPECT_EQ(ReadAll(tape), "recorded");
    EXPECT_TRUE(third.Stop());
}

// When the signal reaches the demo: a share of the time its start took until "The demo runs in" (before),
// some microseconds after that line (at: the script then starts its display program), or some milliseconds
// after it (after: the display runs).
struct StopMoment {
    enum Kind { Before, At, After } When;
    int Value;
    int Signal;
};

std::string Describe(const StopMoment& moment)
{
    const std::string signal = moment.Signal == SIGTERM ? "SIGTERM" : moment.Signal == SIGINT ? "SIGINT" : "SIGHUP";
    switch (moment.When) {
    case StopMoment::Before:
        return signal + " at " + std::to_string(moment.Value) + "% of the start";
    case StopMoment::At:
        return signal + " " + std::to_string(moment.Value) + " us after \"The demo runs in\"";
    case StopMoment::After:
        return signal + " " + std::to_string(moment.Value) + " ms after \"The demo runs in\"";
    }
    return signal;
}

TEST(DemoScript, AStoppedDemoEndsEveryProgramItStartedWhateverTheMoment)
{
    TempHome temp;
    const fs::path home = temp.Path() / "stopped";
    const int base = FreeBasePort();
    ASSERT_NE(base, 0) << "no four free ports in a row";
    // Beside a loaded machine the script is often put aside between two of its steps: just after it says
    // that the demo runs and before its display program has started, above all.
    const BusyProcesses busy(BusyProcesses::TwiceTheProcessors());
    const std::string runs = "The demo runs in";
    // Most at the moment the script starts its display program, where a signal was lost.
    const std::vector<StopMoment> moments = {
        {StopMoment::After, 300, SIGTERM}, {StopMoment::At, 0, SIGINT},  {StopMoment::Before, 50, SIGHUP},
        {StopMoment::At, 0, SIGTERM},      {StopMoment::At, 0, SIGHUP},  {StopMoment::At, 200, SIGTERM},
        {StopMoment::Before, 90, SIGINT},  {StopMoment::At, 0, SIGTERM}, {StopMoment::At, 1000, SIGHUP},
        {StopMoment::After, 30, SIGINT},   {StopMoment::At, 0, SIGTERM},
    };
    // How long the start takes until the demo runs, from the last start that got there.
    qint64 startMs = 0;
    for (const StopMoment& moment : moments) {
        SCOPED_TRACE(Describe(moment));
        QElapsedTimer since;
        since.start();
        DemoScript demo(home, base, FastClock);
        ASSERT_GT(demo.Pid(), 0);
        bool running = false;
        if (moment.When == StopMoment::Before) {
            // The line may come first on a fast start; the signal goes at the moment all the same.
            const qint64 at = startMs * moment.Value / 100;
            demo.SaysNow(runs, static_cast<int>(std::max<qint64>(0, at - since.elapsed())));
            while (since.elapsed() < at) {
            }
        } else {
            ASSERT_TRUE(demo.SaysNow(runs)) << demo.Output();
            startMs = since.elapsed();
            running = true;
            const auto from = std::chrono::steady_clock::now();
            const auto wait = moment.When == StopMoment::At ? std::chrono::microseconds(moment.Value)
                                                            : std::chrono::milliseconds(moment.Value);
            while (std::chrono::steady_clock::now() - from < wait) {
            }
        }
        demo.Signal(moment.Signal);
        // No program of the demo is left, the display program included, long before its hour is up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessesLeft(demo.Pid(), home).empty(); }, HangMs()))
            << "programs of the stopped demo run on:\n"
            << Named(ProcessesLeft(demo.Pid(), home)) << demo.Output();
        // The display and the server ended in order: neither left its lock in the folder.
        for (const char* lock : {"Kestrav.lock", "Dunmarle.lock"}) {
            EXPECT_FALSE(fs::exists(home / lock)) << lock << "\n" << demo.Output();
        }
        if (running) {
            // Its handler ended it, after its cleanup: with 128 + the signal's number.
            EXPECT_EQ(demo.Ended(), 128 + moment.Signal) << demo.Output();
        }
        EXPECT_EQ(demo.Output().find("Screenshot"), std::string::npos) << demo.Output();
    }
    EXPECT_GT(startMs, 0) << "no start got as far as running the demo";
}

} // namespace
