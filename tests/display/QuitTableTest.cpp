// Quitting in the middle of something, through the display program as main composes it (KestravProgram, its
// termination signals wired as main wires them, its own event loop) under its own X server, with the real Qt boxes
// and their nested loops: a table of the ways of quitting against the states a quit may meet (a box of a theater
// switch, an objective import under way, the saving notice of the end). Each case ends with code 0, no nested
// loop left, and every data and settings file as the last completed step wrote it. The start-up's boxes are met
// by the real program as a process, ended by a signal; and the real program in a terminal that is closed.
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/PressingPrompter.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "common/AtomicFile.h"
#include "display/areas/AreaFileCodec.h"
#include "display/base/SettingsFiles.h"
#include "display/radio/FrequenciesFile.h"
#include "display/shell/ShellRules.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/objectives/ObjectiveFixture.h"
#include "tests/support/AreasFileWriter.h"
#include "tests/support/Painted.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Boxes stay up until the quit comes.
constexpr int NeverMs = 600000;
const std::string DamagedAreas = "Area File v3 and then nothing that fits";

// The real boxes with their nested loops, never answered by a user; a file dialog takes the next queued file
// without showing. The texts of the boxes shown and of those answered without showing are kept.
class TablePrompter : public PressingPrompter {
public:
    TablePrompter() : PressingPrompter(NeverMs) {}
    std::deque<FileChoice> Files;
    std::vector<QString> Shown;
    std::vector<QString> NotShownTexts;

protected:
    MsgResult DoMessage(const MessageRequest& request) override
    {
        Shown.push_back(request.Text);
        return PressingPrompter::DoMessage(request);
    }
    std::optional<FileChoice> DoOpenFile(const FileRequest& request) override
    {
        if (Files.empty()) {
            return PressingPrompter::DoOpenFile(request);
        }
        FileChoice file = Files.front();
        Files.pop_front();
        return file;
    }
    void NotShown(const char* kind, const QString& title, const QString& text) override
    {
        PressingPrompter::NotShown(kind, title, text);
        NotShownTexts.push_back(text);
    }
};

// Counts the files each save replaces.
class CountingFileWriter : public FileWriter {
public:
    Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        ++Replaced[to.filename().string()];
        return FileWriter::Replace(from, to);
    }
    std::map<std::string, int> Replaced;
};

// The display program as main builds it, its window registered in the window directory.
struct Kestrav {
    explicit Kestrav(const std::filesystem::path& appPath) : Program({appPath, Prompter, Launcher, Urls, Clock}) {}
    TablePrompter Prompter;
    RecordingLauncher Launcher;
    RecordingUrlOpener Urls;
    SystemClock Clock;
    KestravProgram Program;
};

enum class Way { Menu, CloseBox, CloseMessage, Sigterm, Sigint, Sighup };

const char* Name(Way way)
{
    switch (way) {
    case Way::Menu:
        return "File > Exit";
    case Way::CloseBox:
        return "the close box";
    case Way::CloseMessage:
        return "the window directory's close message";
    case Way::Sigterm:
        return "SIGTERM";
    case Way::Sigint:
        return "SIGINT";
    case Way::Sighup:
        return "SIGHUP (a closed terminal)";
    }
    return "";
}

void Quit(Way way, Kestrav& display, X11Client& x11, const std::filesystem::path& runtime)
{
    KestravApp& app = display.Program.App();
    switch (way) {
    case Way::Menu:
        app.Main()->Command("mnuExit")->trigger();
        break;
    case Way::CloseBox:
        EXPECT_TRUE(x11.AskToClose(MainCaption()));
        break;
    case Way::CloseMessage: {
        // As the updater closes the family's programs.
        FileWindowDirectory windows(runtime);
        const WindowHandle main = windows.FindWindow(MainCaption());
        EXPECT_TRUE(main);
        EXPECT_TRUE(windows.Close(main));
        break;
    }
    case Way::Sigterm:
        std::raise(SIGTERM);
        break;
    case Way::Sigint:
        std::raise(SIGINT);
        break;
    case Way::Sighup:
        std::raise(SIGHUP);
        break;
    }
}

