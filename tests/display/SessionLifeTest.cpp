// Under its own X server, bare and under a window manager: the display program as main puts it together
// (KestravProgram), its boxes and dialogs the real Qt ones with their nested event loops, answered by a timer
// as a user would (PressingPrompter). The real server comes and goes as a process and the display lives
// through it; quitting by the menu, the close box or a termination signal ends the program whatever window
// is open, with every file as stored; a theater switch is refused while an area is under edit.
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/PressingPrompter.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/TerminationSignals.h"
#include "appkit/UrlOpener.h"
#include "common/ByteReader.h"
#include "common/SaveGate.h"
#include "display/areas/ui/AreaTools.h"
#include "display/areas/ui/AreasDetailsFrm.h"
#include "display/areas/ui/AreasDetailsListFrm.h"
#include "display/areas/ui/PointDetailsFrm.h"
#include "display/base/SettingsFiles.h"
#include "display/base/SettingsRecord.h"
#include "display/link/TapeFile.h"
#include "display/shell/ui/KestravProgram.h"
#include "display/theaters/ui/TheaterTools.h"
#include "display/theaters/ui/TheaterWindows.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/Painted.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// How long a box stays up before its default button is pressed; the quit tests use a delay no test
// reaches, so that the box is still up when the program quits.
constexpr int PressMs = 150;
constexpr int NeverMs = 600000;

const QString ClosedByServer = QStringLiteral("The connection was closed by the server.");

// The real boxes, answered after a delay; the title and text of every message box are kept. The box of a
// text given to HoldUntil stays up, as for a user slow to answer, until the condition holds.
class WatchingPrompter : public PressingPrompter {
public:
    using PressingPrompter::PressingPrompter;
    int Count(const QString& text) const { return static_cast<int>(std::count(texts_.begin(), texts_.end(), text)); }
    const std::vector<QString>& Texts() const { return texts_; }
    void HoldUntil(const QString& text, std::function<bool()> condition)
    {
        heldText_ = text;
        hold_ = std::move(condition);
    }

protected:
    MsgResult DoMessage(const MessageRequest& request) override
    {
        texts_.push_back(request.Text);
        if (!hold_ || request.Text != heldText_) {
            return PressingPrompter::DoMessage(request);
        }
        auto* poll = new QTimer(qApp);
        QDeadlineTimer deadline(HangMs());
        QObject::connect(poll, &QTimer::timeout, qApp, [poll, deadline, hold = hold_] {
            if (hold() || deadline.hasExpired()) {
                poll->deleteLater();
                poll->stop();
                // What a later pass of the box's loop does anyway: the objects let go meanwhile (the socket
                // that the server's close ended) are deleted before the box is answered.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                PressModalLater(0);
            }
        });
        poll->start(20);
        return QtPrompter::DoMessage(request);
    }

private:
    std::vector<QString> texts_;
    QString heldText_;
    std::function<bool()> hold_;
};

// The display program as main builds it, in this process.
struct Kestrav {
    Kestrav(const std::filesystem::path& appPath, int pressMs)
        : Prompter(pressMs), Program({appPath, Prompter, Launcher, Urls, Clock})
    {
    }
    WatchingPrompter Prompter;
    RecordingLauncher Launcher;
    RecordingUrlOpener Urls;
    SystemClock Clock;
    KestravProgram Program;
};

// The sample folder whose first phonebook entry is this machine, with an areas file (a group of two regions
// in Korea, the current theater) and a frequencies file; the AREAS window is shown.
DisplaySettings SessionSettings()
{
    DisplaySettings d = SampleProgramSettings();
    d.Phonebook[1].IP = "127.0.0.1";
    // The AREAS window shown: the group window and the area editor bring it back when they close.
    d.Settings.AreasFormState = {15000, 1500, false, false, 255};
    return d;
}

void WriteSessionFolder(const TempHome& home)
{
    WriteProgramFolder(home, SessionSettings(), "0");
    home.WriteFile("Theaters/Korea_Areas.dat", SampleAreasFile());
    home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
}

bool NoBoxUp()
{
    return QApplication::activeModalWidget() == nullptr;
}

// Connects through the phonebook's first entry; the side channel dialog is answered with its default.
void Connect(Kestrav& display, int port)
{
    KestravApp& app = display.Program.App();
    app.Values().Settings.ConnPort = port;
    PressModalLater(PressMs);
    app.RunArrayCommand(MenuArray::ConnList, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.Main()->windowTitle().endsWith(QStringLiteral("CHANNEL")) && NoBoxUp(); }, HangMs()));
    ASSERT_TRUE(display.Program.Link().Data().Connected);
}

