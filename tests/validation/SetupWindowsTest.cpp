// The validation windows of the server as its main() puts the program together, under a real X server:
// the setup list from the main window's menu with add, edit (the editor over a simulator installation in
// the Wine prefix), import and delete; forced validation from the player tree to a validator on a real
// socket; the error window with its clipboard and file texts.
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/TerminationSignals.h"
#include "appkit/TextConvert.h"
#include "appkit/UrlOpener.h"
#include "platform/Pinger.h"
#include "server/relay/ui/ServerWindows.h"
#include "server/validation/ui/DunmarleProgram.h"
#include "server/validation/ui/EditSetupFrm.h"
#include "server/validation/ui/SetupListFrm.h"
#include "server/validation/ui/ValidationDialogs.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/Painted.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/WinePrefix.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

namespace {

const std::string Sep(1, '\x1e');

// The setup files of a store folder.
std::set<std::string> StoreFiles(const std::filesystem::path& store)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

QTreeWidgetItem* RowNamed(QTreeWidget* list, const QString& text)
{
    const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

void Screenshot(const char* file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString::fromLatin1(file));
}

// A validator player on a Qt socket of the test's own event loop.
class Validator {
public:
    explicit Validator(int port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        EXPECT_TRUE(socket_.waitForConnected(HangMs()));
    }
    void Send(const std::string& message) { socket_.write(QByteArray::fromStdString(message + '\0')); }
    // Every message received until one begins with word (included).
    std::vector<std::string> Until(const std::string& word)
    {
        std::vector<std::string> got;
        (void)QTest::qWaitFor(
            [&] {
                Take(got);
                return !got.empty() && got.back().starts_with(word);
            },
            HangMs());
        return got;
    }
    // Everything the server sent before it read a request sent now: the messages before the setup list that
    // answers it.
    std::vector<std::string> Pending()
    {
        Send("GETVLA");
        std::vector<std::string> got = Until("SLDONE");
        EXPECT_TRUE(!got.empty() && got.back() == "SLDONE") << "no setup list came";
        const auto list =
            std::find_if(got.rbegin(), got.rend(), [](const std::string& m) { return m.starts_with("SLRDIM"); });
        if (list != got.rend()) {
            got.erase(std::prev(list.base()), got.end());
        }
        return got;
    }
    void Close()
    {
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState) {
            socket_.waitForDisconnected(2000);
        }
    }

private:
    void Take(std::vector<std::string>& got)
    {
        buffer_ += socket_.readAll().toStdString();
        for (std::size_t end = buffer_.find('\0'); end != std::string::npos; end = buffer_.find('\0')) {
            got.push_back(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
        }
    }
    QTcpSocket socket_;
    std::string buffer_;
};

class SetupWindows : public ::testing::Test {
protected:
    SetupWindows()
    {
        // A Falcon BMS installation in the server's Wine prefix.
        bms.WriteTheaterList({"Korea/korea.tdf", "Aegean/aegean.tdf"});
        bms.WriteTheaterDefinition("Korea/korea.tdf", {"name Korea KTO", "terraindir Terrdata\\Korea"});
        bms.WriteTheaterDefinition("Aegean/aegean.tdf", {"name Aegean", "terraindir Terrdata\\Aegean"});
        bms.WriteFile("User\\Config\\Falcon BMS.cfg", "set g_nViewDistance 6 // far\r\n"
                                                      "// set g_bCommented 1\r\n"
                                                      "set g_bRealisticAvionics 1\r\n"
                                                      "SET g_nViewDistance 7\r\n");
        bms.WriteFile("Data\\Art\\ckpit.dat", "abc");
        bms.WriteFile("Data\\Art\\other.dat", "other");
        bms.WriteFile("Launcher.exe", "launcher");
        WineRegistryText system;
        bms.Register(system, "Korea KTO");
        prefix.WriteSystemReg(system);
        prefix.WriteUserReg(WineRegistryText(true, "\\User\\S-1-5-21-0-0-0-1000"));
    }
    ~SetupWindows() override
    {
        if (program != nullptr && !program->Window().Exiting()) {
            program->Window().Exit();
        }
    }

