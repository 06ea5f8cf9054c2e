// The updater as its main composes it (PellwickProgram), driven through its window.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "common/TextUtil.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/updater/FullDiskWriter.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/ui/PellwickProgram.h"
#include "updater/ui/frmDispTxt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;

struct Updater : ::testing::Test {
    TempHome home;
    ScriptedPrompter prompts;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    std::vector<int> quits;
    std::unique_ptr<PellwickProgram> program;
    QTimer viewerUp; // see OnViewer

    void Start(const std::vector<std::string>& arguments = {})
    {
        program = std::make_unique<PellwickProgram>(PellwickEnvironment{home.Path(), prompts, launcher, urls, clock,
                                                                        [this](int code) { quits.push_back(code); }});
        program->Start(arguments);
    }
    // A site address of another protocol: the first check stops at once with "Internal error...".
    void WriteConfig()
    {
        home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=ftp://nowhere/\r\n");
    }

    template <typename T> T* Control(const char* name) { return program->Window().findChild<T*>(name); }
    QStringList Messages()
    {
        QStringList lines;
        auto* list = Control<QTreeWidget>("ListView1");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            lines << list->topLevelItem(i)->text(0);
        }
        return lines;
    }
    fs::path WritePackage(const std::vector<PackageFile>& files, const PackageFaults& faults = {})
    {
        return home.WriteFile("downloads/patch.zupd", UpdatePackage(files, faults));
    }
    // Asks for the end, as a termination signal does, while the box with this title is up.
    void QuitDuring(const QString& title)
    {
        prompts.OnNextCall([this, title] {
            if (prompts.Calls().back().Title == title) {
                program->End().Request(QuitFrom::Outside);
            } else {
                QuitDuring(title);
            }
        });
    }
    // Acts once the read-me viewer is up (the apply lets events run before it shows it, so a timer sees it); act
    // closes it.
    void OnViewer(std::function<void(frmDispTxt&)> act)
    {
        viewerUp.setInterval(0);
        QObject::connect(&viewerUp, &QTimer::timeout, [this, act = std::move(act)] {
            if (auto* viewer = qobject_cast<frmDispTxt*>(QApplication::activeModalWidget())) {
                viewerUp.stop();
                act(*viewer);
            }
        });
        viewerUp.start();
    }
    void ChooseOfflinePackage(const fs::path& package)
    {
        prompts.QueueFile(FileChoice{QString::fromStdString(package.string()), 1});
        QTest::mouseClick(Control<QPushButton>("cmdOfflineUpdate"), Qt::LeftButton);
    }
};

TEST_F(Updater, MissingUpdateTxtEndsTheRunWithItsBox)
{
    Start({"-s"});
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_EQ(prompts.Calls()[0].Title, "Error");
    EXPECT_EQ(prompts.Calls()[0].Text, "File update.txt doesn't exist. Application will exit...");
    EXPECT_EQ(prompts.Calls()[0].Icon, MsgIcon::Critical);
    EXPECT_TRUE(program->Run().Finished());
    EXPECT_EQ(quits, std::vector<int>{1});
    EXPECT_FALSE(program->Window().isVisible());
}

TEST_F(Updater, AnUnusableUpdateTxtIsToldToo)
{
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=two\r\n");
    Start();
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_TRUE(prompts.Calls()[0].Text.startsWith("File update.txt is not valid: line 2 (VERSION)"));
    EXPECT_EQ(quits, std::vector<int>{1});
}

TEST_F(Updater, TheWindowAsComposed)
{
    WriteConfig();
    home.WriteFile("UpdateTemp/left/over.bin", "x");
    Start();
    EXPECT_EQ(Messages(), (QStringList{"Checking for a new version...", "Internal error..."}));
    EXPECT_FALSE(Control<QPushButton>("cmdCheckFor")->isEnabled());
    // A run that has not begun to work on the update files keeps what an earlier one left.
    EXPECT_EQ(home.ReadFile("UpdateTemp/left/over.bin"), "x");
    FrmUpd1& window = program->Window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Tarnbel Updater v1.0.2");
    EXPECT_EQ(window.size(), QSize(500, 264));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    struct Expected {
        const char* Name;
        QRect Place;
        QString Text;
        bool Visible;
    };
    const Expected controls[] = {
        {"cmdOfflineUpdate", {8, 16, 105, 24}, "Offline Update...", true},
        {"cmdCheckFor", {352, 16, 137, 24}, "Check For Update", true},
        {"lblDownloadProgress", {47, 48, 406, 16}, "", false},
        {"ProgressBar1", {8, 64, 481, 25}, "", false},
        {"cmdCancel", {200, 88, 81, 24}, "Cancel", false},
        {"ListView1", {0, 120, 497, 137}, "", true},
    };
    for (const Expected& c : controls) {
        SCOPED_TRACE(c.Name);
        auto* widget = window.findChild<QWidget*>(c.Name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.Place);
        EXPECT_EQ(widget->isVisible(), c.Visible);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.Text);
        }
    }
    auto* list = Control<QTreeWidget>("ListView1");
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), "Msg");
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->maximum(), 100);
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(Updater, OfflineUpdateAppliesAndHandsOverToTheLoader)
{
    WriteConfig();
    home.WriteFile("kestrav", "old");
    Start();
    ChooseOfflinePackage(WritePackage({{"update.lst", CopyLine("kestrav", "new")}, {"kestrav", "new"}}));
    EXPECT_EQ(home.ReadFile("kestrav"), "new");
    EXPECT_EQ(program->Run().Mode(), UpdateMode::Patch);
    ASSERT_EQ(launcher.Calls().size(), 1u);
    const QString folder = QString::fromStdString(home.Path().string());
    EXPECT_EQ(launcher.Calls()[0], (RecordingLauncher::Call{folder + "/Loader", {}, folder}));
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
    EXPECT_FALSE(program->Window().isVisible());
    EXPECT_EQ(Messages(), (QStringList{"Checking for a new version...", "Internal error...", "Applying Update..."}));
    EXPECT_TRUE(prompts.Calls().size() == 1 && prompts.Calls()[0].Kind == PromptKind::OpenFile);
    EXPECT_EQ(prompts.Calls()[0].Title, "Offline Update...");
    EXPECT_EQ(prompts.Calls()[0].File.Filter, "Update files (*.zupd)|*.zupd");
}

