// Under its own X server: the real updater, started as the other programs start it ("-s"), downloads a
// package of three files from the fake update site and fails to apply it, each time for another reason that
// really happens: a program folder whose disk fills up, a file that differs from its digest. Beside it, a download
// that the person cancels while the site has stopped sending. Afterwards the files
// of the program folder must be what the window's list and "Update.log" say they are, "Loader.lst" may name only
// files that exist, and the exit code tells a partly updated installation. Two failures end the updater after a
// box that says what happened, with the folder as it was: a read-only program folder (the update does not begin)
// and the site closing the connection halfway through the download.
//
// A full disk is a small tmpfs mounted on the program folder, and read-only is the folder's immutable flag:
// both fail for root too, which file permissions do not. Both need the rights to mount and to set that
// flag; the tmpfs is mounted in a mount namespace of the test's own, so it goes with the test's process.
// Where those rights are missing, those cases skip and say so. The window's lines are read as a user reads
// them: a double click on a line shows it in a "Details" box, which the logging prompter writes down.
#include "appkit/LogPrompter.h"
#include "appkit/UpdateLinks.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tests/updater/UpdaterFixtures.h"
#include "tests/updater/UpdaterWindow.h"
#include "updater/core/ApplyUpdate.h"
#include "updater/core/UpdaterRun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Sets or clears a folder's immutable flag: nothing in it can be created, renamed or removed, by root too.
std::string SetImmutable(const fs::path& folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return std::strerror(errno);
    }
    int flags = 0;
    std::string problem;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        problem = std::strerror(errno);
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
            problem = std::strerror(errno);
        }
    }
    ::close(fd);
    return problem;
}

// A double click at (x, y) of the screen. The four button events go to the X server together, so that they
// carry time stamps a moment apart however busy the machine is: a program tells a double click from two
// clicks by those time stamps.
class DoubleClicker {
public:
    DoubleClicker() : conn_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(conn_) == 0) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        }
    }
    ~DoubleClicker() { xcb_disconnect(conn_); }
    bool Connected() const { return root_ != 0; }
    DoubleClicker(const DoubleClicker&) = delete;
    DoubleClicker& operator=(const DoubleClicker&) = delete;

    void At(int x, int y)
    {
        xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_test_fake_input(conn_, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
};

// The rows of the updater's list that the selection covers, in window coordinates: the selected line's
// background reaches into the row's left margin, where no text is drawn.
std::optional<std::pair<int, int>> Selection(const QImage& shot, const QRect& window)
{
    std::optional<std::pair<int, int>> rows;
    for (int y = 122; y < 256; ++y) {
        const QRgb p = shot.pixel(window.left() + 2, window.top() + y);
        const bool selected = qBlue(p) > qRed(p) + 60;
        if (selected && !rows) {
            rows = std::pair{y, y};
        } else if (selected && rows->second == y - 1) {
            rows->second = y;
        }
    }
    return rows;
}

// Reads the last lines of the updater's message list from the screen: from the bottom up, each line is
// double-clicked and its "Details" box read from the prompter's log; the selection that the click leaves
// shows where the line above begins. Empty when the window does not show, the download's progress still shows, or
// a click finds no line.
constexpr int kClickRetryMs = 20000;

QStringList LastLines(DoubleClicker& clicker, const fs::path& prompterLog, int count)
{
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect window = UpdaterWindowIn(shot);
    if (window.width() < 490) {
        return {};
    }
    // While the download's progress shows, the download or the apply after it runs, and an apply opens no box for
    // a line: the lines are read once it has ended.
    if (DarkIn(shot, QRect(8, 48, 481, 64).translated(window.topLeft())) > 0) {
        return {};
    }
    // The lowest row of the list that holds text, or the selection.
    const auto shownSelection = Selection(shot, window);
    int y = 0;
    for (int row = 255; row > 145 && y == 0; --row) {
        const bool text = DarkIn(shot, QRect(window.left() + 6, window.top() + row, 470, 1)) > 0;
        y = text || (shownSelection && shownSelection->second >= row) ? row - 3 : 0;
    }
    QStringList lines;
    // Below the list's header ("Msg"), which shows no box.
    while (y > 145 && lines.size() < count) {
        const std::size_t before = ReadPrompterLog(prompterLog).size();
        const QPoint at = window.topLeft() + QPoint(60, y);
        // A click after the double-click interval never joins the one before it.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        clicker.At(at.x(), at.y());
        std::optional<std::pair<int, int>> selected;
        // A click that brings no box (it came as two clicks, or the list moved under it) is given up after a
        // while and the reading begun again by the caller: the caller's deadline, not this one, decides.
        const bool read = QTest::qWaitFor(
            [&] {
                if (ReadPrompterLog(prompterLog).size() <= before) {
                    return false;
                }
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                selected = Selection(shot, window);
                return selected && selected->first <= y && selected->second >= y;
            },
            std::min(HangMs(), kClickRetryMs));
        if (!read) {
            return {};
        }
        const PrompterLogRecord record = ReadPrompterLog(prompterLog).back();
        if (record.Title != "Details") {
            return {};
        }
        lines.prepend(record.Text);
        y = selected->first - 4;
    }
    return lines;
}

// Whether the lines are the expected ones; an expected line that ends in "*" stands for any line that
// begins with what comes before it.
bool Matches(const QStringList& lines, const QStringList& expected)
{
    if (lines.size() != expected.size()) {
        return false;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& e = expected[i];
        if (e.endsWith('*') ? !lines[i].startsWith(e.chopped(1)) : lines[i] != e) {
            return false;
        }
    }
    return true;
}

// Starts the updater of the program folder app as the display program starts it ("-s"), its boxes written to
// prompterLog outside the folder and answered with their default.
bool StartUpdater(QProcess& updater, const fs::path& app, const fs::path& prompterLog)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(app.string()));
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString(prompterLog.string()));
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.setWorkingDirectory(QString::fromStdString(app.string()));
    updater.start(QString::fromStdString((app / UpdaterProgramName).string()), {"-s"});
    return updater.waitForStarted(HangMs());
}