    // Starts the program as the server's main() does, with these stored setups (file name, content), in debug
    // mode when asked.
    void Start(const std::vector<std::pair<std::string, std::string>>& setups = {}, bool debug = false)
    {
        std::string list = "[SETUPLIST]\r\nNUM=" + std::to_string(setups.size()) + "\r\n";
        for (std::size_t i = 0; i < setups.size(); ++i) {
            home.WriteFile("SetupStore/" + setups[i].first, setups[i].second);
            list += "[SETUPLIST" + std::to_string(i + 1) + "]\r\nFNAME=" + setups[i].first + "\r\nENABLED=-1\r\n";
        }
        const ServerPorts ports = FreeServerPorts();
        validatorPort = ports.Validator;
        WriteServerSettings(home, ports, 0, debug, list);
        // The boxes of the end come after every window has closed.
        QApplication::setQuitOnLastWindowClosed(false);
        program = std::make_unique<DunmarleProgram>(
            DunmarleEnvironment{home.Path(), prompter, launcher, clock, urls, pinger});
        program->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program->Window(), HangMs()));
    }

    // Ends the program as its Exit command does and starts it again on the files it left.
    void Restart()
    {
        program->Window().Exit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !program->Window().isVisible(); }, HangMs()));
        program.reset();
        program = std::make_unique<DunmarleProgram>(
            DunmarleEnvironment{home.Path(), prompter, launcher, clock, urls, pinger});
        program->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program->Window(), HangMs()));
    }

    // Setup 1 in the editor with every file of "Data\\Many\\" chosen (files in all) and named name; beforeOk
    // runs, then OK and at once a quit: the tray's Exit (the main window steps aside while the setup windows are
    // open), or a termination signal wired as the server's main wires it. The server's loop then runs to its
    // end: its exit code (-1 when the editor could not be reached, 99 when the end never came).
    int OkThenQuit(bool bySignal, const QString& name, int files, const std::function<void()>& beforeOk = {})
    {
        TerminationSignals termination([this](int) { program->Window().End().Request(QuitFrom::Outside); });
        EXPECT_TRUE(termination.Ok()) << termination.Error().toStdString();
        SetupListFrm& list = OpenList();
        list.ListView1->setCurrentItem(list.ListView1->topLevelItem(0));
        list.cmdEditSetup->click();
        EditSetupFrm* editor = program->Validation().Editor();
        QTreeWidgetItem* many = editor != nullptr ? editor->FolderNode("Data\\Many\\") : nullptr;
        if (many == nullptr) {
            ADD_FAILURE() << "no editor over Data\\Many\\";
            return -1;
        }
        editor->ShowFolder(many);
        editor->chkSelectAllFiles->click();
        EXPECT_EQ(editor->lblFilesSelected->text(), QString::number(files) + " files selected");
        editor->txtName->setText(name);
        if (beforeOk) {
            beforeOk();
        }
        QTimer::singleShot(0, &program->Window(), [&] {
            editor->cmdOK->click();
            EXPECT_TRUE(editor->Calculating());
            if (bySignal) {
                std::raise(SIGTERM);
            } else {
                program->Window().mnupExit->trigger();
            }
        });
        QTimer::singleShot(HangMs(), &program->Window(), [] { EndApplication(99); });
        return RunEventLoop();
    }

    SetupListFrm& OpenList()
    {
        program->Window().mnuEditSetupList->trigger();
        SetupListFrm* list = program->Validation().SetupList();
        EXPECT_NE(list, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list, HangMs()));
        return *list;
    }

    // A registered validator player; waits until the server lists it.
    std::unique_ptr<Validator> Register(const std::string& callsign)
    {
        auto player = std::make_unique<Validator>(validatorPort);
        const std::size_t before = program->Validator().PlayerRecords().Count();
        player->Send("VALIDR1" + callsign);
        EXPECT_FALSE(player->Until("VALCID").empty());
        EXPECT_EQ(program->Validator().PlayerRecords().Count(), before + 1);
        return player;
    }

    void SelectPlayerNode(const QString& socketKey)
    {
        QTreeWidget* tree = program->Window().TreeView1;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == socketKey) {
                tree->setCurrentItem(tree->topLevelItem(i));
                tree->topLevelItem(i)->setSelected(true);
                return;
            }
        }
        ADD_FAILURE() << "no player node " << socketKey.toStdString();
    }

    TempHome home;
    FakeWinePrefix prefix{home.WinePrefix()};
    FakeSimInstall bms{prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms};
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    ManualClock clock;
    RecordingUrlOpener urls;
    FakePinger pinger;
    int validatorPort = 0;
    std::unique_ptr<DunmarleProgram> program;
};

const std::string AlphaFile = "Alpha\r\nCURSET" + Sep + "4\r\nCONFIG" + Sep + "g_nViewDistance" + Sep + "6\r\nCHKSUM" +
                              Sep + "Data\\Art\\ckpit.dat" + Sep + "352441C2\r\n";
const std::string BravoFile = "Bravo\r\nCURSET" + Sep + "2\r\n";

} // namespace