TEST_F(Updater, AFailedOfflineUpdateLeavesTheWindowOpen)
{
    WriteConfig();
    home.WriteFile("kestrav", "old");
    Start();
    ChooseOfflinePackage(
        WritePackage({{"update.lst", CopyLine("kestrav", "new")}, {"kestrav", "new"}}, {.Digest = Md5Upper("other")}));
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
    EXPECT_TRUE(launcher.Calls().empty());
    EXPECT_TRUE(quits.empty());
    EXPECT_TRUE(program->Window().isVisible());
    EXPECT_EQ(prompts.Calls().back().Title, "Error");
    EXPECT_NE(home.ReadFile("Update.log").find("Code:200"), std::string::npos);

    // Cancelling the dialog does nothing; a package that is already in the work folder is applied in place.
    prompts.QueueFile(std::nullopt);
    QTest::mouseClick(Control<QPushButton>("cmdOfflineUpdate"), Qt::LeftButton);
    EXPECT_EQ(Messages().count("Applying Update..."), 1);
    const auto inPlace = home.WriteFile("UpdateTemp/patch.zupd", UpdatePackage({{"update.lst", "MSG*done"}}));
    ChooseOfflinePackage(inPlace);
    EXPECT_EQ(quits, std::vector<int>{0});
}

// The run's first work on the update files clears what an earlier run left in the work folder, but not the package
// the user chose there: it is applied where it lies.
TEST_F(Updater, AnOfflinePackageLeftInTheWorkFolderIsAppliedWhereItLies)
{
    WriteConfig();
    home.WriteFile("kestrav", "old");
    const auto left = home.WriteFile("UpdateTemp/patch.zupd",
                                     UpdatePackage({{"update.lst", CopyLine("kestrav", "new")}, {"kestrav", "new"}}));
    Start();
    ChooseOfflinePackage(left);
    EXPECT_EQ(home.ReadFile("kestrav"), "new");
    EXPECT_EQ(launcher.Calls().size(), 1u);
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
}

TEST_F(Updater, AnApplyThatStopsOnAnErrorSaysWhyInTheWindow)
{
    struct Case {
        const char* Name;
        std::string List;
        std::string Error; // the window's line after "An error occurred:" and CR LF
    };
    const Case cases[] = {
        {"a name outside the folder", "COPY*../evil*" + Md5Upper("x"),
         "52: Bad file name or number: COPY on line 1 of update.lst names \"../evil\", which is not a plain file "
         "name in the program folder"},
        {"a COPY without digest", "COPY*kestrav", "9: Subscript out of range: the COPY on line 1 has no digest"},
    };
    WriteConfig();
    home.WriteFile("kestrav", "old");
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ChooseOfflinePackage(WritePackage({{"update.lst", c.List}}));
        // The list ends with the error and that nothing was changed, not "Applying Update...", and
        // "Update.log" tells the same.
        ASSERT_GE(Messages().size(), 3);
        EXPECT_EQ(Messages()[Messages().size() - 3].toStdString(), "Applying Update...");
        EXPECT_EQ(Messages()[Messages().size() - 2].toStdString(), "An error occurred:\r\n" + c.Error);
        EXPECT_EQ(Messages().back().toStdString(), NothingChangedLine);
        const std::string error = c.Error.substr(c.Error.find(": ") + 2);
        EXPECT_NE(home.ReadFile("Update.log").find("with description: " + error), std::string::npos);
        EXPECT_TRUE(program->Window().isVisible());
        EXPECT_TRUE(quits.empty());
    }
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
}