AreasFileArea Region(const std::string& name, double at)
{
    AreasFileArea area;
    area.Name = name;
    area.Lines = {{at, at, at + 10, at + 10}, {at + 10, at + 10, at + 20, at}};
    area.MinX = at;
    area.MinY = at;
    area.MaxX = at + 20;
    area.MaxY = at + 10;
    return area;
}

std::string AreasOf(const std::string& group, const std::string& first, const std::string& second)
{
    AreasFileGroup g;
    g.Name = group;
    g.Areas = {Region(first, 10), Region(second, 30)};
    return AreasFileWriter::V3({g}, {{group + " folder", -1}});
}

std::vector<std::string> AreaNames(const AreaModel& areas)
{
    std::vector<std::string> names;
    for (const AreaGroup& group : areas.AreaGroups) {
        for (const AreaRecord& area : group.Areas) {
            names.push_back(area.Name);
        }
    }
    return names;
}

FrequenciesFixture BalkansFrequencies()
{
    FrequenciesFixture balkans = SampleFrequencies();
    balkans.Uhf[0] = "251000";
    balkans.Vhf[0] = "124500";
    return balkans;
}

// Korea (current) and the Balkans, each with an areas file and a frequencies file of its own.
void WriteTwoTheaters(const TempHome& home)
{
    WriteProgramFolder(home, SampleProgramSettings(), "0");
    home.WriteFile("Theaters/Korea_Areas.dat", AreasOf("Korea lines", "Imjin", "Han"));
    home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
    home.WriteFile("Theaters/Balkans_Areas.dat", AreasOf("Balkans lines", "Sava", "Drina"));
    home.WriteFile("Theaters/Balkans_Frequencies.dat", BalkansFrequencies().Text());
}

// The theaters' data files, and where a damaged areas file is set aside.
const char* const DataFiles[] = {"Theaters/Korea_Areas.dat",         "Theaters/Korea_Frequencies.dat",
                                 "Theaters/Balkans_Areas.dat",       "Theaters/Balkans_Frequencies.dat",
                                 "Theaters/Korea_Areas.dat.damaged", "Theaters/Balkans_Areas.dat.damaged"};

std::map<std::string, std::string> ReadTheaterFiles(const TempHome& home)
{
    std::map<std::string, std::string> files;
    for (const char* file : DataFiles) {
        files[file] = home.ReadFile(file);
    }
    return files;
}

// Each data file byte for byte as expected; a file that differs is named, with what it holds and what it should.
void ExpectFiles(const TempHome& home, const std::map<std::string, std::string>& expected)
{
    for (const auto& [file, bytes] : ReadTheaterFiles(home)) {
        const std::string& want = expected.at(file);
        const auto names = [](const std::string& b) {
            // The names an areas file or a frequencies file begins with are enough to tell whose data it holds.
            std::string shown;
            for (const char c : b.substr(0, 400)) {
                shown += (c >= 32 && c < 127) ? c : ' ';
            }
            return shown.substr(0, 160);
        };
        EXPECT_TRUE(bytes == want) << file << ": " << bytes.size() << " bytes \"" << names(bytes) << "\", expected "
                                   << want.size() << " bytes \"" << names(want) << "\"";
    }
}

QMessageBox* BoxUp(const QString& textStart)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() && box->text().startsWith(textStart) ? box : nullptr;
}