TEST_F(SetupWindows, AddAndEditFromTheMenuWriteTheSetupFileAndTheSettings)
{
    Start();
    // The windows that step aside for each other come back where their frames stood, on the screen.
    ASSERT_TRUE(Framed(program->Window()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint mainPlace = program->Window().frameGeometry().topLeft();
    SetupListFrm& list = OpenList();
    ASSERT_TRUE(Framed(list));
    const QPoint listPlace = list.frameGeometry().topLeft();
    EXPECT_FALSE(program->Window().isVisible()); // the main window steps aside
    EXPECT_EQ(list.windowTitle(), "List of Setups");
    EXPECT_TRUE(list.OptFalconType[0]->isChecked());

    // Add: the proposed name, accepted as it stands.
    list.cmdAddSetup->click();
    frmInputName* name = list.NameWindow();
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(name, HangMs()));
    EXPECT_EQ(name->txtText1->text(), "New Setup 01");
    Screenshot("setup-name-window.png");
    name->cmdOK->click();
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Calls().front().Text.toStdString();
    EXPECT_EQ(home.ReadFile("SetupStore/New Setup 01.stp"), "New Setup 01\r\nCURSET" + Sep + "4\r\n");
    const std::string settings = home.ReadFile("Dunmarle.ini");
    EXPECT_NE(settings.find("[SETUPLIST]\r\nNUM=1\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[SETUPLIST1]\r\nFNAME=New Setup 01.stp\r\nENABLED=0\r\n"), std::string::npos) << settings;
    ASSERT_EQ(list.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(list.ListView1->topLevelItem(0)->checkState(0), Qt::Unchecked);
    Screenshot("setup-list.png");

    // Edit: the editor over the installation; a theater, one setting and one file are chosen.
    list.cmdEditSetup->click();
    EditSetupFrm* editor = program->Validation().Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, HangMs()));
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(editor->windowTitle(), "Setup Details");
    EXPECT_FALSE(editor->ComTheaters->isEnabled());
    ASSERT_EQ(editor->ListCFG->topLevelItemCount(), 3); // a setting named twice gives two rows
    EXPECT_EQ(editor->ListCFG->topLevelItem(1)->text(0), "g_bRealisticAvionics");
    editor->chkVerifyActive->click();
    EXPECT_TRUE(editor->ComTheaters->isEnabled());
    editor->ComTheaters->setCurrentText(QStringLiteral("Aegean"));
    editor->ListCFG->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(editor->ListCFG->topLevelItem(1)->font(0).bold());
    QTreeWidgetItem* art = editor->FolderNode("Data\\Art\\");
    ASSERT_NE(art, nullptr);
    editor->ShowFolder(art);
    QTreeWidgetItem* ckpit = RowNamed(editor->FileView, QStringLiteral("ckpit.dat"));
    ASSERT_NE(ckpit, nullptr);
    ckpit->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(art->font(0).bold());
    EXPECT_EQ(editor->lblFilesSelected->text(), "1 files selected");
    editor->txtName->setText(QStringLiteral("Korea night"));
    Screenshot("setup-editor.png");
    editor->cmdOK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Validation().Editor() == nullptr; }, HangMs()));
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Calls().front().Text.toStdString();
    // The file keeps its name; exactly these lines, the checksum being the file's CRC-32.
    EXPECT_EQ(home.ReadFile("SetupStore/New Setup 01.stp"),
              "Korea night\r\nCURSET" + Sep + "4\r\nCURTHE" + Sep + "Aegean\r\nCONFIG" + Sep + "g_bRealisticAvionics" +
                  Sep + "1\r\nCHKSUM" + Sep + "Data\\Art\\ckpit.dat" + Sep + "352441C2\r\n");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, HangMs()));
    // The window manager frames the window after it is shown; the place is the frame's once it stands.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.frameGeometry().topLeft() == listPlace; }, HangMs()))
        << list.frameGeometry().x() << "," << list.frameGeometry().y();
    EXPECT_TRUE(screen.contains(list.frameGeometry()));
    EXPECT_EQ(list.ListView1->topLevelItem(0)->text(0), "Korea night");

    // A second add proposes the next free number; closing the list brings the main window back.
    list.cmdAddSetup->click();
    ASSERT_NE(list.NameWindow(), nullptr);
    EXPECT_EQ(list.NameWindow()->txtText1->text(), "New Setup 02");
    list.NameWindow()->cmdCancel->click();
    EXPECT_EQ(StoreFiles(home.Path() / "SetupStore"), std::set<std::string>{"New Setup 01.stp"});
    list.Command1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->Window().isVisible(); }, HangMs()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->Window().frameGeometry().topLeft() == mainPlace; }, HangMs()));
}