TEST_F(Updater, AStoppedApplySaysInTheWindowWhatItLeftAndTheRunEndsWithACode)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Failing; // files whose replacement fails
        std::string Digest;               // the digest written for c.txt
        QStringList Last;                 // the window's last lines
        std::vector<int> Quits;           // the exit code once the window is closed
    };
    const std::string c = "new c";
    const Case cases[] = {
        {"a full disk after the first file",
         {"b.txt", "$b.txt", "c.txt", "$c.txt"},
         Md5Upper(c),
         {"An error occurred:\r\n75: Path/File access error: b.txt not replaced (No space left on device), "
          "nor stored as $b.txt (No space left on device)",
          "The update stopped halfway: the installation is partly updated.", "Files already replaced: a.txt",
          "Files not replaced: b.txt, c.txt"},
         {UpdaterRun::ExitPartlyUpdated}},
        {"a digest that differs",
         {},
         Md5Upper("other"),
         {"Applying Update...", NothingChangedLine},
         {UpdaterRun::ExitNotUpdated}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        quits.clear();
        WriteConfig();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            home.WriteFile(name, "old");
        }
        Start();
        std::set<fs::path> failing;
        for (const std::string& name : k.Failing) {
            failing.insert(home.Path() / name);
        }
        FullDiskWriter full(failing);
        FileWriterOverride writer(full);
        ChooseOfflinePackage(
            WritePackage({{"update.lst", CopyLine("a.txt", "new a") + "\r\n" + CopyLine("b.txt", "new b") +
                                             "\r\nCOPY*c.txt*" + k.Digest},
                          {"a.txt", "new a"},
                          {"b.txt", "new b"},
                          {"c.txt", c}}));
        ASSERT_GE(Messages().size(), k.Last.size());
        EXPECT_EQ(Messages().mid(Messages().size() - k.Last.size()), k.Last);
        EXPECT_TRUE(launcher.Calls().empty());
        EXPECT_TRUE(program->Window().isVisible());
        program->Window().close();
        EXPECT_EQ(quits, k.Quits);
    }
}

