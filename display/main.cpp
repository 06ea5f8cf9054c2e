// Kestrav, the display program.
#include "appkit/AppPath.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kestrav");
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<Prompter> prompter = MakePrompter();
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;

    // The subsystems outlive the application object that calls them.
    ShellMap map;
    KestravServices services;
    services.Map = &map;
    KestravApp kestrav({AppPath(), *prompter, launcher, urls, clock}, services);
    map.Bind(kestrav);

    // SIGTERM and SIGINT end the program exactly as its Exit command does.
    TerminationSignals termination([&kestrav](int) { kestrav.Exit(); });

    if (const int failed = kestrav.Start(); failed != 0) {
        return failed;
    }
    return kestrav.Finished() ? 0 : QApplication::exec();
}