// A quit while the editor computes its checksums after OK (one file per pass of the event loop), by the tray's
// Exit (the main window steps aside while the setup windows are open) and by a termination signal wired as
// the server's main wires it: the quit waits for the calculation, the setup is stored as confirmed, and the
// server's loop ends with code 0.
TEST_F(SetupWindows, AQuitDuringTheChecksumsStoresTheConfirmedSetup)
{
    constexpr int FileCount = 300;
    for (int n = 1; n <= FileCount; ++n) {
        bms.WriteFile("Data\\Many\\file" + std::to_string(1000 + n) + ".dat", std::to_string(n));
    }
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the tray's Exit");
        program.reset();
        Start({{"Alpha.stp", AlphaFile}});
        const QString name = bySignal ? QStringLiteral("Quit by a signal") : QStringLiteral("Quit from the tray");
        EXPECT_EQ(OkThenQuit(bySignal, name, FileCount + 1), 0);
        EXPECT_TRUE(prompter.Calls().empty()) << prompter.Calls().front().Text.toStdString();
        // Stored whole: the confirmed name and a checksum line for every chosen file.
        const std::string stored = home.ReadFile("SetupStore/Alpha.stp");
        EXPECT_EQ(stored.rfind(name.toStdString() + "\r\n", 0), 0u) << stored.substr(0, 80);
        std::size_t chksum = 0;
        for (std::size_t at = stored.find("CHKSUM"); at != std::string::npos; at = stored.find("CHKSUM", at + 1)) {
            ++chksum;
        }
        EXPECT_EQ(chksum, static_cast<std::size_t>(FileCount + 1));
    }
}

// The same quit, and then a file of the setup cannot be read (a folder has taken its place): the confirmed edit
// cannot be stored, and the end closes the editor as by its Cancel. That the edit was not saved is said on the
// standard error, in the debug log and in a box of the end, which shows when the user asked for the end (the
// tray's Exit) and is answered at once when another program did (a signal); the server ends with a code that
// says so, and the setup file stays as it was.
TEST_F(SetupWindows, AQuitDuringTheChecksumsWhenAFileCannotBeReadSaysTheEditWasNotSaved)
{
    constexpr int FileCount = 100;
    for (int n = 1; n <= FileCount; ++n) {
        bms.WriteFile("Data\\Many\\file" + std::to_string(1000 + n) + ".dat", std::to_string(n));
    }
    const std::filesystem::path gone = bms.Base() / "Data" / "Many" / "file1050.dat";
    // Followed by the simulator's folder where the file was looked for.
    const std::string notSaved = "The changes to the setup \"Alpha\" were not saved: the server was ending.\n"
                                 "The checksum of Data\\Many\\file1050.dat could not be computed: The file "
                                 "Data\\Many\\file1050.dat was not found in ";
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the tray's Exit");
        program.reset();
        std::filesystem::remove_all(gone);
        bms.WriteFile("Data\\Many\\file1050.dat", "50");
        Start({{"Alpha.stp", AlphaFile}}, true);
        prompter.ClearCalls();
        testing::internal::CaptureStderr();
        const int code = OkThenQuit(bySignal, QStringLiteral("Never stored"), FileCount + 1, [&gone] {
            std::filesystem::remove(gone);
            std::filesystem::create_directory(gone);
        });
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, ServerExitNotSaved);
        EXPECT_NE(errors.find(notSaved), std::string::npos) << errors;
        const std::string log = home.ReadFile("ValidatorSrvLog.txt");
        EXPECT_NE(log.find(" : The changes to the setup \"Alpha\" were not saved: the server was ending.\r\n"),
                  std::string::npos)
            << log;
        const std::vector<PromptRecord>& shown = bySignal ? prompter.NotShownCalls() : prompter.Calls();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const PromptRecord& box) { return box.Text.toStdString().starts_with(notSaved); }));
        if (bySignal) {
            EXPECT_TRUE(prompter.Calls().empty()) << prompter.Calls().front().Text.toStdString();
        }
        EXPECT_EQ(home.ReadFile("SetupStore/Alpha.stp"), AlphaFile);
    }
}

TEST_F(SetupWindows, EditorOpensAStoredSetupWithItsChoices)
{
    Start(
        {{"Odd.stp", "Odd\r\nCURSET" + Sep + "7\r\nCHKSUM" + Sep + "a.dat" + Sep + "1\r\n"}, {"Alpha.stp", AlphaFile}});
    SetupListFrm& list = OpenList();
    // A setup of an unknown simulator is not opened (its lines would be lost at OK).
    list.cmdEditSetup->click();
    EXPECT_EQ(program->Validation().Editor(), nullptr);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].Title, "Dunmarle");
    list.ListView1->setCurrentItem(list.ListView1->topLevelItem(1));
    list.cmdEditSetup->click();
    EditSetupFrm* editor = program->Validation().Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, HangMs()));
    // Both rows of the setting the setup checks are ticked and bold; the file is selected in its folder.
    ASSERT_EQ(editor->ListCFG->topLevelItemCount(), 3);
    for (const int row : {0, 2}) {
        EXPECT_EQ(editor->ListCFG->topLevelItem(row)->checkState(0), Qt::Checked) << row;
        EXPECT_TRUE(editor->ListCFG->topLevelItem(row)->font(0).bold()) << row;
    }
    EXPECT_EQ(editor->ListCFG->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(editor->lblFilesSelected->text(), "1 files selected");
    QTreeWidgetItem* art = editor->FolderNode("Data\\Art\\");
    ASSERT_NE(art, nullptr);
    EXPECT_TRUE(art->font(0).bold());
    EXPECT_FALSE(editor->chkVerifyActive->isChecked());
    EXPECT_FALSE(editor->ComTheaters->isEnabled());
    // Unticking the only file of the folder makes the node plain; OK writes both CONFIG rows.
    editor->ShowFolder(art);
    RowNamed(editor->FileView, QStringLiteral("ckpit.dat"))->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(art->font(0).bold());
    editor->cmdOK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Validation().Editor() == nullptr; }, HangMs()));
    EXPECT_EQ(home.ReadFile("SetupStore/Alpha.stp"), "Alpha\r\nCURSET" + Sep + "4\r\nCONFIG" + Sep + "g_nViewDistance" +
                                                         Sep + "6\r\nCONFIG" + Sep + "g_nViewDistance" + Sep + "7\r\n");
}