// A quit (as a termination signal asks for it) while a box of the apply is up, whatever the user would have
// answered: the box counts as not answered, the apply stops before its next command, the window and
// "Update.log" say so and what was changed, and the run ends once the apply has stopped, with the code of
// what it left. A quit at a box that is the list's last command stops the apply before the hand-over: no
// loader starts.
TEST_F(Updater, AQuitAtABoxOfTheApplyEndsTheRunOnceTheApplyHasStopped)
{
    struct Case {
        const char* Name;
        std::string List;
        QString Box; // the title of the box up at the quit
        std::string Replaced;
        QStringList Lines; // the closing lines of the window and of "Update.log"; none when handed over
        std::vector<int> Quits;
    };
    const std::string a = CopyLine("a.txt", "new a") + "\r\n";
    const std::string b = CopyLine("b.txt", "new b") + "\r\n";
    const QString interrupted = InterruptedLine;
    const Case cases[] = {
        {"the downgrade question",
         "VERSION*1.0.0\r\n" + a + b,
         "Confirm.",
         "",
         {interrupted + " before the downgrade was answered.", NothingChangedLine},
         {UpdaterRun::ExitNotUpdated}},
        {"a question between the copies",
         a + "MSGYN*Go on?\r\n" + b,
         "Pellwick",
         "a.txt",
         {interrupted + " before command 3 of the list (COPY b.txt) ran.",
          "The update stopped halfway: the installation is partly updated.", "Files already replaced: a.txt",
          "Files not replaced: b.txt"},
         {UpdaterRun::ExitPartlyUpdated}},
        {"a question after the copies",
         a + b + "MSGYN*Done?",
         "Pellwick",
         "a.txt b.txt",
         {interrupted + " before the loader was started, after the last command of the list (MSGYN Done?).",
          "The update stopped halfway: the installation is partly updated.", "Files already replaced: a.txt, b.txt"},
         {UpdaterRun::ExitPartlyUpdated}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        quits.clear();
        WriteConfig();
        home.WriteFile("Update.log", "");
        home.WriteFile("a.txt", "old");
        home.WriteFile("b.txt", "old");
        Start();
        const std::size_t loaderStarts = launcher.Calls().size();
        // The user would answer Yes; the quit comes first.
        prompts.QueueMessage(MsgResult::Yes);
        QuitDuring(k.Box);
        ChooseOfflinePackage(WritePackage({{"update.lst", k.List}, {"a.txt", "new a"}, {"b.txt", "new b"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !quits.empty(); }, HangMs()));
        EXPECT_EQ(quits, k.Quits);
        EXPECT_FALSE(program->Window().isVisible());
        EXPECT_EQ(launcher.Calls().size() - loaderStarts, k.Lines.empty() ? 1u : 0u);
        const QStringList last = k.Lines.empty() ? QStringList{"Applying Update..."} : k.Lines;
        ASSERT_GE(Messages().size(), last.size());
        EXPECT_EQ(Messages().mid(Messages().size() - last.size()), last);
        EXPECT_EQ(home.ReadFile("a.txt"), k.Replaced.find("a.txt") != std::string::npos ? "new a" : "old");
        EXPECT_EQ(home.ReadFile("b.txt"), k.Replaced.find("b.txt") != std::string::npos ? "new b" : "old");
        const std::string log = home.ReadFile("Update.log");
        for (const QString& line : k.Lines) {
            EXPECT_NE(log.find("> " + line.toStdString() + "\r\n"), std::string::npos) << log;
        }
        for (const char* given : {"Answer was", "User Aborted", "Executed command MSGYN"}) {
            EXPECT_EQ(log.find(given), std::string::npos) << log;
        }
    }
}

// A quit while a long copy is under way, asked for by a termination signal or by the window's close box: the
// copy lets events run between its blocks, so the quit is heard there; the copy finishes whole and the apply
// stops before its next command or, when the copy is the list's last command, before the hand-over. No loader
// starts, no "Loader.lst" is written and the "$name" copies stored for the loader are removed; the window and
// "Update.log" say what was replaced and what not, and the run ends with the code of a partly updated
// installation. The long copy is the list's first, a middle and its last command; in the last row a.txt cannot be
// replaced (a full disk) and waits as "$a.txt" for the loader.
TEST_F(Updater, AQuitDuringACopyStopsTheApplyOnceThatFileIsWhole)
{
    const std::string big = Noise(std::size_t{6} << 20, 5); // several blocks of the copy
    const std::map<std::string, std::string> fresh = {{"a.txt", "new a"}, {"big.bin", big}, {"b.txt", "new b"}};
    const QString interrupted = InterruptedLine;
    const QString partly = "The update stopped halfway: the installation is partly updated.";
    struct Case {
        const char* Name;
        std::vector<std::string> Copies; // in the list's order
        std::string Failing;             // a file whose replacement fails, or none
        std::set<std::string> Replaced;  // the files new afterwards
        QStringList Closing;             // the closing lines of the window and of "Update.log"
    };
    const Case cases[] = {
        {"the first command",
         {"big.bin", "a.txt", "b.txt"},
         "",
         {"big.bin"},
         {interrupted + " before command 2 of the list (COPY a.txt) ran.", partly, "Files already replaced: big.bin",
          "Files not replaced: a.txt, b.txt"}},
        {"a command in the middle",
         {"a.txt", "big.bin", "b.txt"},
         "",
         {"a.txt", "big.bin"},
         {interrupted + " before command 3 of the list (COPY b.txt) ran.", partly,
          "Files already replaced: a.txt, big.bin", "Files not replaced: b.txt"}},
        {"the last command",
         {"a.txt", "b.txt", "big.bin"},
         "a.txt",
         {"b.txt", "big.bin"},
         {interrupted + " before the loader was started, after the last command of the list (COPY big.bin).", partly,
          "Files already replaced: b.txt, big.bin", "Files not replaced: a.txt"}},
    };
    for (const Case& k : cases) {
        for (const QuitFrom from : {QuitFrom::Outside, QuitFrom::User}) {
            SCOPED_TRACE(std::string(k.Name) +
                         (from == QuitFrom::Outside ? ", a termination signal" : ", the close box"));
            quits.clear();
            WriteConfig();
            home.WriteFile("Update.log", "");
            std::string list;
            std::vector<PackageFile> files;
            for (const std::string& name : k.Copies) {
                home.WriteFile(name, "old");
                list += CopyLine(name, fresh.at(name)) + "\r\n";
                files.push_back({name, fresh.at(name)});
            }
            files.insert(files.begin(), {"update.lst", list});
            Start();
            const fs::path package = WritePackage(files);
            FullDiskWriter full(k.Failing.empty() ? std::set<fs::path>{} : std::set<fs::path>{home.Path() / k.Failing});
            FileWriterOverride writer(full);
            // Runs whenever the apply lets events run; the quit comes once big.bin's copy is under way, which its
            // temporary file beside big.bin shows.
            bool asked = false;
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                for (const fs::directory_entry& entry : fs::directory_iterator(home.Path())) {
                    if (!asked && entry.path().filename().string().starts_with("big.bin.")) {
                        asked = true;
                        watch.stop();
                        if (from == QuitFrom::Outside) {
                            program->End().Request(QuitFrom::Outside);
                        } else {
                            program->Window().close();
                        }
                        EXPECT_TRUE(program->Window().isVisible()) << "the window goes only once the apply has stopped";
                    }
                }
            });
            watch.start();
            ChooseOfflinePackage(package);
            ASSERT_TRUE(asked) << "the copy let no events run";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !quits.empty(); }, HangMs()));
            EXPECT_EQ(quits, std::vector<int>{UpdaterRun::ExitPartlyUpdated});
            EXPECT_FALSE(program->Window().isVisible());
            EXPECT_TRUE(launcher.Calls().empty());
            ASSERT_GE(Messages().size(), k.Closing.size());
            EXPECT_EQ(Messages().mid(Messages().size() - k.Closing.size()), k.Closing);
            // Every line shows whole, a long one wrapped in its row (the window is closed now, but still drawn).
            auto* shown = Control<QTreeWidget>("ListView1");
            for (int i = 0; i < shown->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = shown->topLevelItem(i);
                const QRect text = shown->fontMetrics().boundingRect(QRect(0, 0, shown->columnWidth(0), 1 << 20),
                                                                     Qt::TextWordWrap, item->text(0));
                EXPECT_GE(shown->visualItemRect(item).height(), text.height()) << item->text(0).toStdString();
            }
            program->Window().grab().save(QString("updater-quit-during-copy-%1.png").arg(&k - cases + 1));
            for (const std::string& name : k.Copies) {
                EXPECT_TRUE(home.ReadFile(name) == (k.Replaced.contains(name) ? fresh.at(name) : "old")) << name;
            }
            for (const fs::directory_entry& entry : fs::directory_iterator(home.Path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name.starts_with("big.bin.") || name.starts_with("$") || name == LoaderListName) << name;
            }
            const std::string log = home.ReadFile("Update.log");
            for (const QString& line : k.Closing) {
                EXPECT_NE(log.find("> " + line.toStdString() + "\r\n"), std::string::npos) << log;
            }
            EXPECT_EQ(log.find("> Files are marked"), std::string::npos) << log;
        }
    }
}

