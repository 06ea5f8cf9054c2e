// kestrav_headless SECONDS PICTURE: the display program's application object without a screen, for the
// demo on a machine without a display. It starts in the program folder (HALVERN_HOME), connects to the
// first phonebook entry on the blue channel, lets the air picture run for SECONDS and saves the main
// window, map and plots included, as PICTURE (PNG); then it opens Tools > Falcon Tools > Import New
// Theater, picks the first theater of the simulator in the Wine prefix as a user would and saves the page
// beside PICTURE with "-import" before the extension. Last it imports the campaign's objectives (Import
// Objectives, every objective checked, an icon by type) and its airfields (the frequencies window's "Load
// from Theater") through the wizard's pages as a user would, shows the airfields with their TACAN and ILS
// and saves the map beside PICTURE with "-simulator" before the extension.
// The program folder is left as a display run expects to find it: the imports are dropped again (the
// theater's areas and frequencies are read back from their files before the end saves them), and the
// windows' places that the end saves are those the folder held, not places on the offscreen screen.
// kestrav_headless --hold-display: whether the display program can show its windows, decided as the display program
// decides it (appkit's DisplayCheck), for the demo to choose between the two before it starts anything. It prints
// "looks" as it begins to look (what the demo waits for after that is the display's answer, not this program's start).
// Where no display can be opened, or the platform shows no window, it then prints why in one line and ends with
// ExitNoDisplay. Else it prints "opens" and keeps a connection to the X display until it is ended (or the display
// goes): an X server may end with its last client, and the display program, which opens the display again, must find
// it still there.
// Boxes go to the log of HALVERN_PROMPTER=log:FILE (else "prompts.log" in the program folder); a file
// dialog takes the file it proposes, as a user pressing Enter would. Where the run fails, the boxes that tell why (a
// start that failed, a connection that failed) are written to the error output too, so that the reason is where
// whoever started the tool reads its output.
// The pictures are of the air picture the server relays: a display that has not connected SECONDS after its start is
// waited for (a connection may be under way on a busy machine) until it connects, its connection fails, or
// ConnectBoundSeconds more have passed. One that is not connected then takes its pictures all the same, says why they
// show no air picture, and the run fails.
// SIGTERM, SIGINT and SIGHUP (a closed terminal) end it as they end the display, at any moment, with the same
// save and the folder left as above: before the pictures, the end comes at once; during them, once the step
// under way has run and its imports and places are dropped; after them, the end under way goes on. Stopped
// before its last step was through, it ends with the end's own code (as the display does): the pictures it did
// not take are no failure of its own.
#include "appkit/AppPath.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/DisplayCheck.h"
#include "appkit/LogPrompter.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "common/AtomicFile.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/ObjectiveImportFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "display/theaters/ui/TheaterTools.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