// The objective import from the main window's menu to the options window's "Import" (every objective checked,
// an icon by type); quit is called from within the import, at its first pass of the event loop.
void ImportObjectives(Kestrav& display, ObjectiveFixture& f, const std::function<void()>& quit)
{
    KestravProgram& program = display.Program;
    program.App().RunCommand("mnuImportObjectives");
    ListTheatersfrm* page = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ListTheatersfrm" && w->isVisible()) {
            page = static_cast<ListTheatersfrm*>(w);
        }
    }
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Combo1->count(), 1);
    page->Combo1->setCurrentIndex(0);
    emit page->Combo1->activated(0);
    display.Prompter.Files.push_back(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
    page->cmdNext->click();
    ImportObjFrm* chooser = program.ObjectiveImport().Chooser();
    ASSERT_NE(chooser, nullptr);
    for (int i = 0; i < chooser->ListView1->topLevelItemCount(); ++i) {
        chooser->ListView1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    // The options window is modal: it is answered from inside its own loop.
    QTimer::singleShot(0, [&program, quit] {
        ImportObjOptionsFrm* options = program.ObjectiveImport().Options();
        ASSERT_NE(options, nullptr);
        options->OptImportType[static_cast<std::size_t>(ObjectiveDrawing::AutoIcon)]->click();
        if (quit) {
            QTimer::singleShot(0, quit);
        }
        options->cmdImport->click();
    });
    chooser->cmdImport->click();
}

// The objective fixture's campaign with objectives round the middle of the 64-km theater of the program folder.
void WriteImportFolder(ObjectiveFixture& f)
{
    f.scenario[0].Field5 = 20;
    f.scenario[0].Field6 = 40;
    f.scenario[1].Field5 = 44;
    f.scenario[1].Field6 = 24;
    f.WriteCampaign();
    WriteTwoTheaters(f.home);
}

enum class State { SwitchPictureBox, SwitchAreasBox, ImportUnderWay, SavingNotice };

const char* Name(State state)
{
    switch (state) {
    case State::SwitchPictureBox:
        return "a theater switch shows that the new theater's map picture cannot be loaded";
    case State::SwitchAreasBox:
        return "a theater switch shows that the new theater's areas file cannot be loaded";
    case State::ImportUnderWay:
        return "an objective import under way";
    case State::SavingNotice:
        return "the end shows \"Saving Theater Data\" and a second signal comes";
    }
    return "";
}

struct QuitCase {
    State When;
    Way How;
};

const QuitCase QuitCases[] = {
    {State::SwitchPictureBox, Way::Sigterm},
    {State::SwitchPictureBox, Way::Sigint},
    {State::SwitchPictureBox, Way::CloseMessage},
    {State::SwitchPictureBox, Way::Sighup},
    {State::SwitchAreasBox, Way::Sigterm},
    {State::SwitchAreasBox, Way::CloseMessage},
    {State::ImportUnderWay, Way::Sigterm},
    {State::ImportUnderWay, Way::Sigint},
    {State::ImportUnderWay, Way::CloseMessage},
    {State::ImportUnderWay, Way::Sighup},
    {State::SavingNotice, Way::Menu},
    {State::SavingNotice, Way::CloseBox},
    {State::SavingNotice, Way::CloseMessage},
    {State::SavingNotice, Way::Sigterm},
    {State::SavingNotice, Way::Sighup},
};

// Raises a signal once, when the saving notice shows: SIGHUP after a quit by SIGHUP (the kernel's and the
// shell's of a closed terminal), else SIGTERM.
class SecondSignal : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!raised && event->type() == QEvent::Show && watched->objectName() == "frmSavingMessage") {
            raised = true;
            std::raise(number);
        }
        return QObject::eventFilter(watched, event);
    }
    int number = SIGTERM;
    bool raised = false;
};

// The areas file an import with nothing in its way leaves at the program's end.
std::string ImportedAreasFile()
{
    ObjectiveFixture f;
    WriteImportFolder(f);
    std::string areas;
    {
        Kestrav display(f.home.Path());
        EXPECT_EQ(display.Program.Start(), 0);
        ImportObjectives(display, f, nullptr);
        display.Program.App().Exit();
        EXPECT_TRUE(display.Program.App().Finished());
    }
    return f.home.ReadFile("Theaters/Korea_Areas.dat");
}

} // namespace