// As an apply begins it stops what else is under way, whose events could otherwise start another update inside
// it (the apply lets events run between its commands and a copy's blocks): a version check waiting for a slow
// site, the closing of the programs that an accepted "#Patch" waits for, and that patch's download. Once the
// apply is under way the site is let answer and the programs go; nothing of it arrives. Meanwhile the window's
// actions and a second apply start nothing. The apply then hands over with every file new; or it stops on an
// error (the disk is full as big.bin is replaced or stored for the loader), and the window is as usable as before what
// it stopped: "Check For Update" is enabled, asks the site again and, the new patch declined, is enabled once more.
TEST_F(Updater, AnApplyStopsWhatElseIsUnderWayAndNothingStartsInsideIt)
{
    enum class Under { Check, Closing, Download };
    const QString checkStopped = "The version check was stopped: an update is being applied.";
    const QString closingStopped = "Closing the programs was stopped: an update is being applied.";
    const QString downloadStopped = "The download was stopped: an update is being applied.";
    const struct {
        const char* Name;
        Under What;
        QString Stopped;
        bool Fails; // the apply stops on an error
    } cases[] = {
        {"a version check waiting for a slow site", Under::Check, checkStopped, false},
        {"the closing of the programs for a patch", Under::Closing, closingStopped, false},
        {"the patch's download", Under::Download, downloadStopped, false},
        {"a version check, and the apply fails", Under::Check, checkStopped, true},
        {"the closing of the programs, and the apply fails", Under::Closing, closingStopped, true},
        {"the patch's download, and the apply fails", Under::Download, downloadStopped, true},
    };
    const std::string big = Noise(std::size_t{3} << 20, 6);
    const std::string served = UpdatePackage({{"update.lst", CopyLine("c.txt", "served c")}, {"c.txt", "served c"}});
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ++row;
        quits.clear();
        prompts.ClearCalls();
        const size_t loaderStarts = launcher.Calls().size();
        for (const char* name : {"a.txt", "big.bin", "c.txt"}) {
            home.WriteFile(name, "old");
        }
        const fs::path release = home.Path() / ("release" + std::to_string(row));
        const auto servedFile = home.WriteFile("served/p.zupd", served);
        UpdateSite site(home, "site" + std::to_string(row));
        QStringList options = {"--app",          "Kestrav",
                               "--version-path", "/u/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                               "--answer",       "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3",
                               "--package",      QString::fromStdString(servedFile.string()),
                               "--package-path", "/files/p.zupd",
                               "--release-file", QString::fromStdString(release.string())};
        if (c.What == Under::Check) {
            options << "--hold-version";
        } else if (c.What == Under::Download) {
            options << "--hold-at"
                    << "100";
        }
        ASSERT_TRUE(site.Start(options));
        home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                                         "/u\r\nAPPWINDOWS=Kestrav v*\r\n");
        // A display program that stays until the apply is under way; the closing looks again at every pass of
        // the event loop.
        FakeWindowDirectory windows;
        std::optional<WindowHandle> display;
        if (c.What == Under::Closing) {
            display = windows.AddWindow("Kestrav v2.0.2", "KestravMain", 4242);
        }
        program = std::make_unique<PellwickProgram>(PellwickEnvironment{
            home.Path(), prompts, launcher, urls, clock, [this](int code) { quits.push_back(code); }, &windows,
            UpdaterTimings{HangMs(), {0, 1 << 30}}});
        program->Start({});
        const auto underWay = [&] {
            switch (c.What) {
            case Under::Check:
                return site.Requests().size() == 1;
            case Under::Closing:
                return Messages().contains("Waiting for \"Kestrav v2.0.2\" to close...");
            case Under::Download:
                return site.Requests().size() == 2 && Control<QProgressBar>("ProgressBar1")->isVisible();
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(underWay, HangMs())) << Messages().join(QLatin1Char('|')).toStdString();
        const std::size_t callsBefore = prompts.Calls().size();

        // Runs whenever the apply lets events run, once big.bin's copy is under way.
        const fs::path second =
            home.WriteFile("downloads/second.zupd",
                           UpdatePackage({{"update.lst", CopyLine("c.txt", "second c")}, {"c.txt", "second c"}}));
        bool acted = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            bool copying = false;
            for (const fs::directory_entry& entry : fs::directory_iterator(home.Path())) {
                copying = copying || entry.path().filename().string().starts_with("big.bin.");
            }
            if (!copying || acted) {
                return;
            }
            acted = true;
            watch.stop();
            EXPECT_TRUE(Messages().contains(c.Stopped));
            // What was stopped can no longer act: the site answers, the display program goes.
            home.WriteFile(release.filename().string(), "");
            if (display) {
                windows.RemoveWindow(*display);
            }
            if (c.What != Under::Closing) {
                // The site's reply ends either way: sent whole, or the updater has closed the connection.
                std::string end;
                const bool ended = QTest::qWaitFor(
                    [&] {
                        for (const std::string& line : site.Log()) {
                            if (line.starts_with("GONE") || line.starts_with("SENT")) {
                                end = line;
                            }
                        }
                        return !end.empty();
                    },
                    HangMs());
                EXPECT_TRUE(ended && end.starts_with("GONE")) << "the site's reply went on: " << end;
            }
            EXPECT_EQ(Control<QPushButton>("cmdCheckFor")->isEnabled(), c.What == Under::Check);
            EXPECT_FALSE(Control<QProgressBar>("ProgressBar1")->isVisible());
            // The window's actions and a second apply.
            const qsizetype lines = Messages().size();
            QTest::mouseClick(Control<QPushButton>("cmdCheckFor"), Qt::LeftButton);
            QTest::mouseClick(Control<QPushButton>("cmdOfflineUpdate"), Qt::LeftButton);
            auto* list = Control<QTreeWidget>("ListView1");
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->topLevelItem(0)).center());
            EXPECT_EQ(Messages().size(), lines) << "an action of the window did something";
            program->Run().ApplyUpdate(second);
            EXPECT_EQ(Messages().mid(lines),
                      QStringList{"The package second.zupd was not applied: another update is being applied."});
        });
        watch.start();
        {
            FullDiskWriter full(c.Fails ? std::set<fs::path>{home.Path() / "big.bin", home.Path() / "$big.bin"}
                                        : std::set<fs::path>{});
            FileWriterOverride writer(full);
            ChooseOfflinePackage(
                WritePackage({{"update.lst", CopyLine("a.txt", "new a") + "\r\n" + CopyLine("big.bin", big) + "\r\n"},
                              {"a.txt", "new a"},
                              {"big.bin", big}}));
        }
        ASSERT_TRUE(acted) << "the copy let no events run";
        if (c.Fails) {
            EXPECT_TRUE(quits.empty());
            EXPECT_EQ(home.ReadFile("a.txt"), "new a");
            EXPECT_EQ(home.ReadFile("big.bin"), "old");
            const QStringList lines = Messages();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return line.startsWith("An error occurred:") && line.contains("big.bin not replaced");
            })) << lines.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(program->Window().isVisible());
            // "Check For Update" asks the site again; the patch declined, it is enabled once more.
            auto* check = Control<QPushButton>("cmdCheckFor");
            EXPECT_TRUE(check->isEnabled());
            const std::size_t asked = site.Requests().size();
            prompts.QueueMessage(MsgResult::No);
            QTest::mouseClick(check, Qt::LeftButton);
            EXPECT_EQ(Messages().count("Checking for a new version..."), 2);
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Calls().back().Title == "New update 2.0.3"; }, HangMs()))
                << Messages().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(site.Requests().size(), asked + 1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return check->isEnabled(); }, HangMs()));
            EXPECT_EQ(Messages().count("Downloading Update..."), c.What == Under::Download ? 1 : 0);
            program->Window().close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !quits.empty(); }, HangMs()));
            EXPECT_EQ(quits, std::vector<int>{UpdaterRun::ExitPartlyUpdated});
            EXPECT_EQ(launcher.Calls().size(), loaderStarts);
            EXPECT_EQ(home.ReadFile("c.txt"), "old");
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !quits.empty(); }, HangMs()));
        // Handed over after the one apply: its files new, nothing of the served or the second package.
        EXPECT_EQ(quits, std::vector<int>{0});
        EXPECT_EQ(launcher.Calls().size() - loaderStarts, 1u);
        EXPECT_EQ(home.ReadFile("a.txt"), "new a");
        EXPECT_TRUE(home.ReadFile("big.bin") == big);
        EXPECT_EQ(home.ReadFile("c.txt"), "old");
        // The one dialog after the start is the offline update's; no question, no details.
        EXPECT_EQ(prompts.Calls().size(), callsBefore + 1);
        EXPECT_EQ(prompts.Calls().at(callsBefore).Kind, PromptKind::OpenFile);
        for (const PromptRecord& call : prompts.Calls()) {
            EXPECT_NE(call.Title, "Details");
        }
        EXPECT_EQ(site.Requests().size(), c.What == Under::Download ? 2u : 1u);
        EXPECT_FALSE(Messages().contains("Downloading Update...") && c.What != Under::Download);
        EXPECT_EQ(Messages().count("Applying Update..."), 1);
    }
}

