// kestrav_headless SECONDS PICTURE: the display program's application object without a screen, for the
// demo on a machine without a display. It starts in the program folder (HALVERN_HOME), connects to the
// first phonebook entry on the blue channel, lets the air picture run for SECONDS and saves the main
// window, map and plots included, as PICTURE (PNG); then it opens Tools > Falcon Tools > Import New
// Theater, picks the first theater of the simulator in the Wine prefix as a user would and saves the page
// beside PICTURE with "-import" before the extension.
#include "appkit/AppPath.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/PrompterFactory.h"
#include "appkit/UrlOpener.h"
#include "display/shell/ui/KestravProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrav_headless SECONDS PICTURE\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const QString picture = QString::fromLocal8Bit(argv[2]);
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kestrav");
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<Prompter> prompter = MakePrompter();
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;
    KestravProgram program({AppPath(), *prompter, launcher, urls, clock, false});
    KestravApp& kestrav = program.App();
    ShellMap& map = program.Map();
    ServerLink& link = program.Link();
    link.ChooseChannel = []() -> std::optional<std::uint8_t> { return std::uint8_t{1}; };
    if (const int failed = program.Start(); failed != 0) {
        return failed;
    }
    kestrav.Main()->resize(1100, 850);
    kestrav.Main()->show();
    // What the options window does at start-up: the friendly list from the friendly names.
    link.SetAutoFriends(kestrav.Values().Settings.AutoFriends);
    // The whole theater at half zoom, centred on the current bullseye.
    if (const TheaterRecord* theater = kestrav.Values().Settings.CurrentTheater();
        theater != nullptr && theater->CurrentBull >= 1 &&
        static_cast<std::size_t>(theater->CurrentBull) <= theater->Bullseyes.Count()) {
        const BullseyeRecord& bulls = theater->Bullseyes[static_cast<std::size_t>(theater->CurrentBull)];
        MapViewport& view = map.View();
        view.BullsX = bulls.X * view.TwipsPerPixelX;
        view.BullsY = (theater->Size - bulls.Y) * view.TwipsPerPixelY;
        view.ViewCenterX = view.BullsX;
        view.ViewCenterY = view.BullsY;
        map.ChangeRes(0.5, false);
    }
    kestrav.RunArrayCommand(MenuArray::ConnList, 1);

    int result = 0;
    QTimer::singleShot(seconds * 1000, [&] {
        map.RedrawOverlay();
        const QPixmap shot = kestrav.Main()->grab();
        if (!shot.save(picture, "PNG")) {
            std::fprintf(stderr, "kestrav_headless: cannot write %s\n", argv[2]);
            result = 1;
        }
        std::printf("kestrav_headless: %zu AI plots, %zu clients, connected %d; picture %s\n",
                    link.Data().AIPlots.Count(), link.Data().Clients.Count(), link.Data().Connected ? 1 : 0, argv[2]);

        kestrav.RunCommand("mnuImportNewTheater");
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != "ListTheatersfrm" || !window->isVisible()) {
                continue;
            }
            auto* theaters = window->findChild<QComboBox*>("Combo1");
            if (theaters != nullptr && theaters->count() > 0) {
                theaters->setCurrentIndex(0);
                emit theaters->activated(0);
            }
            const QFileInfo info(picture);
            const QString wizardPicture = info.path() + "/" + info.completeBaseName() + "-import.png";
            if (!window->grab().save(wizardPicture, "PNG")) {
                std::fprintf(stderr, "kestrav_headless: cannot write %s\n", wizardPicture.toLocal8Bit().constData());
                result = 1;
            }
            std::printf("kestrav_headless: the import wizard lists %d simulator theater(s); picture %s\n",
                        theaters != nullptr ? theaters->count() : 0, wizardPicture.toLocal8Bit().constData());
        }
        kestrav.Exit();
    });
    QApplication::exec();
    return result;
}
