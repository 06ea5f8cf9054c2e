// Kestrav, the display program.
#include "appkit/AppPath.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "display/link/ui/ServerLink.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"
#include "display/theaters/ui/TheaterTools.h"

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
    ServerLink link(*prompter, clock);
    KestravServices services;
    services.Map = &map;
    services.Link = &link;
    services.View = &map;
    services.ReloadMiniMap = [&map] { map.ReloadMiniMap(); };
    KestravApp kestrav({AppPath(), *prompter, launcher, urls, clock}, services);
    link.Attach(kestrav, AppPath());
    map.Bind(kestrav);
    link.SetMap(&map);
    // The pointer's bearing and range from the bullseye, and clicks for the bullseye details dialog.
    map.SetTheaters(kestrav.Theaters());
    // The label and automatic-friends options act on the link's plots.
    map.SetLinkOptions([&link](bool on) { link.SetAllLabelsVisible(on); },
                       [&link](bool on) { link.SetAutoFriends(on); });

    // SIGTERM and SIGINT end the program exactly as its Exit command does.
    TerminationSignals termination([&kestrav](int) { kestrav.Exit(); });

    if (const int failed = kestrav.Start(); failed != 0) {
        return failed;
    }
    // The tape recorder and player fill the PLAYBACK tool window, which exists once the start-up made
    // the windows; nothing of the tapes is needed before.
    link.AttachTapes(*kestrav.Theaters());
    return kestrav.Finished() ? 0 : QApplication::exec();
}