// The frames a tape holds whole, and the count its header gives; nullopt when the header cannot be read.
std::optional<std::pair<int, int>> TapeCounts(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!HasTapeMagic(bytes) || bytes.size() < TapeHeaderSize) {
        return std::nullopt;
    }
    ByteReader reader(std::string_view(bytes).substr(TapeHeaderSize - 32));
    TapeHeader header;
    if (!DecodeTapeHeaderFields(reader, header)) {
        return std::nullopt;
    }
    int frames = 0;
    TapeFrame frame;
    while (!reader.AtEnd() && DecodeTapeFrame(reader, frame)) {
        ++frames;
    }
    return std::make_pair(frames, header.FrameCount);
}

std::vector<std::filesystem::path> Tapes(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> tapes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "TAPES", ec)) {
        tapes.push_back(entry.path());
    }
    return tapes;
}

} // namespace

// The server ends while the display is connected, by its Exit and by SIGTERM, twenty times: each time the
// box says so, the display ends the connection and lives on; a recording running then is closed whole; a
// dialog open then stays usable. Afterwards the display connects again.
static void LiveThroughTheServersEnds()
{
    TempHome home;
    WriteSessionFolder(home);
    Kestrav display(home.Path(), PressMs);
    ASSERT_EQ(display.Program.Start(), 0);
    KestravApp& app = display.Program.App();
    ServerLink& link = display.Program.Link();
    TempHome serverHome;
    FileWindowDirectory serverWindows(serverHome.RuntimeDir());

    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ServerProcess server(serverHome);
        ASSERT_TRUE(server.Start(1000));
        ASSERT_NO_FATAL_FAILURE(Connect(display, server.Port().Awacs));
        const WindowHandle serverWindow = serverWindows.FindWindowMatching("Dunmarle v*");
        ASSERT_TRUE(serverWindow);
        const long serverPid = serverWindows.ProcessId(serverWindow);
        ASSERT_GT(serverPid, 0);

        const bool recording = round % 4 == 2;
        const bool dialogOpen = round % 4 == 3;
        const std::size_t tapesBefore = Tapes(home.Path()).size();
        if (recording) {
            const std::vector<std::filesystem::path> oldTapes = Tapes(home.Path());
            app.Main()->Command("mnuStartRec")->trigger();
            ASSERT_TRUE(app.Main()->Command("mnuStopRecording")->isEnabled());
            // A frame goes onto the new tape (one per keepalive), so that the tape the server's end closes
            // holds frames to count.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (const auto& t : Tapes(home.Path())) {
                        const auto counts = TapeCounts(t);
                        if (std::find(oldTapes.begin(), oldTapes.end(), t) == oldTapes.end() && counts &&
                            counts->first > 0) {
                            return true;
                        }
                    }
                    return false;
                },
                HangMs()));
        }
        const int boxesBefore = display.Prompter.Count(ClosedByServer);
        // The box is answered once the server has gone and its close has reached the display, so that the
        // close comes while the box is up, as it does for a user who takes a moment to read it.
        display.Prompter.HoldUntil(ClosedByServer, [&] { return !server.Running() && !link.SocketOpen(); });
        auto endServer = [&] {
            if (round % 2 == 0) {
                EXPECT_TRUE(serverWindows.Close(serverWindow)); // the server's File > Exit
            } else {
                EXPECT_EQ(::kill(static_cast<pid_t>(serverPid), SIGTERM), 0);
            }
        };
        auto ended = [&] {
            return display.Prompter.Count(ClosedByServer) == boxesBefore + 1 && !link.SocketOpen() &&
                   !link.Data().Connected;
        };
        if (!dialogOpen) {
            endServer();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended() && NoBoxUp(); }, HangMs()));
        } else {
            // The connection port dialog, with its nested event loop, is up when the server goes; its box
            // opens above it and is answered; the dialog is still the user's, and its Cancel closes it.
            auto portDialog = [] {
                QWidget* modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->objectName() == "frmConnPort" ? modal : nullptr;
            };
            int stage = 0;
            bool endedUnderDialog = false;
            QTimer steps;
            bool saved = false;
            QObject::connect(&steps, &QTimer::timeout, &app, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && !saved) {
                    // The box above the dialog, saved for a look once it is painted.
                    saved = true;
                    if (Framed(*box)) {
                        PaintedScreen().save("kestrav-server-closed-box.png");
                    }
                }
                if (stage == 0 && portDialog() != nullptr) {
                    endServer();
                    stage = 1;
                } else if (stage == 1 && portDialog() != nullptr && ended()) {
                    endedUnderDialog = true;
                    stage = 2;
                    steps.stop();
                    portDialog()->findChild<QPushButton*>("cmdCancel")->click();
                }
            });
            steps.start(20);
            bool dialogReturned = false;
            QTimer::singleShot(0, &app, [&] {
                app.Main()->Command("mnuConnPort")->trigger();
                dialogReturned = true;
            });
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogReturned && NoBoxUp(); }, HangMs()));
            EXPECT_TRUE(endedUnderDialog);
        }
        display.Prompter.HoldUntil({}, nullptr);
        EXPECT_EQ(server.Wait(std::chrono::milliseconds(HangMs())), 0);
        EXPECT_EQ(app.Main()->windowTitle().toStdString(), MainCaption());
        EXPECT_FALSE(app.Main()->Command("mnuDisconnect")->isEnabled());
        EXPECT_TRUE(link.Data().Clients.Empty());
        if (recording) {
            EXPECT_FALSE(app.Main()->Command("mnuStopRecording")->isEnabled());
            const std::vector<std::filesystem::path> tapes = Tapes(home.Path());
            ASSERT_EQ(tapes.size(), tapesBefore + 1);
            std::filesystem::path newest = tapes.front();
            for (const auto& t : tapes) {
                newest = std::filesystem::last_write_time(t) > std::filesystem::last_write_time(newest) ? t : newest;
            }
            const auto counts = TapeCounts(newest);
            ASSERT_TRUE(counts);
            EXPECT_GT(counts->first, 0);
            EXPECT_EQ(counts->first, counts->second) << "every frame written is counted in the header";
        }
    }

    ServerProcess server(serverHome);
    ASSERT_TRUE(server.Start(1000));
    ASSERT_NO_FATAL_FAILURE(Connect(display, server.Port().Awacs));
    EXPECT_TRUE(link.SocketOpen());
    EXPECT_EQ(app.Main()->windowTitle().toStdString(), MainCaption() + " - BLUE CHANNEL");
}

