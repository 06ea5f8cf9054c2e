// kestrav_loadbench: the display program under the load of a full session, measured.
//
//   kestrav_loadbench [--load PLAYERS:AI:HZ[,PLAYERS:AI:HZ...]] [--seconds S] [--width W] [--height H]
//
// Writes the demo program folder (tools/demo) on free ports (from DEMO_BASE_PORT when it is set, as in
// scripts/demo), starts the real "dunmarle" there and builds the display program in this process as its
// main() does (KestravProgram), on the offscreen screen, with the main window W x H pixels. The display
// connects on the blue channel; then for each load "dunmarle_feeder" (both programs are taken from this
// program's folder) feeds the server with that many validator players and AI aircraft at that rate for S
// seconds. One row per load, side by side:
// - the display's processor time per second of feed, as a share of one core (this process is the display:
//   what the feeder and the server use is not in it);
// - the map's redraws per second (overlay and full together; the full ones in brackets) and the paints of
//   the map window;
// - the messages handled per second (INDATA and AILOCA) against those the feeder sent;
// - the delay from a position leaving the feeder to the first paint of the map that shows it, p50 and p99;
// - what was still to handle when the feed stopped, and how long the display took to catch up.
// The load of the machine is printed too: the processor time is what counts on a shared machine.
#include "appkit/AppPath.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/UrlOpener.h"
#include "display/link/LinkModels.h"
#include "display/shell/ui/KestravProgram.h"
#include "tools/demo/DemoFolder.h"
#include "tools/loadtool/FeedStamps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long the display may take to handle what was sent before the feed stopped.
constexpr qint64 CatchUpLimitMs = 60000;

struct Load {
    int Players = 0;
    int Aircraft = 0;
    double RateHz = 0;
};

struct Options {
    std::vector<Load> Loads{{100, 500, 10}, {30, 100, 5}};
    double Seconds = 20;
    int Width = 1600;
    int Height = 1056;
};

struct Row {
    Load What;
    double CpuPercent = 0;
    double RedrawsPerSecond = 0;
    double FullPerSecond = 0;
    double PaintsPerSecond = 0;
    double HandledPerSecond = 0;
    double SentPerSecond = 0;
    double DelayP50 = 0;
    double DelayP99 = 0;
    long long NeverHandled = 0;
    double CatchUpMs = 0;
    bool CaughtUp = false;
    bool Dropped = false;
    std::string Failure;
};

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool PortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // As the server listens: a port whose last connections wait out their close is free.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

// A base port whose four ports are free.
int FreeBasePort()
{
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = 20000 + static_cast<int>(random() % 30000);
        if (PortFree(base) && PortFree(base + 1) && PortFree(base + 2) && PortFree(base + 3)) {
            return base;
        }
    }
    return 0;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--load") {
            o.Loads.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                Load load;
                if (std::sscanf(item.c_str(), "%d:%d:%lf", &load.Players, &load.Aircraft, &load.RateHz) != 3 ||
                    load.Players < 0 || load.Aircraft < 0 || !(load.RateHz > 0)) {
                    return false;
                }
                o.Loads.push_back(load);
            }
        } else if (key == "--seconds") {
            o.Seconds = std::atof(value.c_str());
        } else if (key == "--width") {
            o.Width = std::atoi(value.c_str());
        } else if (key == "--height") {
            o.Height = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    return !o.Loads.empty() && o.Seconds > 0;
}

// Stands between the map and the link's plot drawing: counts the redraws and notes, at each, the time stamps
// of the positions the picture is about to show; a paint of the map window then makes them seen.
class PictureWatch : public PlotLayer, public QObject {
public:
    PictureWatch(PlotLayer& plots, const LinkData& link, const MapView& map) : plots_(plots), link_(link), map_(map) {}

    // Called at every redraw, before the plots are drawn.
    std::function<void()> OnRedraw;
    long long Redraws = 0;
    long long FullRedraws = 0;
    long long Paints = 0;
    bool Measuring = false;
    std::vector<double> DelaysMs;