// A download that fails is the end of the update: the list and a box say why and that nothing was changed, and the
// run ends with its window, letting the folder go, rather than wait for nothing with "Check For Update" disabled. Its
// code says that the update was not applied.
TEST_F(Updater, AFailedDownloadIsToldAndEndsTheRun)
{
    UpdateSite site(home);
    const auto package =
        home.WriteFile("served/p.zupd", UpdatePackage({{"update.lst", "MSG*done"}, {"x", Noise(5000)}}));
    ASSERT_TRUE(site.Start({"--app", "Kestrav", "--version-path", "/u/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                            "--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3", "--package",
                            QString::fromStdString(package.string()), "--package-path", "/files/p.zupd", "--chunks",
                            "1000", "--close-at", "3000"}));
    home.WriteFile("update.txt",
                   "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() + "/u\r\nAPPWINDOWS=Nothing v*\r\n");
    FakeWindowDirectory windows;
    program = std::make_unique<PellwickProgram>(PellwickEnvironment{home.Path(), prompts, launcher, urls, clock,
                                                                    [this](int code) { quits.push_back(code); },
                                                                    &windows, UpdaterTimings{3000, {100, 5}}});
    program->Start({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Run().Finished(); }, HangMs()))
        << Messages().join(QLatin1Char('|')).toStdString();
    ASSERT_GE(Messages().size(), 2);
    EXPECT_TRUE(Messages()[Messages().size() - 2].startsWith("An error occurred:\r\n10054: "));
    EXPECT_EQ(Messages().back(), NothingChangedLine);
    ASSERT_FALSE(prompts.Calls().empty());
    const PromptRecord& box = prompts.Calls().back();
    EXPECT_EQ(box.Title, "Error");
    EXPECT_EQ(box.Icon, MsgIcon::Critical);
    // In words: the list's line keeps the error's number, which means nothing to a person.
    EXPECT_TRUE(box.Text.startsWith("The update could not be downloaded: The update site closed the connection after "))
        << box.Text.toStdString();
    EXPECT_TRUE(box.Text.endsWith(" of 5090 bytes of the file. Update is canceled. Nothing was changed."))
        << box.Text.toStdString();
    EXPECT_EQ(quits, std::vector<int>{UpdaterRun::ExitNotUpdated});
    EXPECT_FALSE(program->Window().isVisible());
    EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
    EXPECT_FALSE(fs::exists(home.Path() / "Pellwick.lock"));
    EXPECT_TRUE(launcher.Calls().empty());
}

