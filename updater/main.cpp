// Pellwick, the updater.
#include "appkit/AppPath.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/DisplayCheck.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "updater/ui/PellwickProgram.h"

#include <QApplication>

#include <cstdio>
#include <optional>

#ifndef _WIN32
#include <csignal>
#endif

namespace {

// Holds SIGTERM, SIGINT and SIGHUP back from the program's first line until its handlers are in place (Release): the
// toolkit may write to the error output as it starts (where XDG_RUNTIME_DIR is not set, it says so), and a signal
// that comes once anything is written there is to get the updater's line and code, not end it unheard. A signal
// held back meanwhile is taken as soon as the handlers are there. Threads that the toolkit starts meanwhile keep them
// held, so they come to the program's own thread. A program that ends before (no display) ends with its own line and
// code, and what was held back goes with it.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld()
    {
#ifndef _WIN32
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGHUP);
        held_ = pthread_sigmask(SIG_BLOCK, &held, &before_) == 0;
#endif
    }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

    void Release()
    {
#ifndef _WIN32
        if (held_) {
            pthread_sigmask(SIG_SETMASK, &before_, nullptr);
            held_ = false;
        }
#endif
    }

private:
#ifndef _WIN32
    sigset_t before_{};
    bool held_ = false;
#endif
};

} // namespace

int main(int argc, char** argv)
{
    TerminationSignalsHeld held;
    // The updater is nothing without its windows: where no display can be opened it ends here, with a line that says
    // why, before it takes a lock or makes a file (Qt would abort with advice that does not fit, or wait for ever on
    // a display that does not answer).
    DisplayCheck display(argc, argv);
    if (!DisplayOpensOrSay("pellwick", display)) {
        return ExitNoDisplay;
    }
    QApplication application(display.ArgumentCount(), display.Arguments());
    display.Release();
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    // The run decides when it ends (closing the window is one of the ways).
    QApplication::setQuitOnLastWindowClosed(false);

    // SIGTERM, SIGINT and SIGHUP (a closed terminal) end the updater as its window's close box does, and the run says
    // so in a line with its code. They are held back until the handlers are here (see above), so that once anything
    // is on the error output a signal gets the updater's own line and code. Signals are read on the event loop,
    // which runs once the run has started (or in a box of its start, once the run is there).
    UpdaterRun* running = nullptr;
    std::optional<int> early;
    TerminationSignals termination([&running, &early](int signal) {
        if (running != nullptr) {
            running->EndBySignal(TerminationSignalName(signal));
        } else if (!early) {
            early = signal;
        }
    });
    held.Release();
    if (!termination.Ok()) {
        std::fprintf(stderr, "%s\n", termination.Error().toLocal8Bit().constData());
    }

    // On a platform that shows no window to anyone its boxes go to the error output, and nobody can agree to what
    // the updater would do: every question takes the answer that changes nothing, and the run only asks the site,
    // says what it found and ends (UpdaterRun). A test that stands for the person (HALVERN_PROMPTER) answers as one.
    std::unique_ptr<Prompter> prompter = MakePrompter(display.Shows(), LogPrompter::Answers::ChangeNothing);
    const bool unseen = BoxesGoToErrorOutput(*prompter);
    if (unseen) {
        std::fprintf(stderr,
                     "pellwick: %s to anyone, so nobody can agree to an update here: each box goes to the error "
                     "output and every question takes the answer that changes nothing.\n",
                     display.Outlook().Why.c_str());
    }
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;

    PellwickProgram program({.AppPath = AppPath(),
                             .Prompts = *prompter,
                             .Launcher = launcher,
                             .Urls = urls,
                             .Time = clock,
                             .Unseen = unseen});
    UpdaterRun& run = program.Run();
    running = &run;

    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
    }
    program.Start(arguments);
    if (early && !run.Finished()) {
        run.EndBySignal(TerminationSignalName(*early));
    }
    if (!run.Finished()) {
        RunEventLoop();
    }
    // The run's own code, worked out when it really ended.
    return run.ExitCode();
}