enum class Fault { DiskFullAfterFirst, DiskFullAtOnce, ReadOnly, WrongDigest, SiteCloses };

struct Case {
    const char* Name;
    Fault What;
    std::vector<std::string> Replaced; // the files that hold the new version afterwards
    QStringList Last;                  // the window's last lines, where the window stays
    // Once the program is asked to end, or once it has ended by itself: an update begun that changed nothing ends with
    // the code that says so, as one that changed part of the installation does.
    int ExitCode;
    // Where the updater ends by itself: the box it shows last ("{app}" stands for the program folder).
    QString Box = {};
};

const std::string Partly = "The update stopped halfway: the installation is partly updated.";

} // namespace

TEST(UpdaterFailingApply, TheFolderIsWhatTheWindowAndTheLogSay)
{
    const QString error = "An error occurred:\r\n75: Path/File access error: ";
    const Case cases[] = {
        {"disk full after the first file",
         Fault::DiskFullAfterFirst,
         {"a.txt"},
         {error + "b.txt not replaced (No space left on device), nor stored as $b.txt (No "
                  "space left on device)",
          QString::fromStdString(Partly), "Files already replaced: a.txt", "Files not replaced: b.txt, c.txt"},
         2},
        {"disk full from the start",
         Fault::DiskFullAtOnce,
         {},
         {error + "a.txt not replaced (No space left on device), nor stored as $a.txt (No "
                  "space left on device)",
          NothingChangedLine},
         UpdaterRun::ExitNotUpdated},
        // Where not even the folder's lock can be made, the update does not begin: no program is closed for it and
        // nothing is fetched.
        {"a read-only folder",
         Fault::ReadOnly,
         {},
         {},
         4,
         "The update was not started: the lock file \"{app}/Pellwick.lock\" could not be made (Operation not "
         "permitted). Nothing was changed and no program was closed; this updater ends."},
        {"a digest that differs in the 3rd file",
         Fault::WrongDigest,
         {},
         {"Downloading Update...", "Applying Update...", NothingChangedLine},
         UpdaterRun::ExitNotUpdated},
        // A failed download ends the update: the box says what the window's list says, and the updater ends with
        // the code of an update that was not applied.
        {"the site closing mid-download",
         Fault::SiteCloses,
         {},
         {},
         UpdaterRun::ExitNotUpdated,
         "The update could not be downloaded: The update site closed the connection after *"},
    };
    DoubleClicker clicker;
    ASSERT_TRUE(clicker.Connected());
    const std::map<std::string, std::string> fresh = {
        {"a.txt", Noise(150000, 1)}, {"b.txt", Noise(150000, 2)}, {"c.txt", Noise(150000, 3)}};

    std::string skipped;
    const auto run = [&](const Case& c) {
        TempHome home;
        const fs::path app = home.Path() / "app";
        fs::create_directories(app);
        std::optional<Tmpfs> disk;
        std::optional<Tmpfs> work;
        const bool limited = c.What == Fault::DiskFullAfterFirst || c.What == Fault::DiskFullAtOnce;
        if (limited || c.What == Fault::ReadOnly) {
            // The work folder, where the package is downloaded and unpacked, lies on a disk of its own, so
            // that only the program's files fill the program folder's.
            disk.emplace(app);
            if (!disk->Problem().empty()) {
                skipped += std::string("\n") + c.Name + ": needs the right to mount (root): " + disk->Problem();
                return;
            }
            fs::create_directories(app / "UpdateTemp");
            work.emplace(app / "UpdateTemp");
        }

        // The program folder: the updater, the loader, update.txt and the old versions of the three files.
        UpdateSite site(home);
        fs::create_symlink(BuiltProgram("pellwick").toStdString(), app / UpdaterProgramName);
        fs::create_symlink(BuiltProgram("fake_loader").toStdString(), app / "Loader");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            home.WriteFile("app/" + std::string(name), std::string("old ") + name + "\r\n");
        }
        home.WriteFile("app/Update.log", "An earlier run\r\n");
        std::string list =
            "VERSION*2.0.3\r\n" + CopyLine("a.txt", fresh.at("a.txt")) + "\r\n" + CopyLine("b.txt", fresh.at("b.txt")) +
            "\r\n" +
            (c.What == Fault::WrongDigest ? "COPY*c.txt*" + Md5Upper("else") : CopyLine("c.txt", fresh.at("c.txt"))) +
            "\r\n";
        const std::string package = UpdatePackage({{"update.lst", list},
                                                   {"a.txt", fresh.at("a.txt")},
                                                   {"b.txt", fresh.at("b.txt")},
                                                   {"c.txt", fresh.at("c.txt")}});
        const auto served = home.WriteFile("site/kestrav-2.0.3.zupd", package);
        QStringList options{"--app",          "Kestrav",
                            "--version-path", "/updates/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                            "--answer",       "#Patch*http://127.0.0.1:{port}/files/kestrav-2.0.3.zupd*2.0.3",
                            "--package",      QString::fromStdString(served.string()),
                            "--package-path", "/files/kestrav-2.0.3.zupd",
                            "--chunks",       "65536"};
        if (c.What == Fault::SiteCloses) {
            options << "--close-at" << QString::number(package.size() / 2);
        }
        ASSERT_TRUE(site.Start(options));
        home.WriteFile("app/update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                                             "/updates/\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
        if (c.What == Fault::DiskFullAfterFirst) {
            ASSERT_TRUE(LeaveFree(app, 49 * 4096)); // one new file of 37 pages, not two
        } else if (c.What == Fault::DiskFullAtOnce) {
            ASSERT_TRUE(LeaveFree(app, 12 * 4096)); // the log, not one new file
        }
        const std::map<std::string, std::string> before = FolderFiles(app);
        const std::string logBefore = home.ReadFile("app/Update.log");
        // The flag goes with the tmpfs, also when the test ends early.
        if (c.What == Fault::ReadOnly) {
            const std::string problem = SetImmutable(app, true);
            if (!problem.empty()) {
                skipped +=
                    std::string("\n") + c.Name + ": needs the right to make a folder immutable (root): " + problem;
                return;
            }
        }

        // The updater as the display program starts it, its boxes written to a log outside the folder.
        const fs::path prompterLog = home.Path() / "prompter.log";
        QProcess updater;
        ASSERT_TRUE(StartUpdater(updater, app, prompterLog));

        // The window ends with the lines expected, or the updater ends by itself (as it did when it took a
        // failure for a success, and as it does after the box of a failure that ends it).
        QStringList last;
        QDeadlineTimer deadline(HangMs());
        while (!deadline.hasExpired() && updater.state() == QProcess::Running) {
            if (c.Box.isEmpty() && site.Requests().size() >= 2) {
                last = LastLines(clicker, prompterLog, static_cast<int>(c.Last.size()));
                if (Matches(last, c.Last)) {
                    break;
                }
            }
            QTest::qWait(100);
        }
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
            QString("updater-failing-apply-%1.png").arg(static_cast<int>(c.What)));
        if (c.Box.isEmpty()) {
            EXPECT_TRUE(Matches(last, c.Last)) << last.join(" | ").toStdString();
            EXPECT_EQ(updater.state(), QProcess::Running) << "ended by itself with " << updater.exitCode();
        } else {
            EXPECT_EQ(updater.state(), QProcess::NotRunning) << "it did not end by itself";
            const std::vector<PrompterLogRecord> boxes = ReadPrompterLog(prompterLog);
            ASSERT_FALSE(boxes.empty());
            EXPECT_TRUE(
                Matches({boxes.back().Text}, {QString(c.Box).replace("{app}", QString::fromStdString(app.string()))}))
                << boxes.back().Text.toStdString();
            // Nothing was fetched where the update did not begin.
            EXPECT_EQ(site.Requests().size(), c.What == Fault::ReadOnly ? 1u : 2u);
        }
        if (updater.state() != QProcess::NotRunning) {
            updater.terminate();
            ASSERT_TRUE(updater.waitForFinished(HangMs()));
        }
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(updater.exitCode(), c.ExitCode);
        if (c.What == Fault::ReadOnly) {
            EXPECT_EQ(SetImmutable(app, false), "");
        }

        // The folder byte for byte: the files the window names as replaced are new, all others as before.
        std::map<std::string, std::string> expected = before;
        for (const std::string& name : c.Replaced) {
            expected[name] = fresh.at(name);
        }
        const std::map<std::string, std::string> after = FolderFiles(app);
        EXPECT_EQ(after.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << name << " differs";
        }
        for (const QString& line : last) {
            for (const auto& [title, isNew] : {std::pair{QString("Files already replaced: "), true},
                                               std::pair{QString("Files not replaced: "), false}}) {
                if (line.startsWith(title)) {
                    for (const std::string& name : ListedNames(line.mid(title.size()).toStdString())) {
                        EXPECT_EQ(after.at(name), isNew ? fresh.at(name) : before.at(name)) << name;
                    }
                }
            }
        }
        // "Loader.lst" names only files that exist ("$name": the new version stored for the loader; "%name":
        // the file to delete), and the loader was not started.
        for (std::string line : FileLines(app / "Loader.lst")) {
            if (line.ends_with('\r')) {
                line.pop_back();
            }
            EXPECT_TRUE(line.size() > 1 && fs::exists(app / (line[0] == '$' ? line : line.substr(1)))) << line;
        }
        EXPECT_FALSE(fs::exists(app / "loader-ran.txt"));

        // "Update.log" says what the window says.
        const std::string log = home.ReadFile("app/Update.log");
        if (c.What == Fault::SiteCloses) {
            EXPECT_EQ(log, logBefore);
        } else {
            EXPECT_TRUE(log.starts_with(logBefore));
            for (const QString& line : last) {
                if (line.startsWith("An error occurred:\r\n")) {
                    const std::string description = line.mid(line.indexOf(": ") + 2).toStdString();
                    EXPECT_NE(log.find("> An error occurred. Err number 75 with description: " + description + "\r\n"),
                              std::string::npos)
                        << log;
                } else if (line.startsWith("Files ") || line.toStdString() == Partly || line == NothingChangedLine) {
                    EXPECT_NE(log.find("> " + line.toStdString() + "\r\n"), std::string::npos) << log;
                }
            }
            if (c.What == Fault::WrongDigest) {
                EXPECT_NE(log.find("> Error MD5 hash at filenumber 4.\r\n"), std::string::npos) << log;
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        run(c);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "not run here:" << skipped;
    }
}

// A person's update whose site stops sending halfway through the package (it holds the rest back): a click on "Cancel"
// ends the download at once. The site sees the connection go, the work folder and the folder's lock go, and the window
// says that nothing was changed and how to go on, with "Check For Update" enabled. Then the close box, or SIGTERM, ends
// the updater with the code of an update begun and not applied, or "Check For Update" asks the site again, and the
// update (let go by the site meanwhile) is applied.
TEST(UpdaterFailingApply, ACancelEndsAStalledDownloadAtOnceAndTheWindowSaysNothingWasChanged)
{
    enum class Then { CloseBox, Sigterm, CheckAgain };
    const struct {
        const char* Name;
        Then What;
        int ExitCode;
    } cases[] = {
        {"then the close box", Then::CloseBox, UpdaterRun::ExitNotUpdated},
        {"then SIGTERM", Then::Sigterm, UpdaterRun::ExitNotUpdated},
        {"then Check For Update", Then::CheckAgain, 0},
    };
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    DoubleClicker clicker;
    ASSERT_TRUE(clicker.Connected());
    const std::string fresh = Noise(300000, 1);
    const std::string caption = "Tarnbel Updater v" + VersionText(PellwickVersion);
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        const fs::path app = home.Path() / "app";
        fs::create_directories(app);
        fs::create_symlink(BuiltProgram("pellwick").toStdString(), app / UpdaterProgramName);
        fs::create_symlink(BuiltProgram("fake_loader").toStdString(), app / "Loader");
        home.WriteFile("app/a.txt", "old a.txt\r\n");
        const fs::path release = home.Path() / "release";
        const auto served = home.WriteFile(
            "site/kestrav-2.0.3.zupd",
            UpdatePackage({{"update.lst", "VERSION*2.0.3\r\n" + CopyLine("a.txt", fresh)}, {"a.txt", fresh}}));
        UpdateSite site(home);
        ASSERT_TRUE(
            site.Start({"--app", "Kestrav", "--version-path", "/updates/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                        "--answer", "#Patch*http://127.0.0.1:{port}/files/kestrav-2.0.3.zupd*2.0.3", "--package",
                        QString::fromStdString(served.string()), "--package-path", "/files/kestrav-2.0.3.zupd",
                        "--hold-at", "100000", "--release-file", QString::fromStdString(release.string())}));
        home.WriteFile("app/update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                                             "/updates/\r\nAPPWINDOWS=Nothing v*\r\n");
        // The updater as the display program starts it; the person's Yes is the logging prompter's default answer.
        const fs::path prompterLog = home.Path() / "prompter.log";
        QProcess updater;
        ASSERT_TRUE(StartUpdater(updater, app, prompterLog));
        const auto endUpdater = [&] {
            if (updater.state() != QProcess::NotRunning && !updater.waitForFinished(HangMs())) {
                updater.kill();
                updater.waitForFinished(HangMs());
                ADD_FAILURE() << "the updater did not end";
            }
        };

        // Stalled: what the site sent before it held the rest back is written, and no byte is on its way.
        const fs::path work = app / "UpdateTemp";
        const auto stalled = [&] { return site.HoldsWhatWasSentIn(work / "kestrav-2.0.3.zupd"); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return stalled() || updater.state() == QProcess::NotRunning; }, HangMs()) &&
                    stalled());
        std::optional<QRect> window;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window = x11.WindowOnScreen(caption)).has_value(); }, HangMs()));
        x11.Click(window->x() + 200 + 40, window->y() + 88 + 12); // "Cancel"
        x11.Sync();

        // The download ended: the site saw its connection go, and the run let go of the folder.
        const auto gone = [&] {
            const std::vector<std::string> log = site.Log();
            return std::any_of(log.begin(), log.end(),
                               [](const std::string& line) { return line.starts_with("GONE "); });
        };
        const bool cancelled = QTest::qWaitFor(
            [&] { return gone() && !fs::exists(work) && !fs::exists(app / "Pellwick.lock"); }, HangMs());
        EXPECT_TRUE(cancelled) << "the download did not end";
        if (!cancelled) {
            updater.kill();
            endUpdater();
            continue;
        }
        const QStringList said = {"Downloading Update...", NothingChangedLine,
                                  "Press \"Check For Update\" to ask for the update again, or close this window."};
        QStringList last;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (last = LastLines(clicker, prompterLog, 3)) == said; }, HangMs()))
            << last.join(" | ").toStdString();
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
            QString("updater-after-cancel-%1.png").arg(++row));

        switch (c.What) {
        case Then::CloseBox:
            EXPECT_TRUE(x11.AskToClose(caption));
            x11.Sync();
            break;
        case Then::Sigterm:
            ::kill(static_cast<pid_t>(updater.processId()), SIGTERM);
            break;
        case Then::CheckAgain:
            home.WriteFile("release", "");
            x11.Click(window->x() + 352 + 68, window->y() + 16 + 12); // "Check For Update"
            x11.Sync();
            break;
        }
        endUpdater();
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(updater.exitCode(), c.ExitCode);
        const bool applied = c.What == Then::CheckAgain;
        EXPECT_EQ(WhatIsAt(app / "a.txt"), applied ? fresh : "old a.txt\r\n");
        EXPECT_FALSE(fs::exists(work));
        EXPECT_FALSE(fs::exists(app / "Pellwick.lock"));
        EXPECT_EQ(fs::exists(app / "Update.log"), applied);
        EXPECT_EQ(site.Requests().size(), applied ? 4u : 2u);
    }
}