TEST(SessionLife, TheDisplayLivesThroughTheServersEndAndConnectsAgain)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    // Inside the program's main loop, as main runs it: the link's handlers run from that loop, and a box's
    // loop is nested in it.
    QTimer::singleShot(0, qApp, [] {
        LiveThroughTheServersEnds();
        EndApplication(0);
    });
    EXPECT_EQ(RunEventLoop(), 0);
}

namespace {

enum class QuitBy { Menu, CloseBox, Signal, Hangup };

const char* Name(QuitBy by)
{
    switch (by) {
    case QuitBy::Menu:
        return "File > Exit";
    case QuitBy::CloseBox:
        return "the close box";
    case QuitBy::Signal:
        return "SIGTERM";
    case QuitBy::Hangup:
        return "SIGHUP (a closed terminal)";
    }
    return "";
}

// A window the user has open when the program quits: how it is opened (from the event loop; a modal one
// runs its nested loop in there), whether it shows, and whether it is modal (then only a signal can reach
// the program: the menu and the close box of the main window are blocked for the user).
struct OpenWindow {
    const char* Name;
    bool Modal;
    std::function<void(Kestrav&)> Open;
    std::function<bool(Kestrav&)> Shows;
};

QWidget* TopLevel(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == objectName) {
            return w;
        }
    }
    return nullptr;
}

void TypeInto(QWidget* window, const char* box, const QString& text)
{
    // Typed, as the windows follow what the user types.
    auto* edit = window != nullptr ? window->findChild<QLineEdit*>(box) : nullptr;
    ASSERT_NE(edit, nullptr) << box;
    edit->selectAll();
    QTest::keyClicks(edit, text);
    ASSERT_EQ(edit->text(), text);
}