namespace {

class HeadlessPrompter : public LogPrompter {
public:
    using LogPrompter::LogPrompter;

protected:
    std::optional<FileChoice> DoOpenFile(const FileRequest& request) override
    {
        LogPrompter::DoOpenFile(request);
        const QString path = QDir(request.InitialFolder).filePath(request.FileName);
        if (request.FileName.isEmpty() || !QFileInfo(path).isFile()) {
            return std::nullopt;
        }
        return FileChoice{path, request.FilterIndex};
    }
};

std::filesystem::path PromptLog(const std::filesystem::path& appPath)
{
    const char* value = std::getenv("HALVERN_PROMPTER");
    if (value != nullptr && std::strncmp(value, "log:", 4) == 0 && value[4] != '\0') {
        return value + 4;
    }
    return appPath / "prompts.log";
}

// How long a display that has not connected when its SECONDS are over is waited for.
constexpr int ConnectBoundSeconds = 30;

// Writes the message boxes of the log from record from on to the error output; returns the number of records.
std::size_t TellBoxes(const std::filesystem::path& log, std::size_t from)
{
    const std::vector<PrompterLogRecord> boxes = ReadPrompterLog(log);
    for (std::size_t i = from; i < boxes.size(); ++i) {
        if (boxes[i].Kind == "message") {
            std::fprintf(stderr, "kestrav_headless: box \"%s\": %s\n", boxes[i].Title.toLocal8Bit().constData(),
                         boxes[i].Text.toLocal8Bit().constData());
        }
    }
    return boxes.size();
}

// Whether the log holds a message box from record from on.
bool BoxSince(const std::filesystem::path& log, std::size_t from)
{
    const std::vector<PrompterLogRecord> boxes = ReadPrompterLog(log);
    for (std::size_t i = from; i < boxes.size(); ++i) {
        if (boxes[i].Kind == "message") {
            return true;
        }
    }
    return false;
}

QWidget* ShownWindow(const char* name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The wizard's first page with the simulator's first theater chosen, then "Next >".
bool NextOnFirstTheater()
{
    auto* page = static_cast<ListTheatersfrm*>(ShownWindow("ListTheatersfrm"));
    if (page == nullptr || page->Combo1->count() == 0) {
        return false;
    }
    page->Combo1->setCurrentIndex(0);
    emit page->Combo1->activated(0);
    page->cmdNext->click();
    return true;
}

// Import Objectives: every objective checked, each drawn as the icon of its type.
std::size_t ImportObjectives(KestravProgram& program)
{
    program.App().RunCommand("mnuImportObjectives");
    if (!NextOnFirstTheater()) {
        return 0;
    }
    ImportObjFrm* chooser = program.ObjectiveImport().Chooser();
    if (chooser == nullptr) {
        return 0;
    }
    for (int i = 0; i < chooser->ListView1->topLevelItemCount(); ++i) {
        chooser->ListView1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    // The options window is modal: it is answered from inside its own event loop.
    QTimer::singleShot(0, [&program] {
        if (ImportObjOptionsFrm* options = program.ObjectiveImport().Options()) {
            options->OptImportType[static_cast<std::size_t>(ObjectiveDrawing::AutoIcon)]->click();
            options->cmdImport->click();
        }
    });
    chooser->cmdImport->click();
    // The import puts its areas into a folder of their own.
    const AreaModel& model = program.Areas();
    std::size_t areas = 0;
    for (const AreaGroup& group : model.AreaGroups) {
        const auto folder = static_cast<std::size_t>(group.FolderIndex);
        if (folder >= 1 && folder <= model.AreaFolders.Count() &&
            model.AreaFolders[folder].Name == "Imported Objectives") {
            areas += group.Areas.Count();
        }
    }
    return areas;
}

// The airfields of the campaign and the station file, then shown with their TACAN and ILS.
std::size_t ImportAirfields(KestravProgram& program)
{
    program.App().Theaters()->ShowImportWizard(ImportModeAirfields);
    if (!NextOnFirstTheater()) {
        return 0;
    }
    OneBasedList<AirfieldRecord>& airfields = program.Radio().Data.Airfields;
    for (AirfieldRecord& field : airfields) {
        field.Vis = true;
        field.TacanVis = true;
        for (std::size_t k = 0; k < RunwayEndCount; ++k) {
            field.IlsVis[k] = field.Ils[k] != "-";
        }
    }
    return airfields.Count();
}

// Saves a picture as the PNG file path, whole or not at all: it is written beside the file and renamed over it,
// so that a picture that could not be written whole (a full disk) leaves no cut file in its place. False, with the
// reason on the error output, when it was not written.
bool SavePicture(const QPixmap& picture, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        std::fprintf(stderr, "kestrav_headless: cannot write %s: the picture could not be encoded\n",
                     path.toLocal8Bit().constData());
        return false;
    }
    const Status written = WriteFileAtomic(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                           std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written) {
        std::fprintf(stderr, "kestrav_headless: cannot write %s: %s\n", path.toLocal8Bit().constData(),
                     written.Error().c_str());
        return false;
    }
    return true;
}

// What a line of the tool says of a picture: where it is, or that it was not written.
QByteArray Saved(bool saved, const QString& path)
{
    return (saved ? QStringLiteral("picture ") + path : QStringLiteral("no picture written")).toLocal8Bit();
}

// The places of the windows as the folder held them: the offscreen screen has no window manager and no
// real size, so what the program placed there means nothing on a screen and must not be saved.
void KeepSavedPlaces(DisplaySettings& values, const DisplaySettings& saved)
{
    for (int i = 0; i < ToolWindowCount; ++i) {
        const auto id = static_cast<ToolWindowId>(i);
        values.Settings.State(id).X = saved.Settings.State(id).X;
        values.Settings.State(id).Y = saved.Settings.State(id).Y;
    }
    values.AreaDetailListLeft = saved.AreaDetailListLeft;
    values.AreaDetailListTop = saved.AreaDetailListTop;
    values.AreaDetailLeft = saved.AreaDetailLeft;
    values.AreaDetailTop = saved.AreaDetailTop;
    values.AreaPointLeft = saved.AreaPointLeft;
    values.AreaPointTop = saved.AreaPointTop;
    values.AreaPointFpLeft = saved.AreaPointFpLeft;
    values.AreaPointFpTop = saved.AreaPointFpTop;
}

// The check of --hold-display (see the top of this file). The check keeps its connection to an X display that opens
// until the QApplication would have its own; here a connection of this program's own takes its place, and is kept.
int HoldDisplay(char* program)
{
    std::printf("looks\n");
    std::fflush(stdout);
    char* arguments[] = {program, nullptr};
    DisplayCheck display(1, arguments);
    if (!display.Shows()) {
        // Also a platform that shows no window: the display program would show nothing there.
        std::printf("%s\n", display.Outlook().Why.c_str());
        return ExitNoDisplay;
    }
    std::printf("opens\n");
    std::fflush(stdout);
#ifdef _WIN32
    return 0;
#else
    if (!QString::fromStdString(display.Outlook().Platform).startsWith(QStringLiteral("xcb"), Qt::CaseInsensitive)) {
        // Another platform: nothing of X to keep.
        return 0;
    }
    int screen = 0;
    xcb_connection_t* const held = xcb_connect(nullptr, &screen);
    display.Release();
    // It asks for no events: the wait ends when the connection does (the display has gone), or a signal ends it.
    while (xcb_generic_event_t* event = xcb_wait_for_event(held)) {
        std::free(event);
    }
    xcb_disconnect(held);
    return 0;
#endif
}

// The offscreen platform says of each window call it has no use for that it does not support it ("This plugin does
// not support raise()"): so it is, for a run that only takes pictures, and it tells whoever reads the demo's output
// nothing. Every other message goes on as before.
QtMessageHandler passOn = nullptr;

void DropOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support "))) {
        return;
    }
    if (passOn != nullptr) {
        passOn(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--hold-display") == 0) {
        return HoldDisplay(argv[0]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrav_headless SECONDS PICTURE\n       kestrav_headless --hold-display\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const QString picture = QString::fromLocal8Bit(argv[2]);
    passOn = qInstallMessageHandler(DropOffscreenNotes);
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kestrav");
    QApplication::setQuitOnLastWindowClosed(false);

    HeadlessPrompter prompter(PromptLog(AppPath()));
    QtProgramLauncher launcher;
    DesktopUrlOpener urls;
    SystemClock clock;
    KestravProgram program({AppPath(), prompter, launcher, urls, clock, false});
    KestravApp& kestrav = program.App();
    ShellMap& map = program.Map();
    ServerLink& link = program.Link();
    link.ChooseChannel = []() -> std::optional<std::uint8_t> { return std::uint8_t{1}; };

    // Where the tool is when a termination signal comes.
    enum class Stage { Starting, Waiting, Pictures, Done };
    Stage stage = Stage::Starting;
    bool stopped = false;
    // The places as the start loaded them, with the folder's lock held (the start writes no place).
    DisplaySettings savedPlaces;
    // As main wires it. Before the pictures the tool has changed nothing but the windows' places, which go
    // back to those the folder held; the pictures' step drops its own changes.
    TerminationSignals termination([&](int) {
        if (stage == Stage::Waiting) {
            KeepSavedPlaces(kestrav.Values(), savedPlaces);
        }
        if (stage != Stage::Done) {
            stopped = true;
            stage = Stage::Done;
        }
        kestrav.End().Request(QuitFrom::Outside);
    });
    if (!termination.Ok()) {
        std::fprintf(stderr, "kestrav_headless: %s\n", termination.Error().toLocal8Bit().constData());
    }
    // The boxes of this run: those the log held before it are an earlier run's.
    const std::size_t boxesAtStart = ReadPrompterLog(prompter.File()).size();
    if (const int failed = program.Start(); failed != 0) {
        TellBoxes(prompter.File(), boxesAtStart);
        std::fprintf(stderr, "kestrav_headless: the display's start failed (exit code %d)\n", failed);
        return failed;
    }
    if (!kestrav.Ran()) {
        // Another display runs from the folder (the box has told it): this one showed nothing and took no
        // picture, which whoever started it must know.
        std::fprintf(stderr, "kestrav_headless: the display did not run: another display runs from %s\n",
                     AppPath().string().c_str());
        return 1;
    }
    if (kestrav.Finished()) {
        // Its end came during the start, and ran: with the end's own exit code.
        return kestrav.ExitCode();
    }
    savedPlaces = kestrav.Values();
    if (kestrav.End().Requested()) {
        // A signal during the start: its end runs from the program's loop, nothing of the tool's done.
        return RunEventLoop();
    }
    stage = Stage::Waiting;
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
    // A box from here on tells of the connection (it failed, or the server closed it): it is not waited for longer.
    const std::size_t boxesAtConnect = ReadPrompterLog(prompter.File()).size();

    int result = 0;
    const std::size_t phonebookEntries = kestrav.Values().Phonebook.Count();
    // The pictures, taken once SECONDS have passed and the display has connected or will not (see the top).
    QTimer connectWait;
    connectWait.setInterval(100);
    QElapsedTimer waited;
    const auto pictures = [&] {
        if (stage != Stage::Waiting) {
            connectWait.stop();
            return; // the end has come already
        }
        if (!link.Data().Connected && phonebookEntries > 0 && !BoxSince(prompter.File(), boxesAtConnect)) {
            if (!waited.isValid()) {
                waited.start();
            }
            if (waited.elapsed() < ConnectBoundSeconds * 1000) {
                if (!connectWait.isActive()) {
                    connectWait.start();
                }
                return;
            }
        }
        connectWait.stop();
        if (!link.Data().Connected) {
            TellBoxes(prompter.File(), boxesAtStart);
            if (phonebookEntries == 0) {
                std::fprintf(stderr,
                             "kestrav_headless: the display did not connect to a server: its phonebook (Kestrav.ini in "
                             "%s) has no entry, so the pictures show no air picture\n",
                             AppPath().string().c_str());
            } else {
                const PhonebookEntry& first = kestrav.Values().Phonebook[1];
                std::fprintf(stderr,
                             "kestrav_headless: the display is not connected to the server of its first phonebook "
                             "entry (\"%s\", %s port %d) %d seconds after its start, so the pictures show no air "
                             "picture\n",
                             first.Name.c_str(), first.IP.c_str(), kestrav.Values().Settings.ConnPort,
                             seconds + static_cast<int>(waited.isValid() ? waited.elapsed() / 1000 : 0));
            }
            result = 1;
        }
        stage = Stage::Pictures;
        // A step under way: a signal meanwhile lets it run to its end, which drops what it changed, before the
        // end saves.
        ApplicationEnd::Hold step = kestrav.End().HoldStep();
        map.RedrawOverlay();
        const bool shot = SavePicture(kestrav.Main()->grab(), picture);
        result = shot ? result : 1;
        std::printf("kestrav_headless: %zu AI plots, %zu clients, connected %d; %s\n", link.Data().AIPlots.Count(),
                    link.Data().Clients.Count(), link.Data().Connected ? 1 : 0, Saved(shot, picture).constData());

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
            const bool wizardShot = SavePicture(window->grab(), wizardPicture);
            result = wizardShot ? result : 1;
            std::printf("kestrav_headless: the import wizard lists %d simulator theater(s); %s\n",
                        theaters != nullptr ? theaters->count() : 0, Saved(wizardShot, wizardPicture).constData());
        }
        // The simulator's objectives and airfields on the map, seen from the middle of the coast.
        const std::size_t boxesBefore = ReadPrompterLog(prompter.File()).size();
        const std::size_t objectives = ImportObjectives(program);
        const std::size_t airfields = ImportAirfields(program);
        if (const TheaterRecord* theater = kestrav.Values().Settings.CurrentTheater()) {
            MapViewport& view = map.View();
            view.ViewCenterX = 330 * view.TwipsPerPixelX;
            view.ViewCenterY = (theater->Size - 600) * view.TwipsPerPixelY;
            map.ChangeRes(1, false);
        }
        map.DrawMap(false);
        map.RedrawOverlay();
        const QFileInfo info(picture);
        const QString simulatorPicture = info.path() + "/" + info.completeBaseName() + "-simulator.png";
        const bool simulatorShot = SavePicture(kestrav.Main()->grab(), simulatorPicture);
        result = simulatorShot ? result : 1;
        const std::vector<PrompterLogRecord> boxes = ReadPrompterLog(prompter.File());
        std::printf("kestrav_headless: %zu objective areas and %zu airfields imported; %s\n", objectives, airfields,
                    Saved(simulatorShot, simulatorPicture).constData());
        for (std::size_t i = boxesBefore; i < boxes.size(); ++i) {
            if (boxes[i].Kind == "message") {
                std::fprintf(stderr, "kestrav_headless: box \"%s\": %s\n", boxes[i].Title.toLocal8Bit().constData(),
                             boxes[i].Text.toLocal8Bit().constData());
                result = 1;
            }
        }
        if (objectives == 0 || airfields == 0) {
            result = 1;
        }
        // The imports were for the pictures: the theater's data are read again from their files, which the
        // imports did not write, so that a later run does not find them there and import them once more.
        kestrav.Theaters()->ResetTheaterData();
        KeepSavedPlaces(kestrav.Values(), savedPlaces);
        stage = Stage::Done;
        step.Release();
        kestrav.Exit();
    };
    QObject::connect(&connectWait, &QTimer::timeout, pictures);
    QTimer::singleShot(seconds * 1000, pictures);
    // The program's own loop: its end (the Exit above, or a signal's) leaves it, with the end's own exit code,
    // which is the tool's unless the end went well and a step of the tool's own failed.
    const int ended = RunEventLoop();
    return ended != 0 || stopped ? ended : result;
}