TEST(QuitTable, AQuitWaitsForWhatIsUnderWayAndSavesOneWholeState)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    const std::string imported = ImportedAreasFile();
    ASSERT_NE(imported.find("Imported Objectives"), std::string::npos);

    for (const QuitCase& c : QuitCases) {
        SCOPED_TRACE(std::string(Name(c.When)) + ", quit by " + Name(c.How));
        ObjectiveFixture f;
        const TempHome& home = f.home;
        WriteImportFolder(f);
        if (c.When == State::SwitchPictureBox) {
            std::filesystem::remove(home.Path() / "Theaters" / "balkans.png");
        }
        if (c.When == State::SwitchAreasBox) {
            home.WriteFile("Theaters/Balkans_Areas.dat", DamagedAreas);
        }
        const std::map<std::string, std::string> before = ReadTheaterFiles(home);
        CountingFileWriter writes;
        SecondSignal second;
        second.number = c.How == Way::Sighup ? SIGHUP : SIGTERM;
        int returnCode = -1;
        qint64 endMs = -1;
        {
            Kestrav display(home.Path());
            ASSERT_EQ(display.Program.Start(), 0);
            KestravApp& app = display.Program.App();
            // As main wires it.
            TerminationSignals termination([&app](int) { app.End().Request(QuitFrom::Outside); });
            ASSERT_TRUE(termination.Ok()) << termination.Error().toStdString();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app.Main(), HangMs()));

            QElapsedTimer sinceQuit;
            const auto quit = [&] {
                sinceQuit.start();
                Quit(c.How, display, x11, home.RuntimeDir());
            };
            bool stateReturned = false;
            QTimer poll;
            QTimer::singleShot(0, &app, [&] {
                switch (c.When) {
                case State::SwitchPictureBox:
                case State::SwitchAreasBox:
                    poll.start(20);
                    app.RunArrayCommand(MenuArray::Theatername, 2);
                    break;
                case State::ImportUnderWay:
                    ImportObjectives(display, f, quit);
                    break;
                case State::SavingNotice:
                    qApp->installEventFilter(&second);
                    quit();
                    break;
                }
                stateReturned = true;
            });
            QObject::connect(&poll, &QTimer::timeout, &app, [&] {
                const QString text = c.When == State::SwitchPictureBox ? "The map picture of this theater"
                                                                       : "The areas file \"Balkans_Areas.dat\"";
                if (BoxUp(text) == nullptr) {
                    return;
                }
                poll.stop();
                // For a look: the box over the new theater, shown whole before the box.
                PaintedScreen().save(c.When == State::SwitchPictureBox ? "quit-switch-picture-box.png"
                                                                       : "quit-switch-areas-box.png");
                // While the box is up, what is in memory is the new theater's alone.
                EXPECT_EQ(app.Values().Settings.CurrentMap, 2);
                EXPECT_TRUE(display.Program.Radio().Data == ParseFrequenciesFile(BalkansFrequencies().Text()))
                    << "the frequencies in memory are not the new theater's";
                const std::vector<std::string> inMemory = c.When == State::SwitchPictureBox
                                                              ? std::vector<std::string>{"Sava", "Drina"}
                                                              : std::vector<std::string>{};
                EXPECT_EQ(AreaNames(display.Program.Areas()), inMemory);
                quit();
            });
            bool hung = false;
            QTimer::singleShot(HangMs(), &app, [&hung] {
                hung = true;
                EndApplication(99);
            });
            {
                FileWriterOverride counting(writes);
                returnCode = RunEventLoop();
            }
            endMs = sinceQuit.isValid() ? sinceQuit.elapsed() : -1;
            qApp->removeEventFilter(&second);
            EXPECT_FALSE(hung) << "the program did not end";
            EXPECT_TRUE(stateReturned) << "a nested event loop is still running";
            EXPECT_TRUE(app.Finished());
            if (c.When == State::SwitchPictureBox || c.When == State::SwitchAreasBox) {
                // The box up answered, nothing later showed.
                EXPECT_EQ(display.Prompter.Shown.size(), 1u);
            }
        }
        EXPECT_EQ(returnCode, 0);
        std::printf("[ quit    ] %s, by %s: code %d, %lld ms from the quit to the end\n", Name(c.When), Name(c.How),
                    returnCode, static_cast<long long>(endMs));

        // Every file as the last completed step wrote it.
        std::map<std::string, std::string> expected = before;
        switch (c.When) {
        case State::SwitchPictureBox:
        case State::SavingNotice:
            // The switch saved Korea's files as they were read; the end saved the Balkans' as they were read.
            break;
        case State::SwitchAreasBox:
            // The Balkans' damaged areas file was set aside, and nothing took its place.
            expected["Theaters/Balkans_Areas.dat"] = "";
            expected["Theaters/Balkans_Areas.dat.damaged"] = DamagedAreas;
            break;
        case State::ImportUnderWay:
            // The import ran to its end before the end saved.
            expected["Theaters/Korea_Areas.dat"] = imported;
            break;
        }
        ExpectFiles(home, expected);
        const SettingsLoad load = LoadSettings(home.Path());
        ASSERT_EQ(load.What, SettingsLoad::Outcome::Loaded) << load.Detail;
        const bool switched = c.When == State::SwitchPictureBox || c.When == State::SwitchAreasBox;
        EXPECT_EQ(load.Values.Settings.CurrentMap, switched ? 2 : 1);
        if (c.When == State::SavingNotice) {
            // The end ran once: each file was written once.
            EXPECT_TRUE(second.raised);
            for (const auto& [file, count] : writes.Replaced) {
                EXPECT_EQ(count, 1) << file;
            }
            EXPECT_EQ(writes.Replaced["Kestrav.ini"], 1);
        }
    }
}