std::vector<OpenWindow> OpenWindows()
{
    return {
        {"group window", false, [](Kestrav& d) { d.Program.AreaWindows().OpenGroupWindow(1); },
         [](Kestrav& d) {
             return d.Program.AreaWindows().GroupWindow() != nullptr &&
                    d.Program.AreaWindows().GroupWindow()->isVisible();
         }},
        {"area editor", false,
         [](Kestrav& d) {
             // Opened from the group window, which its Cancel brings back.
             d.Program.AreaWindows().OpenGroupWindow(1);
             d.Program.AreaWindows().OpenEditor(1, 1);
             TypeInto(d.Program.AreaWindows().Editor(), "Text13", "Unconfirmed");
         },
         [](Kestrav& d) {
             return d.Program.AreaWindows().Editor() != nullptr && d.Program.AreaWindows().Editor()->isVisible();
         }},
        {"point dialog", false,
         [](Kestrav& d) {
             d.Program.AreaWindows().OpenGroupWindow(1);
             d.Program.AreaWindows().OpenEditor(1, 1);
             d.Program.AreaWindows().OpenLineDialog(1);
             TypeInto(d.Program.AreaWindows().LineDialog(), "Text1", "99");
         },
         [](Kestrav& d) {
             return d.Program.AreaWindows().LineDialog() != nullptr &&
                    d.Program.AreaWindows().LineDialog()->isVisible();
         }},
        {"import wizard", false, [](Kestrav& d) { d.Program.App().RunCommand("mnuImportNewTheater"); },
         [](Kestrav&) { return TopLevel("ListTheatersfrm") != nullptr; }},
        {"options window", false, [](Kestrav& d) { d.Program.App().Main()->SetToggle(ToolWindowId::View, true); },
         [](Kestrav& d) { return d.Program.App().Tool(ToolWindowId::View)->isVisible(); }},
        {"frequencies edit dialog", true,
         [](Kestrav& d) {
             d.Program.App().Main()->SetToggle(ToolWindowId::Freq, true);
             QTimer::singleShot(0, [] { TypeInto(QApplication::activeModalWidget(), "txtFreqVal", "251250"); });
             d.Program.App().Tool(ToolWindowId::Freq)->findChild<QPushButton*>("cmdAddFreq")->click();
         },
         [](Kestrav&) {
             return QApplication::activeModalWidget() != nullptr &&
                    QApplication::activeModalWidget()->objectName() == "EditFreqFrm";
         }},
        {"message box", true,
         [](Kestrav& d) {
             // "Are you sure...?" of the theater list's Delete on the other theater: the quit must not
             // answer it Yes.
             d.Program.App().RunCommand("mnuModifyTheater");
             MdfTheatersFrm& list = d.Program.App().Theaters()->Theaters();
             list.SelectedIndex = 2;
             list.Command1[2]->click();
         },
         [](Kestrav&) { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }},
    };
}

} // namespace