// Also run on a screen of 800 x 600 (tests/validation/CMakeLists.txt), smaller than the editor's design
// size.
TEST_F(SetupWindows, SetupDetailsOpensWholeOnItsScreen)
{
    Start({{"Alpha.stp", AlphaFile}});
    SetupListFrm& list = OpenList();
    ASSERT_TRUE(Framed(list));
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE("open " + std::to_string(open + 1));
        list.ListView1->setCurrentItem(list.ListView1->topLevelItem(0));
        list.cmdEditSetup->click();
        EditSetupFrm* editor = program->Validation().Editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(Framed(*editor));
        const QRect screen = editor->screen()->availableGeometry();
        const QRect frame = editor->frameGeometry();
        const QSize least = editor->minimumSizeHint() + (frame.size() - editor->size());
        if (least.width() > screen.width() || least.height() > screen.height()) {
            GTEST_SKIP() << "the screen's free area (" << screen.width() << " x " << screen.height()
                         << ") is smaller than the editor needs";
        }
        EXPECT_TRUE(screen.contains(frame))
            << "frame " << frame.x() << ", " << frame.y() << ", " << frame.width() << " x " << frame.height()
            << " on a screen of " << screen.width() << " x " << screen.height();
        if (open == 0) {
            Screenshot(screen.width() < 1000 ? "setup-details-small-screen.png" : "setup-details.png");
        }
        editor->cmdCancel->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program->Validation().Editor() == nullptr; }, HangMs()));
        ASSERT_TRUE(Framed(list));
    }
}

TEST_F(SetupWindows, ImportStaysInsideTheStoreAndAFailedImportAddsNothing)
{
    Start({{"Alpha.stp", AlphaFile}});
    SetupListFrm& list = OpenList();
    // A setup named to climb out of the store, with one check of a file outside the simulator's folder.
    const std::filesystem::path evil = home.WriteFile(
        "elsewhere/evil.stp", "..\\..\\evil\r\nCURSET" + Sep + "4\r\nCHKSUM" + Sep + "..\\..\\Windows\\win.ini" + Sep +
                                  "00000000\r\nCHKSUM" + Sep + "Data\\Art\\other.dat" + Sep + "1\r\n");
    for (int i = 0; i < 2; ++i) {
        prompter.QueueFile(FileChoice{QString::fromStdString(evil.string()), 1});
        list.cmdImportSetup->click();
    }
    EXPECT_EQ(StoreFiles(home.Path() / "SetupStore"),
              (std::set<std::string>{"Alpha.stp", "_....evil.stp", "_....evil(1).stp"}));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "evil.stp"));
    EXPECT_FALSE(std::filesystem::exists(home.Path().parent_path() / "evil.stp"));
    EXPECT_EQ(home.ReadFile("SetupStore/_....evil.stp"),
              "..\\..\\evil\r\nCURSET" + Sep + "4\r\nCHKSUM" + Sep + "Data\\Art\\other.dat" + Sep + "1\r\n");
    ASSERT_EQ(list.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(list.ListView1->topLevelItem(2)->checkState(0), Qt::Checked); // offered to players at once
    ASSERT_FALSE(prompter.Calls().empty());
    EXPECT_EQ(prompter.Calls().back().Title, "Import Setup"); // the dropped check is told

    // A file that is not there: an error, and neither a list entry nor a settings entry.
    const std::string before = home.ReadFile("Dunmarle.ini");
    prompter.ClearCalls();
    prompter.QueueFile(FileChoice{QString::fromStdString((home.Path() / "missing.stp").string()), 1});
    list.cmdImportSetup->click();
    ASSERT_EQ(prompter.Calls().size(), 2u); // the file dialog, then the error
    EXPECT_EQ(prompter.Calls()[1].Title, "Error...");
    EXPECT_TRUE(prompter.Calls()[1].Text.startsWith("ERROR number 75\n")) << prompter.Calls()[1].Text.toStdString();
    EXPECT_EQ(program->App().Setups().Count(), 3u);
    EXPECT_EQ(list.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(home.ReadFile("Dunmarle.ini"), before);

    // An unsafe typed name is refused with a message and adds nothing.
    prompter.ClearCalls();
    list.cmdAddSetup->click();
    ASSERT_NE(list.NameWindow(), nullptr);
    list.NameWindow()->txtText1->setText(QStringLiteral("..\\up"));
    list.NameWindow()->cmdOK->click();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].Icon, MsgIcon::Critical);
    EXPECT_EQ(program->App().Setups().Count(), 3u);

    // Delete removes the setup and its file only.
    list.ListView1->setCurrentItem(list.ListView1->topLevelItem(1));
    list.Command2->click();
    EXPECT_EQ(StoreFiles(home.Path() / "SetupStore"), (std::set<std::string>{"Alpha.stp", "_....evil(1).stp"}));
    EXPECT_NE(home.ReadFile("Dunmarle.ini").find("NUM=2\r\n"), std::string::npos);
}

