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

int main(int argc, char** argv)
{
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

    // SIGTERM, SIGINT and SIGHUP (a closed terminal) end the updater as its window's close box does; an unseen run
    // that they end before its check has says so. They are heard from before the updater says anything, so that once
    // it has said a line a signal gets its own line and code. Signals are read on the event loop, which runs once the
    // run has started (or in a box of its start, once the run is there).
    UpdaterRun* running = nullptr;
    std::optional<int> early;
    TerminationSignals termination([&running, &early](int signal) {
        if (running != nullptr) {
            running->EndBySignal(TerminationSignalName(signal));
        } else if (!early) {
            early = signal;
        }
    });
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