// The real program as a process, its start showing two boxes (the areas file cannot be loaded, the frequencies
// file cannot be read) or the box of a failed start (the map picture): one signal while the first is up ends it.
// The later box answers at once without showing, the end saves what the start loaded, and a start that failed
// ends with its own code.
TEST(QuitTable, OneSignalEndsAStartWithSeveralBoxes)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    struct StartCase {
        const char* Name;
        int Signal;
        bool FailedStart;
        int ExitCode;
    };
    const StartCase cases[] = {
        // The frequencies file kept as it was found is not saved at the end, which says so in its code.
        {"areas and frequencies boxes, SIGTERM", SIGTERM, false, ExitNotSaved},
        {"areas and frequencies boxes, SIGINT", SIGINT, false, ExitNotSaved},
        {"areas and frequencies boxes, SIGHUP", SIGHUP, false, ExitNotSaved},
        {"the map picture cannot be loaded, SIGTERM", SIGTERM, true, ExitMainError},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        KestravProcess run;
        WriteTwoTheaters(run.home);
        if (c.FailedStart) {
            std::filesystem::remove(run.home.Path() / "Theaters" / "korea.png");
        } else {
            run.home.WriteFile("Theaters/Korea_Areas.dat", DamagedAreas);
            // A folder where the file should be: it cannot be read.
            std::filesystem::remove(run.home.Path() / "Theaters" / "Korea_Frequencies.dat");
            std::filesystem::create_directories(run.home.Path() / "Theaters" / "Korea_Frequencies.dat");
        }
        const std::string settings = run.home.ReadFile("Kestrav.ini");
        const std::map<std::string, std::string> before = ReadTheaterFiles(run.home);
        run.Prompter = "press:" + QString::number(NeverMs);
        run.Start(false, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return x11.WindowOnScreen("Error").has_value(); }, HangMs()))
            << "the first box never showed";
        QElapsedTimer sinceQuit;
        sinceQuit.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(run.process.processId()), c.Signal), 0);
        EXPECT_EQ(run.WaitForExit(), c.ExitCode);
        std::printf("[ quit    ] start: %s: %lld ms from the signal to the end\n", c.Name,
                    static_cast<long long>(sinceQuit.elapsed()));
        std::map<std::string, std::string> expected = before;
        if (!c.FailedStart) {
            expected["Theaters/Korea_Areas.dat"] = "";
            expected["Theaters/Korea_Areas.dat.damaged"] = DamagedAreas;
        }
        ExpectFiles(run.home, expected);
        EXPECT_TRUE(std::filesystem::is_directory(run.home.Path() / "Theaters" / "Korea_Frequencies.dat") ||
                    c.FailedStart);
        const SettingsLoad load = LoadSettings(run.home.Path());
        ASSERT_EQ(load.What, SettingsLoad::Outcome::Loaded) << load.Detail;
        EXPECT_EQ(load.Values.Settings.CurrentMap, 1);
        if (c.FailedStart) {
            EXPECT_EQ(run.home.ReadFile("Kestrav.ini"), settings) << "a start that failed saves nothing";
        }
    }
}