TEST_F(SetupWindows, EscapeAndTheCloseBoxAddNothingAndEveryNameComesBackAfterARestart)
{
    Start({{"Alpha.stp", AlphaFile}});
    SetupListFrm* list = &OpenList();
    // Escape and the close box of the name window cancel, as its Cancel button does.
    for (const bool escape : {true, false}) {
        list->cmdAddSetup->click();
        frmInputName* name = list->NameWindow();
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(name, HangMs()));
        if (escape) {
            QTest::keyClick(name->txtText1, Qt::Key_Escape);
        } else {
            name->close();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->NameWindow() == nullptr; }, HangMs())) << escape;
        EXPECT_EQ(program->App().Setups().Count(), 1u) << escape;
    }
    EXPECT_EQ(StoreFiles(home.Path() / "SetupStore"), std::set<std::string>{"Alpha.stp"});
    EXPECT_TRUE(prompter.Calls().empty());

    // Typed names with blanks around them or a leading dot, and imported names with blanks around them.
    for (const char* typed : {"  Spaced Out  ", ".Dotted"}) {
        list->cmdAddSetup->click();
        ASSERT_NE(list->NameWindow(), nullptr);
        list->NameWindow()->txtText1->setText(QString::fromLatin1(typed));
        list->NameWindow()->cmdOK->click();
    }
    for (const char* imported : {" Bravo ", "\tCharlie"}) {
        const std::filesystem::path file =
            home.WriteFile("elsewhere/import.stp", std::string(imported) + "\r\nCURSET" + Sep + "4\r\n");
        prompter.QueueFile(FileChoice{QString::fromStdString(file.string()), 1});
        list->cmdImportSetup->click();
    }
    EXPECT_EQ(prompter.Calls().size(), 2u); // the two file dialogs, and no box
    const std::vector<std::string> names = {"Alpha", "Spaced Out", ".Dotted", " Bravo ", " Charlie"};
    const auto listed = [&] {
        std::vector<std::string> got;
        for (const SetupInfo& setup : program->App().Setups()) {
            got.push_back(setup.Name);
        }
        return got;
    };
    EXPECT_EQ(listed(), names);
    // No file name begins with a blank or a dot.
    for (const std::string& file : StoreFiles(home.Path() / "SetupStore")) {
        EXPECT_TRUE(file.front() != ' ' && file.front() != '.') << "[" << file << "]";
    }

    // After a restart every setup is there, in its place, under the same name.
    Restart();
    EXPECT_EQ(listed(), names);
    list = &OpenList();
    ASSERT_EQ(list->ListView1->topLevelItemCount(), 5);
    EXPECT_EQ(list->ListView1->topLevelItem(3)->text(0), " Bravo ");
    // The next save keeps them all.
    list->ListView1->topLevelItem(4)->setCheckState(0, Qt::Unchecked);
    EXPECT_NE(home.ReadFile("Dunmarle.ini").find("[SETUPLIST]\r\nNUM=5\r\n"), std::string::npos);
    Restart();
    EXPECT_EQ(listed(), names);
    EXPECT_FALSE(program->App().Setups()[5].Enabled);
}

// A validator player of its own program (the fake player) with this configuration file, verifying setup 1;
// its status on the server once it has answered: "O" passed, "X" failed.
std::string PlayerVerdict(DunmarleProgram& program, int port, const std::filesystem::path& cfg)
{
    QProcess player;
    player.start(QString::fromLocal8Bit(qgetenv("HALVERN_BIN_DIR")) + QStringLiteral("/fake_validator"),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--callsign"),
                  QStringLiteral("Tabby"), QStringLiteral("--setup"), QStringLiteral("1"), QStringLiteral("--interval"),
                  QStringLiteral("600000"), QStringLiteral("--cfg"), QString::fromStdString(cfg.string())});
    std::string status;
    const bool answered = QTest::qWaitFor(
        [&] {
            for (const PlayerRecord& p : program.Validator().PlayerRecords()) {
                if (p.Name == "Tabby" && p.Status != "-") {
                    status = p.Status;
                    return true;
                }
            }
            return false;
        },
        HangMs());
    player.kill();
    player.waitForFinished(HangMs());
    (void)QTest::qWaitFor([&] { return program.Validator().PlayerRecords().Count() == 0; }, HangMs());
    return answered ? status : "no answer";
}