TEST_F(Updater, TheWindowNamesTheProgramItWaitsFor)
{
    UpdateSite site(home);
    home.WriteFile("served/p.zupd", UpdatePackage({{"update.lst", "MSG*done"}}));
    ASSERT_TRUE(site.Start({"--app", "Kestrav", "--version-path", "/u/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                            "--answer", "#Patch*http://127.0.0.1:{port}/files/p.zupd*2.0.3", "--package",
                            QString::fromStdString((home.Path() / "served/p.zupd").string()), "--package-path",
                            "/files/p.zupd"}));
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                                     "/u\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
    // A display program that does not close, and a server that does at the first request.
    FakeWindowDirectory windows;
    windows.AddWindow("Kestrav v2.0.2", "KestravMain", 4242);
    const WindowHandle server = windows.AddWindow("Dunmarle v0.1.0", "DunmarleMain", 4343);
    int closePasses = 0;
    program = std::make_unique<PellwickProgram>(PellwickEnvironment{home.Path(), prompts, launcher, urls, clock,
                                                                    [this](int code) { quits.push_back(code); },
                                                                    &windows, UpdaterTimings{3000, {100, 5}}});
    program->Start({"-s"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (closePasses == 0 && !windows.SentMessages().empty()) {
                closePasses = 1;
                windows.RemoveWindow(server);
            }
            return Messages().contains("Waiting for \"Kestrav v2.0.2\" to close...");
        },
        HangMs()))
        << Messages().join(QLatin1Char('|')).toStdString();
    // Said while the wait goes on, and once.
    EXPECT_TRUE(program->Window().isVisible());
    EXPECT_FALSE(Messages().contains("Downloading Update..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->Run().Finished(); }, HangMs()));
    EXPECT_EQ(Messages(), (QStringList{"Checking for a new version...", "An update was found...",
                                       "Waiting for \"Kestrav v2.0.2\" to close...",
                                       "\"Kestrav v2.0.2\" did not close; the files it holds are left to the loader",
                                       "Downloading Update...", "Applying Update..."}));
}

TEST_F(Updater, ReadMeViewerAndDetails)
{
    WriteConfig();
    home.WriteFile("notes.txt", "first line\r\nsecond \xe9 line\r\n");
    Start();
    auto* list = Control<QTreeWidget>("ListView1");
    program->Window().AddMsg("An error occurred:\r\n10061: refused");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program->Window(), HangMs()));
    const QPoint line = list->visualItemRect(list->topLevelItem(list->topLevelItemCount() - 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line);
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_EQ(prompts.Calls()[0].Title, "Details");
    EXPECT_EQ(prompts.Calls()[0].Text, "An error occurred:\r\n10061: refused");

    bool seen = false;
    OnViewer([&](frmDispTxt& viewer) {
        seen = true;
        EXPECT_EQ(viewer.windowTitle(), QString::fromStdString((home.Path() / "notes.txt").string()));
        auto* text = viewer.findChild<QPlainTextEdit*>("Text1");
        EXPECT_EQ(text->toPlainText(), QString::fromUtf8("first line\nsecond \u00e9 line\n"));
        viewer.resize(300, 200);
        auto* close = viewer.findChild<QPushButton*>("Command1");
        EXPECT_EQ(text->geometry(), QRect(8, 8, 284, 200 - close->height() - 32));
        EXPECT_EQ(close->pos(), QPoint((300 - close->width()) / 2, 200 - close->height() - 16));
        EXPECT_EQ(close->text(), "Close");
        QTest::mouseClick(close, Qt::LeftButton);
    });
    ChooseOfflinePackage(WritePackage({{"update.lst", "README*notes.txt"}}));
    EXPECT_TRUE(seen);
    EXPECT_EQ(quits, std::vector<int>{0});
}

