// Pellwick, the updater.
#include "appkit/AppPath.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "updater/ui/PellwickProgram.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    // The run decides when it ends (closing the window is one of the ways).
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<Prompter> prompter = MakePrompter();
    BasicModalHost modalHost;
    prompter->SetModalHost(&modalHost);
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;

    PellwickProgram program({AppPath(), *prompter, launcher, urls, clock});
    UpdaterRun& run = program.Run();

    // SIGTERM and SIGINT end the updater as closing its window does.
    TerminationSignals termination([&run](int) { run.WindowClosed(); });

    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
    }
    program.Start(arguments);
    return run.Finished() ? run.ExitCode() : QApplication::exec();
}
