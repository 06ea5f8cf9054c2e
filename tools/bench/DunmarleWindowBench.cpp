// dunmarle_windowbench: the relay's delay of the AI batches while the server's windows go and come back.
//
//   dunmarle_windowbench [--cycle-ms MS] [--hold-ms MS] [--displays N] [--seconds S]
//
// Runs under its own X server with a window manager (scripts/with-xvfb --wm). Builds the server in this
// process as its main() does (DunmarleProgram), in a temporary program folder on free loopback ports, shows
// its main window and starts "dunmarle_loadtool" (from this program's folder) against it: N displays receive
// 200 AI aircraft at 10 Hz for S seconds, and the load tool prints the delays of the AI batches from the
// reader's send to each display (p50, p90, p99, largest). Meanwhile, every cycle-ms (0: never), the server's
// main window goes and comes back as around a dialog that hides it (the options) closed at once: it is
// shown again a moment after its hide, while the window manager is still taking it out of its frame. With
// hold-ms the window manager is held (stopped) for that long from each cycle on, as a window manager busy
// elsewhere is. Printed besides: the cycles run and the longest of them, the longest pass of this process's
// event loop, and whether the main window came back on the screen at the end (within 5 s of the last cycle).
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/UrlOpener.h"
#include "platform/Pinger.h"
#include "server/validation/ui/DunmarleProgram.h"
#include "tests/support/WindowManagerHold.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// How long the main window is given to come back on the screen once the cycles stop.
constexpr int EndMs = 5000;

struct Options {
    int CycleMs = 250;
    int HoldMs = 0;
    int Displays = 100;
    int Seconds = 20;
};

// Four free loopback ports, all held until all are known, so that they differ.
std::array<int, 4> FreePorts()
{
    std::array<QTcpServer, 4> probes;
    std::array<int, 4> ports{};
    for (std::size_t i = 0; i < probes.size(); ++i) {
        probes[i].listen(QHostAddress::LocalHost, 0);
        ports[i] = probes[i].serverPort();
    }
    return ports;
}

bool Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--cycle-ms") {
            o.CycleMs = std::max(0, value);
        } else if (key == "--hold-ms") {
            o.HoldMs = std::max(0, value);
        } else if (key == "--displays") {
            o.Displays = std::clamp(value, 1, 3000);
        } else if (key == "--seconds") {
            o.Seconds = std::max(1, value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

// The main window goes and comes back at once, as around a dialog that hides it (the options) closed at once.
void Cycle(VldSrvForm1& window)
{
    window.hide();
    window.show();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: dunmarle_windowbench [--cycle-ms MS] [--hold-ms MS] [--displays N] [--seconds S]\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "dunmarle_windowbench: run it under an X server with a window manager "
                             "(scripts/with-xvfb --wm)\n");
        return 2;
    }
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("dunmarle-windowbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "run");
    const std::array<int, 4> ports = FreePorts();
    const int awacs = ports[0];
    const int molvy = ports[1];
    {
        std::ofstream ini(home / "Dunmarle.ini", std::ios::binary);
        ini << "[OPTIONS]\r\nKestrav_PORT=" << awacs << "\r\nMolvy_PORT=" << molvy << "\r\nVALIDATOR_PORT=" << ports[2]
            << "\r\nSIMULATOR_PORT=" << ports[3] << "\r\n";
        std::ofstream common(home / "common.ini", std::ios::binary);
        common << "[GENERAL]\r\nAUTOUPDATE=0\r\n";
    }
    ::setenv("HALVERN_HOME", home.c_str(), 1);
    ::setenv("HALVERN_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("HALVERN_PROMPTER", ("log:" + (home / "prompts.log").string()).c_str(), 1);
    std::unique_ptr<Prompter> prompter = MakePrompter();
    QtProgramLauncher launcher;
    SystemClock clock;
    DesktopUrlOpener opener;
    IcmpPinger pinger;
    int cycles = 0;
    qint64 longestPassMs = 0;
    qint64 longestCycleMs = 0;
    bool shownAtEnd = false;
    QString report;
    int ended = 0;
    {
        DunmarleProgram program({home, *prompter, launcher, clock, opener, pinger});
        program.Start();
        VldSrvForm1& window = program.Window();

        // The longest pass: the largest gap between two ticks of a timer that asks for one every millisecond.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (sinceTick.isValid()) {
                longestPassMs = std::max(longestPassMs, sinceTick.elapsed());
            }
            sinceTick.start();
        });

        const pid_t manager = WindowManagerPid();
        std::unique_ptr<WindowManagerHold> hold;
        QTimer cycler;
        QObject::connect(&cycler, &QTimer::timeout, [&] {
            if (options.HoldMs > 0 && manager > 0 && hold == nullptr) {
                hold = std::make_unique<WindowManagerHold>(manager);
                QTimer::singleShot(options.HoldMs, [&] { hold.reset(); });
            }
            QElapsedTimer took;
            took.start();
            Cycle(window);
            longestCycleMs = std::max(longestCycleMs, took.elapsed());
            ++cycles;
        });

        QProcess load;
        load.setProgram(QCoreApplication::applicationDirPath() + "/dunmarle_loadtool");
        load.setArguments({"--relay", QString("%1:%2@%3").arg(awacs).arg(molvy).arg(::getpid()), "--displays",
                           QString::number(options.Displays), "--seconds", QString::number(options.Seconds)});
        load.setProcessChannelMode(QProcess::MergedChannels);
        // Once the load tool is done the cycles stop and the window manager runs again; the main window is
        // given EndMs to come back on the screen, looked for at every pass of the event loop.
        QTimer end;
        QDeadlineTimer endBound;
        QObject::connect(&end, &QTimer::timeout, [&] {
            shownAtEnd = window.isVisible() && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
            if (shownAtEnd || endBound.hasExpired()) {
                end.stop();
                window.Exit();
            }
        });
        QObject::connect(&load, &QProcess::finished, [&] {
            cycler.stop();
            ticker.stop();
            hold.reset();
            report = QString::fromLocal8Bit(load.readAll());
            endBound.setRemainingTime(EndMs);
            end.start(0);
        });
        load.start();
        // The load tool warms up (every display served, then three seconds) before it measures; the windows
        // go and come back all along.
        ticker.start(1);
        if (options.CycleMs > 0) {
            cycler.start(options.CycleMs);
        }
        // The server's own loop: its end (the Exit above) leaves it, with the end's own exit code.
        ended = RunEventLoop();
    }
    std::printf("%s", report.toLocal8Bit().constData());
    std::printf("server windows: %d cycles every %d ms%s, the longest %lld ms; longest event-loop pass %lld ms; main "
                "window %s at the end\n",
                cycles, options.CycleMs,
                options.HoldMs > 0 ? (", window manager held " + std::to_string(options.HoldMs) + " ms each").c_str()
                                   : "",
                static_cast<long long>(longestCycleMs), static_cast<long long>(longestPassMs),
                shownAtEnd ? "on the screen" : "NOT on the screen");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return ended;
}