TEST_F(SetupWindows, AConfigLineAlignedWithATabIsCheckedAsThePlayerReadsItBeforeAndAfterARestart)
{
    const std::filesystem::path cfg =
        bms.WriteFile("User\\Config\\Falcon BMS.cfg", "set g_bTab 1\t// aligned comment\r\n"
                                                      "set g_bControl\x1fKey 2\r\n"
                                                      "set g_bSplit 1\x1e"
                                                      "2\r\n"
                                                      "set g_nViewDistance 6 \t \r\n");
    Start({{"Tab.stp", "Tab\r\nCURSET" + Sep + "4\r\n"}});
    SetupListFrm& list = OpenList();
    list.cmdEditSetup->click();
    EditSetupFrm* editor = program->Validation().Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, HangMs()));
    // Settings with a control character in the name or the value are not offered.
    std::vector<std::string> rows;
    for (int row = 0; row < editor->ListCFG->topLevelItemCount(); ++row) {
        rows.push_back(FromQString(editor->ListCFG->topLevelItem(row)->text(0)));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"g_bTab", "g_nViewDistance"}));
    for (const char* key : {"g_bTab", "g_nViewDistance"}) {
        QTreeWidgetItem* row = RowNamed(editor->ListCFG, QString::fromLatin1(key));
        ASSERT_NE(row, nullptr) << key;
        row->setCheckState(0, Qt::Checked);
    }
    editor->cmdOK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Validation().Editor() == nullptr; }, HangMs()));
    const std::string stored = "Tab\r\nCURSET" + Sep + "4\r\nCONFIG" + Sep + "g_bTab" + Sep + "1\r\nCONFIG" + Sep +
                               "g_nViewDistance" + Sep + "6\r\n";
    EXPECT_EQ(home.ReadFile("SetupStore/Tab.stp"), stored);
    ASSERT_EQ(program->App().Setups().Count(), 1u);
    EXPECT_EQ(program->App().Setups()[1].Lines[2].Text, "CONFIG" + Sep + "g_bTab" + Sep + "1");
    // A player with the very same file passes, before and after a restart.
    EXPECT_EQ(PlayerVerdict(*program, validatorPort, cfg), "O");
    Restart();
    EXPECT_EQ(program->App().Setups()[1].Lines[2].Text, "CONFIG" + Sep + "g_bTab" + Sep + "1");
    EXPECT_EQ(PlayerVerdict(*program, validatorPort, cfg), "O");
    // A player whose setting differs fails.
    const std::filesystem::path other = home.WriteFile("other.cfg", "set g_bTab 0\t// aligned comment\r\n"
                                                                    "set g_nViewDistance 6\r\n");
    EXPECT_EQ(PlayerVerdict(*program, validatorPort, other), "X");
}

TEST_F(SetupWindows, ValidatePlayerSendsTheStatusThenFrcvalToThatPlayerOnly)
{
    Start({{"Alpha.stp", AlphaFile}, {"Bravo.stp", BravoFile}});
    std::unique_ptr<Validator> viper = Register("Viper");
    const int viperSocket = program->Validator().PlayerRecords()[1].Socket;
    const QString key = QStringLiteral("N%1").arg(viperSocket);
    SelectPlayerNode(key);

    program->Window().mnuValidatePlayer->trigger();
    SLForm* chooser = program->Validation().Chooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser, HangMs()));
    EXPECT_EQ(chooser->windowTitle(), "Setup List");
    ASSERT_EQ(chooser->ListView1->topLevelItemCount(), 2);
    Screenshot("setup-chooser.png");
    chooser->ListView1->setCurrentItem(chooser->ListView1->topLevelItem(1));
    chooser->Command1->click();
    const std::vector<std::string> got = viper->Until("FRCVAL");
    const std::string id = std::to_string(viperSocket);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], "PLSUPD" + id + Sep + "Viper" + Sep + Sep + "-");
    EXPECT_EQ(got.back(), "FRCVAL2");

    // The player leaves while the chooser is open and another takes its connection's number: the order is
    // not passed on to the newcomer.
    SelectPlayerNode(key);
    program->Window().mnuValidatePlayer->trigger();
    chooser = program->Validation().Chooser();
    ASSERT_NE(chooser, nullptr);
    viper->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Validator().PlayerRecords().Count() == 0; }, HangMs()));
    std::unique_ptr<Validator> cobra = Register("Cobra");
    EXPECT_EQ(program->Validator().PlayerRecords()[1].Socket, viperSocket);
    chooser->Command1->click();
    for (const std::string& message : cobra->Pending()) {
        EXPECT_FALSE(message.starts_with("FRCVAL")) << message;
        EXPECT_FALSE(message.starts_with("PLSUPD")) << message;
    }
    EXPECT_EQ(program->Validator().PlayerRecords()[1].Status, "-");

    // Validate All: every player, with the chosen setup.
    program->Window().cmdValidateAll->click();
    chooser = program->Validation().Chooser();
    ASSERT_NE(chooser, nullptr);
    chooser->Command1->click();
    const std::vector<std::string> all = cobra->Until("FRCVAL");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "FRCVAL1");
}