// Quitting ends the program whatever window is open, by each way a user has: the event loop returns 0
// within the bound, what was stored is in the files and what the open window had not confirmed is not.
TEST(SessionLife, QuitEndsTheProgramWithAnyWindowOpen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    for (const OpenWindow& window : OpenWindows()) {
        for (const QuitBy by : {QuitBy::Menu, QuitBy::CloseBox, QuitBy::Signal, QuitBy::Hangup}) {
            if (window.Modal && (by == QuitBy::Menu || by == QuitBy::CloseBox)) {
                continue;
            }
            SCOPED_TRACE(std::string(window.Name) + ", quit by " + Name(by));
            TempHome home;
            WriteSessionFolder(home);
            const std::string areas = home.ReadFile("Theaters/Korea_Areas.dat");
            const std::string frequencies = home.ReadFile("Theaters/Korea_Frequencies.dat");
            const std::string balkans = home.ReadFile("Theaters/Balkans.ini");
            int returnCode = -1;
            {
                Kestrav display(home.Path(), NeverMs);
                ASSERT_EQ(display.Program.Start(), 0);
                KestravApp& app = display.Program.App();
                // As main wires it.
                TerminationSignals termination([&app](int) { app.Exit(); });
                ASSERT_TRUE(termination.Ok()) << termination.Error().toStdString();

                bool openReturned = false;
                QTimer::singleShot(0, &app, [&] {
                    window.Open(display);
                    openReturned = true;
                });
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, &app, [&] {
                    if (!window.Shows(display)) {
                        return;
                    }
                    // A close box is clicked on a window that shows: a window manager maps the main window
                    // in its own time, which on a busy machine can come after the other window shows.
                    if (by == QuitBy::CloseBox && !x11.WindowOnScreen(MainCaption())) {
                        return;
                    }
                    poll.stop();
                    switch (by) {
                    case QuitBy::Menu:
                        app.Main()->Command("mnuExit")->trigger();
                        break;
                    case QuitBy::CloseBox:
                        EXPECT_TRUE(x11.AskToClose(MainCaption()));
                        break;
                    case QuitBy::Signal:
                        std::raise(SIGTERM);
                        break;
                    case QuitBy::Hangup:
                        std::raise(SIGHUP);
                        break;
                    }
                });
                poll.start(20);
                bool hung = false;
                QTimer::singleShot(HangMs(), &app, [&hung] {
                    hung = true;
                    EndApplication(99);
                });
                returnCode = RunEventLoop();
                EXPECT_FALSE(hung) << "the program did not end";
                EXPECT_TRUE(openReturned) << "a nested event loop is still running";
                EXPECT_TRUE(app.Finished());
            }
            EXPECT_EQ(returnCode, 0);
            // Every file as stored: the areas (the editor's unconfirmed name is not in), the frequencies (the
            // dialog's new frequency is not in), both theaters (the delete was not confirmed), the settings.
            EXPECT_EQ(home.ReadFile("Theaters/Korea_Areas.dat"), areas);
            EXPECT_EQ(home.ReadFile("Theaters/Korea_Frequencies.dat"), frequencies);
            EXPECT_EQ(home.ReadFile("Theaters/Balkans.ini"), balkans);
            const SettingsLoad load = LoadSettings(home.Path());
            ASSERT_EQ(load.What, SettingsLoad::Outcome::Loaded) << load.Detail;
            EXPECT_EQ(load.Values.Settings.Maps.Count(), 2u);
            EXPECT_EQ(load.Values.Settings.CurrentMap, SessionSettings().Settings.CurrentMap);
            EXPECT_EQ(load.Values.Phonebook, SessionSettings().Phonebook);
        }
    }
}

// While an area is under edit, a double click in the theater list does not switch the theater; the
// editor's OK then stores the area in its own theater's file, and the other theater's file is not written.
TEST(SessionLife, TheTheaterListRefusesASwitchDuringAnAreaEdit)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    TempHome home;
    WriteSessionFolder(home);
    home.WriteFile("Theaters/Balkans_Areas.dat", SampleAreasFile());
    const std::string balkansAreas = home.ReadFile("Theaters/Balkans_Areas.dat");
    Kestrav display(home.Path(), PressMs);
    ASSERT_EQ(display.Program.Start(), 0);
    KestravApp& app = display.Program.App();
    const std::int16_t korea = app.Values().Settings.CurrentMap;

    for (const bool groupWindow : {true, false}) {
        SCOPED_TRACE(groupWindow ? "group window open" : "area under edit");
        app.RunCommand("mnuModifyTheater");
        MdfTheatersFrm& list = app.Theaters()->Theaters();
        ASSERT_TRUE(list.isVisible());
        AreaTools& areas = display.Program.AreaWindows();
        if (groupWindow) {
            areas.OpenGroupWindow(1);
        } else {
            areas.OpenEditor(1, 1);
            TypeInto(areas.Editor(), "Text13", "Renamed");
        }
        QTreeWidgetItem* other = list.ListView1->topLevelItem(1);
        ASSERT_NE(other, nullptr);
        emit list.ListView1->itemDoubleClicked(other, 0);
        QTest::qWait(50); // a quiet moment in which a switch would have started: none does
        EXPECT_EQ(app.Values().Settings.CurrentMap, korea);
        EXPECT_FALSE(app.Main()->Command("mnuTheaters")->isEnabled());
        if (groupWindow) {
            areas.ExitGroupWindow();
        } else {
            areas.EditorOk();
        }
        EXPECT_TRUE(app.Main()->Command("mnuTheaters")->isEnabled());
    }
    // Stored in Korea, where it was edited.
    ASSERT_EQ(display.Program.Areas().AreaGroups[1].Areas[1].Name, "Renamed");
    // Once the edit is over, the list switches again; the switch saves Korea's areas, Balkans' stay.
    emit app.Theaters()->Theaters().ListView1->itemDoubleClicked(app.Theaters()->Theaters().ListView1->topLevelItem(1),
                                                                 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.Values().Settings.CurrentMap == 2 && NoBoxUp(); }, HangMs()));
    EXPECT_EQ(home.ReadFile("Theaters/Balkans_Areas.dat"), balkansAreas);
    EXPECT_NE(home.ReadFile("Theaters/Korea_Areas.dat").find("Renamed"), std::string::npos);
    app.Exit();
    EXPECT_EQ(home.ReadFile("Theaters/Balkans_Areas.dat"), balkansAreas);
}