    void RepositAllPlots(DrawSurface& surface, const MapViewport& view) override
    {
        ++Redraws;
        if (map_.MapSnapshot().cacheKey() != snapshotKey_) {
            snapshotKey_ = map_.MapSnapshot().cacheKey();
            ++FullRedraws;
        }
        for (const ClientPlot& c : link_.Clients) {
            if (c.SlotId != 0 && c.Y != 0) {
                drawnPositions_[c.ID] = FeedStampOfNorthFeet(c.Y * LinkFeetPerKm);
            }
        }
        for (const AIPlot& a : link_.AIPlots) {
            if (const std::optional<long long> stamp = FeedStampOfAircraftName(a.Name)) {
                drawnBatch_ = *stamp;
            }
        }
        if (OnRedraw) {
            OnRedraw();
        }
        plots_.RepositAllPlots(surface, view);
    }
    void DrawAIPlots(DrawSurface& surface, const MapViewport& view) override { plots_.DrawAIPlots(surface, view); }
    void CalculateAndDrawPlotHistories(DrawSurface& surface, const MapViewport& view) override
    {
        plots_.CalculateAndDrawPlotHistories(surface, view);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            Painted();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Painted()
    {
        ++Paints;
        const long long now = NowMs();
        for (const auto& [id, stamp] : drawnPositions_) {
            long long& seen = seenPositions_[id];
            if (seen != stamp) {
                seen = stamp;
                if (Measuring) {
                    DelaysMs.push_back(static_cast<double>(FeedAgeMs(now, stamp, FeedPositionPeriodMs)));
                }
            }
        }
        if (drawnBatch_ >= 0 && drawnBatch_ != seenBatch_) {
            seenBatch_ = drawnBatch_;
            if (Measuring) {
                DelaysMs.push_back(static_cast<double>(FeedAgeMs(now, drawnBatch_, FeedNamePeriodMs)));
            }
        }
    }

    PlotLayer& plots_;
    const LinkData& link_;
    const MapView& map_;
    qint64 snapshotKey_ = 0;
    std::map<std::int16_t, long long> drawnPositions_;
    std::map<std::int16_t, long long> seenPositions_;
    long long drawnBatch_ = -1;
    long long seenBatch_ = -1;
};

// Runs the loads one after the other against the display and the server. It looks at the display both from
// a timer and from every redraw: a display that has fallen behind spends whole minutes in one read, during
// which only its redraws come back here.
class Runner {
public:
    Runner(const Options& options, int basePort, const std::filesystem::path& folder, KestravProgram& program,
           PictureWatch& watch)
        : options_(options), basePort_(basePort), folder_(folder), program_(program), watch_(watch)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Tick(); });
        poll_.start(20);
        watch_.OnRedraw = [this] { Tick(); };
        clock_.start();
    }

    std::vector<Row> Rows;
    // Called once every load has run, or when the display could not catch up with one (the rest is not run).
    std::function<void(bool completed)> Done;