TEST_F(SetupWindows, ErrorWindowShowsTheFailedLinesAndCopiesTheirNumbers)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    clock.SetNow(QDateTime(QDate(2026, 12, 14), QTime(15, 4, 31)));
    Start({{"Alpha.stp", AlphaFile}});
    std::unique_ptr<Validator> viper = Register("Viper");
    viper->Send("GETVLO1");
    viper->Until("VLDONE");
    viper->Send("ERRRDM2");
    viper->Send("ERRADD1" + Sep + "2");
    viper->Send("ERRADD2" + Sep + "3");
    viper->Send("ERRDON");
    viper->Send("VERNOK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Validator().PlayerRecords()[1].Status == "X"; }, HangMs()));

    const int socket = program->Validator().PlayerRecords()[1].Socket;
    SelectPlayerNode(QStringLiteral("N%1").arg(socket));
    program->Window().mnuShowErrors->trigger();
    PLErrorForm* errors = program->Validation().ErrorWindow();
    ASSERT_NE(errors, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(errors, HangMs()));
    EXPECT_EQ(errors->windowTitle(), "Verification Errors for Viper(Alpha)");
    ASSERT_EQ(errors->List1->count(), 2);
    EXPECT_EQ(errors->List1->item(0)->text(), "The g_nViewDistance entry in cofig file is differrent or absent");
    EXPECT_EQ(errors->List1->item(1)->text(), "The Data\\Art\\ckpit.dat file is differrent or absent");
    Screenshot("error-window.png");

    errors->cmdCopytoClipboard->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Verification Errors for Viper (Setup Name: Alpha)\r\nCreated: 14/12/2026 15:04\r\n\r\n2\r\n3\r\n");
    const std::filesystem::path saved = home.Path() / "viper errors.txt";
    prompter.QueueFile(FileChoice{QString::fromStdString(saved.string()), 1});
    errors->cmdSaveText->click();
    ASSERT_FALSE(prompter.Calls().empty());
    EXPECT_EQ(prompter.Calls().back().File.FileName, "Viper.txt");
    EXPECT_EQ(home.ReadFile("viper errors.txt"),
              "Verification Errors for Viper (Setup Name: Alpha)\r\nCreated: 14/12/2026 15:04\r\n\r\n 2 \r\n 3 \r\n");
    errors->Command1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->Validation().ErrorWindow() == nullptr; }, HangMs()));
    QLocale::setDefault(QLocale::system());
}

TEST_F(SetupWindows, MissingSimulatorIsToldOnAddAndEditAndExportWritesTheSetupAnywhere)
{
    Start({{"Bravo.stp", BravoFile}});
    SetupListFrm& list = OpenList();
    EXPECT_FALSE(list.imgStatus[1]->pixmap().toImage() == list.imgStatus[0]->pixmap().toImage());

    // FreeFalcon is not installed: adding asks first (No adds nothing), editing its setup is refused.
    list.OptFalconType[1]->click();
    prompter.QueueMessage(MsgResult::No);
    list.cmdAddSetup->click();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].Title, "Attention...");
    EXPECT_TRUE(prompter.Calls()[0].Text.startsWith("You selected to add a FreeFalcon setup but"));
    EXPECT_EQ(prompter.Calls()[0].Buttons, MsgButtons::YesNo);
    EXPECT_EQ(list.NameWindow(), nullptr);
    list.cmdEditSetup->click();
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls()[1].Text, "FreeFalcon is not installed. Can't edit selected setup.");
    EXPECT_EQ(program->Validation().Editor(), nullptr);

    // Export proposes the setup's file name and writes the file where the operator chose.
    const std::filesystem::path target = home.Path() / "exported" / "copy.stp";
    std::filesystem::create_directories(target.parent_path());
    prompter.QueueFile(FileChoice{QString::fromStdString(target.string()), 1});
    list.cmdExportSetup->click();
    ASSERT_EQ(prompter.Calls().size(), 3u);
    EXPECT_EQ(prompter.Calls()[2].File.FileName, "Bravo.stp");
    EXPECT_EQ(home.ReadFile("exported/copy.stp"), BravoFile);
}