// Help > "Auto Check for Update" in a display that runs without its lock, after another program of the folder (the
// server's own entry) turned the setting on in "common.ini": the display's save is refused, since the file is not
// as it last saw it. The user opens Help and clicks the entry: the real box says that it could not be saved and
// that the setting is on, as the file holds it; the tick shows on, and no updater starts. The file stays another
// program's save, which the display does not save over: the next click is refused too, and its box says that the
// setting stays on. The gate is the one a display without its lock has (its name: Kestrav).
TEST(SessionLife, TheAutoCheckEntrySaysWhatCommonIniHoldsAfterARefusedSave)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    TempHome home;
    WriteSessionFolder(home);
    const SaveGate lockless(
        home.Path(), [] { return Status(); }, "Kestrav");
    Kestrav display(home.Path(), PressMs);
    ASSERT_EQ(display.Program.Start(), 0);
    KestravApp& app = display.Program.App();
    QAction* entry = app.Main()->Command("mnuAutoUpdate");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isChecked());
    QMenu* help = nullptr;
    for (QAction* title : app.Main()->menuBar()->actions()) {
        if (title->menu() != nullptr && title->menu()->actions().contains(entry)) {
            help = title->menu();
        }
    }
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(Framed(*app.Main()));

    // Opens Help from the menu bar and clicks the entry, as a user does; the box that comes is answered.
    const auto clickEntry = [&] {
        const std::size_t told = display.Prompter.Texts().size();
        QMenuBar* bar = app.Main()->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, HangMs()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help, HangMs()));
        PaintedScreen().save("auto-check-menu-" + QString::number(told) + ".png");
        QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(entry).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return display.Prompter.Texts().size() == told + 1 && NoBoxUp() && !help->isVisible(); }, HangMs()));
    };

    home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=1\r\n");
    for (const char* end : {"\nIt is on, as \"common.ini\" holds it.", "\nIt stays on."}) {
        SCOPED_TRACE(end);
        const std::size_t told = display.Prompter.Texts().size();
        clickEntry();
        ASSERT_EQ(display.Prompter.Texts().size(), told + 1);
        const std::string box = display.Prompter.Texts().back().toStdString();
        EXPECT_EQ(box.rfind("\"Auto Check for Update\" could not be saved in \"common.ini\".\n", 0), 0u) << box;
        EXPECT_NE(box.find("Kestrav ran without its lock and saves nothing over what another program saved"),
                  std::string::npos)
            << box;
        EXPECT_TRUE(box.ends_with(end)) << box;
        EXPECT_TRUE(entry->isChecked());
        EXPECT_TRUE(app.AutoUpdate());
        EXPECT_EQ(home.ReadFile("common.ini"), "[GENERAL]\r\nAUTOUPDATE=1\r\n");
        EXPECT_TRUE(display.Launcher.Calls().empty());
    }
    app.Exit();
}

// The real program as a process: a termination signal while a box of its start is up (the areas file cannot
// be read) ends it with code 0 once the start is over; the settings are written as stored.
TEST(SessionLife, TerminationDuringAStartBoxEndsTheProgram)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    KestravProcess run;
    WriteSessionFolder(run.home);
    run.home.WriteFile("Theaters/Korea_Areas.dat", "Area File v3 and then nothing that fits");
    const std::string frequencies = run.home.ReadFile("Theaters/Korea_Frequencies.dat");
    run.Prompter = "press:" + QString::number(NeverMs);
    run.Start(false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x11.WindowOnScreen("Error").has_value(); }, HangMs()))
        << "the box of the damaged areas file never showed";
    run.process.terminate(); // SIGTERM
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_EQ(run.home.ReadFile("Theaters/Korea_Frequencies.dat"), frequencies);
    const SettingsLoad load = LoadSettings(run.home.Path());
    ASSERT_EQ(load.What, SettingsLoad::Outcome::Loaded) << load.Detail;
    EXPECT_EQ(load.Values.Phonebook, SessionSettings().Phonebook);
}