private:
    enum class Phase { Connecting, Registering, WarmingUp, Measuring, CatchingUp, Between, Over };

    std::uint64_t Handled() const
    {
        const LinkDispatcher& d = program_.Link().Dispatcher();
        return d.Handled("INDATA") + d.Handled("AILOCA");
    }

    const Load& Current() const { return options_.Loads[current_]; }
    std::filesystem::path ReportFile() const { return folder_ / "feeder-report.txt"; }

    void Tick()
    {
        if (ticking_ || phase_ == Phase::Over) {
            return;
        }
        ticking_ = true;
        Step();
        ticking_ = false;
    }

    void Step()
    {
        ServerLink& link = program_.Link();
        const qint64 now = clock_.elapsed();
        if (!link.Data().Connected && (phase_ == Phase::Measuring || phase_ == Phase::CatchingUp)) {
            row_.Dropped = true;
        }
        switch (phase_) {
        case Phase::Connecting:
            if (link.Data().Connected) {
                StartLoad(now);
            } else if (now - phaseStart_ > 20000) {
                Fail("the display did not connect");
            }
            break;
        case Phase::Registering:
            if (static_cast<int>(link.Data().Clients.Count()) == Current().Players &&
                (Current().Aircraft == 0 || !link.Data().AIPlots.Empty())) {
                Enter(Phase::WarmingUp, now);
            } else if (now - phaseStart_ > 60000) {
                Fail("the players did not all appear");
            }
            break;
        case Phase::WarmingUp:
            if (now - phaseStart_ >= 1000) {
                Enter(Phase::Measuring, now);
                cpuStart_ = CpuSeconds();
                handledStart_ = Handled();
                redrawsStart_ = watch_.Redraws;
                fullStart_ = watch_.FullRedraws;
                paintsStart_ = watch_.Paints;
                watch_.DelaysMs.clear();
                watch_.Measuring = true;
            }
            break;
        case Phase::Measuring:
            if (now - phaseStart_ >= static_cast<qint64>(options_.Seconds * 1000)) {
                EndWindow(now);
            }
            break;
        case Phase::CatchingUp:
            CatchUp();
            break;
        case Phase::Between:
            if (now - phaseStart_ >= 1500) {
                ++current_;
                if (current_ == options_.Loads.size()) {
                    End(true);
                } else if (!link.Data().Connected) {
                    // The server gave the display up under the last load: connect again as a user would.
                    program_.App().RunArrayCommand(MenuArray::ConnList, 1);
                    Enter(Phase::Connecting, now);
                } else {
                    StartLoad(now);
                }
            }
            break;
        case Phase::Over:
            break;
        }
    }

    void Enter(Phase phase, qint64 now)
    {
        phase_ = phase;
        phaseStart_ = now;
    }

    void StartLoad(qint64 now)
    {
        row_ = Row{};
        row_.What = Current();
        sent_ = 0;
        handledBeforeFeed_ = Handled();
        std::error_code ec;
        std::filesystem::remove(ReportFile(), ec);
        feeder_ = std::make_unique<QProcess>();
        feeder_->setProgram(QCoreApplication::applicationDirPath() + "/dunmarle_feeder");
        feeder_->setArguments({"--validator", QString::number(basePort_ + 1), "--molvy", QString::number(basePort_),
                               "--players", QString::number(Current().Players), "--aircraft",
                               QString::number(Current().Aircraft), "--rate", QString::number(Current().RateHz),
                               "--seconds", QString::number(options_.Seconds + 1.5), "--side", "1", "--report",
                               QString::fromStdString(ReportFile().string())});
        feeder_->setProcessChannelMode(QProcess::ForwardedChannels);
        feeder_->start();
        Enter(Phase::Registering, now);
    }

    void EndWindow(qint64 now)
    {
        const double wall = static_cast<double>(now - phaseStart_) / 1000.0;
        row_.CpuPercent = 100.0 * (CpuSeconds() - cpuStart_) / wall;
        row_.HandledPerSecond = static_cast<double>(Handled() - handledStart_) / wall;
        row_.RedrawsPerSecond = static_cast<double>(watch_.Redraws - redrawsStart_) / wall;
        row_.FullPerSecond = static_cast<double>(watch_.FullRedraws - fullStart_) / wall;
        row_.PaintsPerSecond = static_cast<double>(watch_.Paints - paintsStart_) / wall;
        watch_.Measuring = false;
        row_.DelayP50 = Percentile(watch_.DelaysMs, 50);
        row_.DelayP99 = Percentile(watch_.DelaysMs, 99);
        Enter(Phase::CatchingUp, now);
    }

    // After the window: the feeder's report gives what it sent and when it stopped; the display has caught
    // up once it has handled as much.
    void CatchUp()
    {
        const long long now = NowMs();
        if (sent_ == 0) {
            std::ifstream report(ReportFile());
            long long positions = 0;
            long long batches = 0;
            double seconds = 0;
            std::string line;
            if (!std::getline(report, line) ||
                std::sscanf(line.c_str(),
                            "sent %lld positions and %lld batches of %*d aircraft in %lf s, ended at %lld", &positions,
                            &batches, &seconds, &feedEndMs_) != 4) {
                if (clock_.elapsed() - phaseStart_ > 30000) {
                    Fail("the feeder did not report");
                }
                return;
            }
            sent_ = static_cast<std::uint64_t>(positions + batches);
            row_.SentPerSecond = static_cast<double>(sent_) / seconds;
        }
        const std::uint64_t handled = Handled() - handledBeforeFeed_;
        if (handled >= sent_) {
            row_.CaughtUp = true;
            row_.CatchUpMs = static_cast<double>(std::max(0LL, now - feedEndMs_));
            Finish();
        } else if (now - feedEndMs_ > CatchUpLimitMs || row_.Dropped) {
            row_.CatchUpMs = static_cast<double>(now - feedEndMs_);
            row_.NeverHandled = static_cast<long long>(sent_ - handled);
            Rows.push_back(row_);
            // The display is still inside one read of its backlog: the other loads cannot be run.
            End(false);
        }
    }

    void Fail(const std::string& why)
    {
        row_.What = Current();
        row_.Failure = why;
        Finish();
    }

    void Finish()
    {
        Rows.push_back(row_);
        if (feeder_ != nullptr && feeder_->state() != QProcess::NotRunning) {
            feeder_->kill();
            feeder_->waitForFinished(5000);
        }
        Enter(Phase::Between, clock_.elapsed());
    }

    void End(bool completed)
    {
        phase_ = Phase::Over;
        poll_.stop();
        watch_.OnRedraw = nullptr;
        Done(completed);
    }

    const Options& options_;
    int basePort_;
    std::filesystem::path folder_;
    KestravProgram& program_;
    PictureWatch& watch_;
    QTimer poll_;
    QElapsedTimer clock_;
    Phase phase_ = Phase::Connecting;
    bool ticking_ = false;
    std::size_t current_ = 0;
    qint64 phaseStart_ = 0;
    std::unique_ptr<QProcess> feeder_;
    Row row_;
    double cpuStart_ = 0;
    std::uint64_t handledStart_ = 0;
    std::uint64_t handledBeforeFeed_ = 0;
    std::uint64_t sent_ = 0;
    long long feedEndMs_ = 0;
    long long redrawsStart_ = 0;
    long long fullStart_ = 0;
    long long paintsStart_ = 0;
};

