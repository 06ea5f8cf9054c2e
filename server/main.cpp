// Dunmarle, the relay and validation server.
#include "appkit/AppPath.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/DisplayCheck.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/Prompter.h"
#include "appkit/PrompterFactory.h"
#include "appkit/SingleInstance.h"
#include "appkit/TerminationSignals.h"
#include "appkit/TextConvert.h"
#include "appkit/UpdateLinks.h"
#include "appkit/UrlOpener.h"
#include "common/SaveGate.h"
#include "platform/Pinger.h"
#include "platform/RegisteredWindow.h"
#include "server/validation/ui/DunmarleProgram.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <utility>

int main(int argc, char** argv)
{
    // Where no display can be opened (a remote machine reached without X, `nohup dunmarle &` after the session
    // ended, a display that does not answer) the server runs on Qt's offscreen platform: it relays and validates as
    // with its windows, and its boxes go to the standard error output. The platform is one of the application's
    // arguments, not of the environment, so that the updater it starts looks for a display of its own.
    DisplayCheck display(argc, argv);
    if (!display.Opens()) {
        display.RunOffscreen();
        std::fprintf(stderr,
                     "dunmarle: no display can be opened (%s), so the server runs without its windows; it relays and "
                     "validates as with them.\n",
                     display.Outlook().Why.c_str());
    }
    QApplication application(display.ArgumentCount(), display.Arguments());
    display.Release();
    QApplication::setApplicationName(QStringLiteral("Dunmarle"));
    // Closing the window hides it; the server runs on until an Exit.
    QApplication::setQuitOnLastWindowClosed(false);

    // SIGTERM, SIGINT and SIGHUP (a closed terminal) end the server as its Exit entries do. They are heard from
    // before the lock is taken, so that a signal at any moment of the start ends the server with its lock given
    // back. Signals are read on the event loop: until the server is built only the box of a start that does not
    // run lets events run (the lock is not this server's), and a signal then closes it as cancelled; the start
    // then ends as that box says. A signal that comes later waits in the socket until the server's loop reads it.
    ApplicationEnd* end = nullptr;
    TerminationSignals signalHandlers([&end](int) {
        if (end != nullptr) {
            end->Request(QuitFrom::Outside);
        } else {
            CloseWindowsAsCancel([](QWidget*) { return false; });
        }
    });
    if (!signalHandlers.Ok()) {
        std::fprintf(stderr, "%s\n", signalHandlers.Error().toLocal8Bit().constData());
    }

    std::unique_ptr<Prompter> prompter = MakePrompter(display.Shows());
    if (display.Opens() && !display.Shows() && BoxesGoToErrorOutput(*prompter)) {
        std::fprintf(stderr,
                     "dunmarle: %s to anyone, so the server runs without its windows; each of its boxes goes to the "
                     "error output and takes its default answer.\n",
                     display.Outlook().Why.c_str());
    }
    const std::filesystem::path serverPath = AppPath();
    SingleInstance instance(serverPath, QStringLiteral("Dunmarle"));
    switch (AcquireOrTell(instance, *prompter, QStringLiteral("The application is allready running."),
                          QStringLiteral("Validator Server"))) {
    case InstanceStart::Run:
        break;
    case InstanceStart::AlreadyRunning:
        return 0;
    case InstanceStart::Blocked:
        return ServerExitLockBlocked;
    }
    // Every save into the program folder asks the lock first: a server that runs without its lock takes it
    // then, and saves nothing there once another program has taken it, nor over a file that another program
    // has saved since this one last saw it (one that ran and ended while this one was stopped).
    const SaveGate saveGate(
        serverPath, [&instance] { return instance.MaySave(); },
        instance.Held() ? std::string() : std::string("Dunmarle"));

    QtProgramLauncher launcher;
    SystemClock clock;
    DesktopUrlOpener opener;
    IcmpPinger pinger;
    DunmarleProgram program({serverPath, *prompter, launcher, clock, opener, pinger});
    VldSrvForm1& window = program.Window();
    program.App().SetInstanceLock(&instance);
    // From here a signal ends the server in order, once its start is over.
    end = &window.End();

    // Other programs of the family find the server by its caption; registered before the start, which may
    // start the updater that closes the server.
    auto registered = RegisteredWindow::Create(FromQString(window.windowTitle()), "VldSrvForm1");
    if (registered) {
        registered.Value()->SetHandler([&window, serverPath, told = false](const WindowMessage& message) mutable {
            if (message.Kind == WindowMessageKind::Close) {
                // An operator reading the server's log learns why it ended (once: the updater asks again while
                // the server is still there).
                if (!std::exchange(told, true)) {
                    std::fprintf(stderr, "%s\n",
                                 ClosedByLine("dunmarle", message, serverPath / UpdaterProgramName).c_str());
                    std::fflush(stderr);
                }
                window.End().Request(QuitFrom::Outside);
            }
        });
    } else {
        std::fprintf(stderr, "The window could not be registered: %s\n", registered.Error().c_str());
    }

    program.Start();
    // Without windows nobody can move the ports: a server that listens on none of them serves nobody, and ends
    // (once the boxes of its start have been told).
    if (!display.Shows() && !program.App().ListensOnAny()) {
        QTimer::singleShot(0, &window, [&program, &window] {
            std::fprintf(stderr, "dunmarle: the server listens on none of its ports, and without its windows they "
                                 "cannot be changed, so it ends.\n");
            program.App().EndWith(ServerExitNoPort);
            window.End().Request(QuitFrom::Outside);
        });
    }
    return RunEventLoop();
}