// What a package brings (its list's texts, a read-me) is shown as text wherever the updater shows it: the list, the
// boxes, the read-me viewer and "Update.log" get no control character (only the line ends that are theirs), and a
// long text is cut with a mark.
TEST_F(Updater, APackagesTextsAreShownAsText)
{
    WriteConfig();
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\b\x7f\x81";
    const std::string notes = "tab\there " + hostile + "\r\nnext line\r\n";
    const std::string list = "VERSION*2.0.3" + hostile + "\r\n" + CopyLine("notes.txt", notes) + "\r\nMSG*Hello " +
                             hostile + std::string(3000, 'x') +
                             "\r\nREADME*notes.txt\r\nHKCU_DW*Software\\Tarnbel+Count+12" + hostile + "\r\n";
    const auto controls = [](const QString& text, const QString& allowed) {
        return std::count_if(text.begin(), text.end(), [&allowed](QChar c) {
            return (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) && !allowed.contains(c);
        });
    };
    QString shownReadMe;
    OnViewer([&shownReadMe](frmDispTxt& viewer) {
        shownReadMe = viewer.findChild<QPlainTextEdit*>("Text1")->toPlainText();
        QTest::mouseClick(viewer.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    });
    Start();
    ChooseOfflinePackage(WritePackage({{"update.lst", list}, {"notes.txt", notes}}));

    EXPECT_EQ(shownReadMe, QStringLiteral("tab\there \\x1B]0;owned\\x07\\x1B[2J\\x08\\x7F\\x81\nnext line\n"));
    ASSERT_EQ(prompts.Calls().size(), 2u); // the file chosen, the MSG box
    const QString box = prompts.Calls()[1].Text;
    EXPECT_TRUE(box.startsWith(QStringLiteral("Hello \\x1B]0;owned\\x07\\x1B[2J\\x08\\x7F\\x81xxx")))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral("x... (cut: 3023 characters in all)"))) << box.toStdString();
    EXPECT_EQ(controls(box, {}), 0);
    const QStringList lines = Messages();
    ASSERT_TRUE(lines.contains(QStringLiteral("An error occurred:\r\n13: Type mismatch: \"12\\x1B]0;owned\\x07\\x1B[2J"
                                              "\\x08\\x7F\\x81\" is not a number")))
        << lines.join('|').toStdString();
    for (const QString& line : lines) {
        EXPECT_EQ(controls(QString(line).replace(QStringLiteral("\r\n"), QString()), {}), 0) << line.toStdString();
    }
    const std::string log = home.ReadFile("Update.log");
    EXPECT_NE(log.find("Upgrade Package version is 2.0.3\\x1B]0;owned\\x07\\x1B[2J\\x08\\x7F\\x81."), std::string::npos)
        << log;
    EXPECT_NE(log.find("Executed command MSG with param: Hello \\x1B]0;owned"), std::string::npos) << log;
    for (const std::string_view line : SplitLines(log)) {
        EXPECT_EQ(std::count_if(line.begin(), line.end(),
                                [](char c) {
                                    const auto byte = static_cast<unsigned char>(c);
                                    return byte < 0x20 || byte == 0x7f || byte == 0x81 || byte == 0x8d ||
                                           byte == 0x8f || byte == 0x90 || byte == 0x9d;
                                }),
                  0)
            << line;
        EXPECT_LE(line.size(), 2100u);
    }
    EXPECT_EQ(quits, std::vector<int>{});
}

// Closing the window ends the run; its code says that its check got no usable answer (the address of the site is not
// one the updater can ask).
TEST_F(Updater, ClosingTheWindowEndsTheRun)
{
    WriteConfig();
    Start();
    program->Window().close();
    EXPECT_EQ(quits, std::vector<int>{UpdaterRun::ExitCheckFailed});
    EXPECT_TRUE(launcher.Calls().empty());
}

} // namespace