// A closed terminal ends the display as Ctrl+C does. The real program started in the foreground of an interactive
// shell on a pseudo-terminal, CLIENTS dragged elsewhere with the real pointer and then rolled up (the roll-up shows
// that the drag's last event was taken), then the terminal closed: SIGHUP comes from the kernel and from the shell.
// The end saves the new place and the roll-up, leaves no lock, and the program's exit code is the orderly one.
TEST(QuitTable, AClosedTerminalEndsTheDisplayInOrder)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    TempHome home;
    const DisplaySettings settings = AllToolWindowsShown();
    WriteProgramFolder(home, settings, "0");
    const std::filesystem::path status = home.Path() / "kestrav-exit-code";
    PseudoTerminal terminal(
        home.Path(), CurrentEnvironmentWith({{"QT_QPA_PLATFORM", "xcb"},
                                             {"HALVERN_PROMPTER", "log:" + (home.Path() / "prompts.log").string()}}));
    ASSERT_TRUE(terminal.Started()) << terminal.Error();
    ASSERT_TRUE(terminal.Type(PseudoTerminal::RecordingExit(BuiltProgram("kestrav"), status)));

    // CLIENTS at full height, where the folder has it.
    std::optional<QRect> clients;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clients = x11.WindowOnScreen("CLIENTS");
            return clients.has_value() && clients->height() > 100;
        },
        HangMs()))
        << "CLIENTS never showed\n"
        << terminal.Shown();
    // Dragged by its title strip, up into the free room below BULLSEYE.
    const QPoint by(-10, -180);
    const QPoint grip = clients->topLeft() + QPoint(60, 5);
    x11.MovePointer(grip.x(), grip.y());
    x11.Button(1, true);
    x11.MovePointer(grip.x() + 10, grip.y() + 10);
    x11.MovePointer(grip.x() + by.x(), grip.y() + by.y());
    x11.Button(1, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<QRect> now = x11.WindowOnScreen("CLIENTS");
            return now.has_value() && now->topLeft() == clients->topLeft() + by;
        },
        HangMs()))
        << "CLIENTS did not follow the pointer";
    // Rolled up by the button at the right end of its title strip.
    const QPoint rollUp = clients->topLeft() + by + QPoint(clients->width() - 11, 11);
    x11.Click(rollUp.x(), rollUp.y());
    std::optional<QRect> frame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frame = x11.FrameOnScreen("CLIENTS");
            return frame.has_value() && frame->height() < 40;
        },
        HangMs()))
        << "CLIENTS did not roll up";

    terminal.Close();
    EXPECT_TRUE(terminal.WaitForShellEnd().has_value()) << "the shell outlived its terminal";
    EXPECT_EQ(PseudoTerminal::WaitForRecordedExit(status), std::optional<int>(0))
        << "not the orderly end (129 is a death by SIGHUP)";
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Kestrav.lock"));
    const SettingsLoad load = LoadSettings(home.Path());
    ASSERT_EQ(load.What, SettingsLoad::Outcome::Loaded) << load.Detail;
    ToolWindowState expected = settings.Settings.ClientsFormState;
    expected.X = frame->x() * 15;
    expected.Y = frame->y() * 15;
    expected.Minimized = true;
    EXPECT_EQ(load.Values.Settings.ClientsFormState, expected)
        << "saved at " << load.Values.Settings.ClientsFormState.X << ", " << load.Values.Settings.ClientsFormState.Y;
    EXPECT_NE(expected.X, settings.Settings.ClientsFormState.X);
    EXPECT_TRUE(ReadPrompterLog(home.Path() / "prompts.log").empty());
}