void PrintRows(const std::vector<Row>& rows, const QSize& map, double seconds)
{
    std::printf("map %d x %d pixels, %.0f s of feed per load; machine load (1, 5, 15 min) %s\n", map.width(),
                map.height(), seconds, LoadAverage().c_str());
    std::printf("%-22s %10s %18s %8s %20s %18s  %s\n", "players + AI @ Hz", "CPU % core", "redraws/s (full)",
                "paints/s", "handled/s (sent/s)", "delay p50/p99 ms", "when the feed stopped");
    for (const Row& r : rows) {
        char load[64];
        std::snprintf(load, sizeof load, "%d + %d @ %g", r.What.Players, r.What.Aircraft, r.What.RateHz);
        if (!r.Failure.empty()) {
            std::printf("%-22s %s\n", load, r.Failure.c_str());
            continue;
        }
        char redraws[32];
        std::snprintf(redraws, sizeof redraws, "%.1f (%.1f)", r.RedrawsPerSecond, r.FullPerSecond);
        char handled[48];
        std::snprintf(handled, sizeof handled, "%.1f (%.1f)", r.HandledPerSecond, r.SentPerSecond);
        char delay[48];
        std::snprintf(delay, sizeof delay, "%.1f / %.1f", r.DelayP50, r.DelayP99);
        char end[160];
        if (r.CaughtUp) {
            std::snprintf(end, sizeof end, "all handled %.0f ms later", r.CatchUpMs);
        } else {
            std::snprintf(end, sizeof end, "%lld not handled %.0f s later%s", r.NeverHandled, r.CatchUpMs / 1000.0,
                          r.Dropped ? " (the server dropped the display)" : "");
        }
        std::printf("%-22s %10.1f %18s %8.1f %20s %18s  %s\n", load, r.CpuPercent, redraws, r.PaintsPerSecond, handled,
                    delay, end);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: kestrav_loadbench [--load PLAYERS:AI:HZ[,...]] [--seconds S] [--width W] "
                             "[--height H]\n");
        return 2;
    }
    // DEMO_BASE_PORT puts the server's four ports where scripts/demo puts them; else four free ones are found.
    const char* fixedBase = std::getenv("DEMO_BASE_PORT");
    const int base = fixedBase != nullptr ? std::atoi(fixedBase) : FreeBasePort();
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kestrav-loadbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "run");
    if (base <= 0 || base > 65532 || !PortFree(base) || !PortFree(base + 1) || !PortFree(base + 2) ||
        !PortFree(base + 3)) {
        std::fprintf(stderr, "kestrav_loadbench: no four free ports\n");
        return 1;
    }
    if (Status s = WriteDemoFolder(home, base); !s) {
        std::fprintf(stderr, "kestrav_loadbench: %s\n", s.Error().c_str());
        return 1;
    }
    ::setenv("HALVERN_HOME", home.c_str(), 1);
    ::setenv("HALVERN_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("HALVERN_PROMPTER", ("log:" + (home / "prompts.log").string()).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QProcess server;
    server.setProgram(QCoreApplication::applicationDirPath() + "/dunmarle");
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start();
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        listening = Accepts(base + 2);
        if (!listening) {
            ::usleep(50000);
        }
    }
    if (!listening) {
        std::fprintf(stderr, "kestrav_loadbench: the server did not start\n");
        server.kill();
        return 1;
    }

    std::unique_ptr<Prompter> prompter = MakePrompter();
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;
    int result = 0;
    {
        KestravProgram program({AppPath(), *prompter, launcher, urls, clock, false});
        KestravApp& kestrav = program.App();
        ShellMap& map = program.Map();
        ServerLink& link = program.Link();
        link.ChooseChannel = []() -> std::optional<std::uint8_t> { return std::uint8_t{1}; };
        if (const int failed = program.Start(); failed != 0 || !kestrav.Ran() || kestrav.Finished()) {
            // A start that failed, another display running from the folder (its box has told it; nothing was
            // measured), or an end that came during the start (with the end's own exit code).
            server.kill();
            if (failed != 0) {
                return failed;
            }
            if (!kestrav.Ran()) {
                std::fprintf(stderr, "kestrav_loadbench: the display did not run: another display runs from %s\n",
                             home.string().c_str());
                return 1;
            }
            return kestrav.ExitCode();
        }
        kestrav.Main()->resize(options.Width, options.Height);
        kestrav.Main()->show();
        link.SetAutoFriends(kestrav.Values().Settings.AutoFriends);
        // The whole theater in view: one pixel per km, centred on the theater's middle.
        MapViewport& view = map.View();
        view.ViewCenterX = DemoTheaterKm / 2 * view.TwipsPerPixelX;
        view.ViewCenterY = DemoTheaterKm / 2 * view.TwipsPerPixelY;
        map.ChangeRes(1, false);
        PictureWatch watch(link.Plots(), link.Data(), map);
        map.Data.Plots = &watch;
        if (map.Widget() != nullptr) {
            map.Widget()->installEventFilter(&watch);
        }
        kestrav.RunArrayCommand(MenuArray::ConnList, 1);

        Runner runner(options, base, home, program, watch);
        runner.Done = [&](bool completed) {
            PrintRows(runner.Rows, map.Widget() != nullptr ? map.Widget()->size() : QSize(), options.Seconds);
            for (const Row& r : runner.Rows) {
                if (!r.Failure.empty()) {
                    result = 1;
                }
            }
            if (!completed) {
                // The display is stuck in its backlog and this call comes from inside it: end here.
                std::printf("the display did not catch up: the other loads were not run\n");
                std::fflush(stdout);
                server.kill();
                server.waitForFinished(5000);
                std::error_code ec;
                std::filesystem::remove_all(home, ec);
                std::_Exit(1);
            }
            map.Data.Plots = &link.Plots();
            // This call may come from inside a redraw: the display ends from its event loop.
            QTimer::singleShot(0, &kestrav, [&kestrav] { kestrav.Exit(); });
        };
        // The display's own loop: its end (the Exit above) leaves it, with the end's own exit code, which is the
        // bench's unless the end went well and a load failed.
        if (const int ended = RunEventLoop(); ended != 0) {
            result = ended;
        }
    }
    server.terminate();
    server.waitForFinished(10000);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
