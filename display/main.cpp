// Kestrav, the display program.
#include "appkit/AppPath.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/DisplayCheck.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "display/shell/ui/KestravProgram.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // The display is nothing without its windows: where no display can be opened it ends here, with a line that says
    // why, before it takes a lock or makes a file (Qt would abort with advice that does not fit, or wait for ever on
    // a display that does not answer).
    DisplayCheck display(argc, argv);
    if (!DisplayOpensOrSay("kestrav", display)) {
        return ExitNoDisplay;
    }
    QApplication application(display.ArgumentCount(), display.Arguments());
    display.Release();
    QApplication::setApplicationName("Kestrav");
    QApplication::setQuitOnLastWindowClosed(false);

    // On a platform that shows no window to anyone its boxes go to the error output.
    std::unique_ptr<Prompter> prompter = MakePrompter(display.Shows());
    if (BoxesGoToErrorOutput(*prompter)) {
        std::fprintf(stderr, "%s\n", ShowsNoWindowLine("kestrav", display.Outlook()).c_str());
    }
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;

    KestravProgram program({AppPath(), *prompter, launcher, urls, clock});
    KestravApp& kestrav = program.App();

    // SIGTERM, SIGINT and SIGHUP (a closed terminal) end the program as its Exit command does.
    TerminationSignals termination([&kestrav](int) { kestrav.End().Request(QuitFrom::Outside); });

    if (const int failed = program.Start(); failed != 0) {
        return failed;
    }
    return kestrav.Finished() ? kestrav.ExitCode() : RunEventLoop();
}
