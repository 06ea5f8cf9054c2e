// Under its own X server: the real updater, started as the display program starts it ("-s"), with the real Qt
// boxes and their nested event loops, applies a package "COPY a.txt, <box>, COPY b.txt, COPY c.txt" from the
// fake update site. The test answers the update's question as a user does (the box in front, Return), and then
// at the package's box (a question, a message, the read-me viewer) either ends the updater by SIGTERM, SIGINT or
// SIGHUP (a closed terminal) or answers the box. Afterwards the program folder must be byte for byte what "Update.log"
// says it is, the log must hold no answer that nobody gave, "Loader.lst" must be gone (it is handed to the loader or
// not written), and the exit code must tell a partly updated installation. The same holds for a quit during a long
// copy, the list's last command included. Beside it: no update starts inside an apply (a slow site's answer), and a
// copy cut off by a kill leaves nothing after the next start.
#include "appkit/UpdateLinks.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"
#include "tests/updater/UpdaterFixtures.h"
#include "tests/updater/UpdaterWindow.h"
#include "updater/core/ApplyUpdate.h"
#include "updater/core/UpdaterConfig.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t ReturnKey = 0xff0d; // XK_Return

enum class Box { Question, Message, ReadMe };
// How the package's box ends: a signal while it is up, or the user's answer (the default button: Yes, OK;
// the viewer's close box).
enum class Quit { Sigterm, Sigint, Sighup, Answered };

// The signal of a quit by one.
int SignalOf(Quit how)
{
    return how == Quit::Sigterm ? SIGTERM : how == Quit::Sigint ? SIGINT : SIGHUP;
}

struct Case {
    const char* Name;
    Box What;
    Quit How;
};

// The line of update.lst with the box, and the word the log names it by.
std::pair<std::string, std::string> BoxCommand(Box box)
{
    switch (box) {
    case Box::Question:
        return {"MSGYN*Replace b.txt and c.txt too?", "MSGYN"};
    case Box::Message:
        return {"MSG*b.txt and c.txt come next", "MSG"};
    case Box::ReadMe:
        return {"README*readme.txt", "README"};
    }
    return {};
}

// Waits until a window with the title shows, or the program has ended.
bool WaitForWindow(X11Client& x11, const std::string& title, const QProcess& program)
{
    return QTest::qWaitFor(
               [&] { return x11.WindowOnScreen(title).has_value() || program.state() == QProcess::NotRunning; },
               HangMs()) &&
           x11.WindowOnScreen(title).has_value();
}

// Takes the box's default button as a user does: the box in front, then Return.
bool PressReturnIn(X11Client& x11, const std::string& title)
{
    if (!x11.FocusOn(title)) {
        return false;
    }
    x11.Tap(ReturnKey);
    x11.Sync();
    return true;
}

const std::string Partly = "The update stopped halfway: the installation is partly updated.";

// The state letter of a process in /proc (R, S, T when stopped, Z once ended); 0 when it is gone.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

// Watches a folder for the temporary file that a copy writes beside the file it replaces ("name." and more)
// and renames over it once the copy is whole: while that file lies there, the copy is under way.
class CopyWatch {
public:
    CopyWatch(const fs::path& folder, std::string name)
        : folder_(folder), prefix_(std::move(name) + "."), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0) {
            inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        }
    }
    ~CopyWatch()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CopyWatch(const CopyWatch&) = delete;
    CopyWatch& operator=(const CopyWatch&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // Waits until such a file is made, or the program has ended, and returns its path.
    std::optional<fs::path> WaitForCopy(pid_t program)
    {
        const QDeadlineTimer deadline(HangMs());
        while (!deadline.hasExpired()) {
            // Woken by every file made in the folder, and at least every 50 ms to see whether the program lives.
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, 50);
            alignas(inotify_event) char events[4096];
            for (ssize_t got = ::read(fd_, events, sizeof events); got > 0; got = ::read(fd_, events, sizeof events)) {
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    const std::string made = event->len > 0 ? event->name : "";
                    if (made.size() > prefix_.size() && made.compare(0, prefix_.size(), prefix_) == 0) {
                        return folder_ / made;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            const char state = ProcessState(program);
            if (state == '\0' || state == 'Z') {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    fs::path folder_;
    std::string prefix_;
    int fd_;
};

// size bytes of a short stretch of noise, repeated: a large file that a package holds compressed small.
std::string RepeatedNoise(std::size_t size, unsigned seed)
{
    const std::string stretch = Noise(4093, seed);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        bytes.append(stretch, 0, std::min(stretch.size(), size - bytes.size()));
    }
    return bytes;
}

// The display's program folder "app" in home with the real updater and the fake loader in it.
fs::path UpdaterFolder(const TempHome& home)
{
    const fs::path app = home.Path() / "app";
    fs::create_directories(app);
    fs::create_symlink(BuiltProgram("pellwick").toStdString(), app / UpdaterProgramName);
    fs::create_symlink(BuiltProgram("fake_loader").toStdString(), app / "Loader");
    return app;
}

// Starts site serving package as the display's version 2.0.3 (options: further options of the site), and
// points the folder's "update.txt" at it.
bool ServeUpdate(const TempHome& home, UpdateSite& site, const std::string& package, const QStringList& options = {})
{
    const auto served = home.WriteFile("site/kestrav-2.0.3.zupd", package);
    if (!site.Start(
            QStringList{"--app", "Kestrav", "--version-path", "/updates/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                        "--answer", "#Patch*http://127.0.0.1:{port}/files/kestrav-2.0.3.zupd*2.0.3", "--package",
                        QString::fromStdString(served.string()), "--package-path", "/files/kestrav-2.0.3.zupd"} +
            options)) {
        return false;
    }
    home.WriteFile("app/update.txt", "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + site.Address() +
                                         "/updates/\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n");
    return true;
}

// Starts the updater of the program folder app as the display program starts it ("-s"), or as a user does (no
// arguments), with the real boxes.
void StartUpdater(QProcess& updater, const fs::path& app, const QStringList& arguments = {"-s"})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(app.string()));
    env.remove("HALVERN_PROMPTER");
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.setWorkingDirectory(QString::fromStdString(app.string()));
    updater.start(QString::fromStdString((app / UpdaterProgramName).string()), arguments);
}

// Compares the program folder byte for byte with expected (see FolderFiles), with the fake loader's note when the
// loader is to have run with nothing pending (it writes the note as it starts: waited for). Returns what the folder
// holds.
std::map<std::string, std::string> ExpectFolder(const fs::path& app, std::map<std::string, std::string> expected,
                                                bool loaderRan)
{
    if (loaderRan) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(app / "loader-ran.txt"); }, HangMs()));
        expected["loader-ran.txt"] = "arguments:\n(no Loader.lst)\n";
    }
    const std::map<std::string, std::string> after = FolderFiles(app);
    for (const auto& [name, bytes] : after) {
        EXPECT_TRUE(expected.contains(name)) << name << " should not be there";
    }
    for (const auto& [name, bytes] : expected) {
        EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << name << " differs";
    }
    return after;
}

} // namespace

TEST(UpdaterQuitTable, AQuitAtABoxOfThePackageStopsTheApplyBeforeItsNextCommand)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    const Case cases[] = {
        {"SIGTERM at the question", Box::Question, Quit::Sigterm},
        {"SIGINT at the question", Box::Question, Quit::Sigint},
        {"SIGTERM at the message", Box::Message, Quit::Sigterm},
        {"SIGINT at the message", Box::Message, Quit::Sigint},
        {"SIGTERM at the read-me", Box::ReadMe, Quit::Sigterm},
        {"SIGINT at the read-me", Box::ReadMe, Quit::Sigint},
        {"SIGHUP at the question", Box::Question, Quit::Sighup},
        {"SIGHUP at the read-me", Box::ReadMe, Quit::Sighup},
        {"the question answered", Box::Question, Quit::Answered},
        {"the message answered", Box::Message, Quit::Answered},
        {"the read-me closed", Box::ReadMe, Quit::Answered},
    };
    const std::map<std::string, std::string> fresh = {
        {"a.txt", Noise(150000, 1)}, {"b.txt", Noise(150000, 2)}, {"c.txt", Noise(150000, 3)}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        const fs::path app = UpdaterFolder(home);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            home.WriteFile("app/" + std::string(name), std::string("old ") + name + "\r\n");
        }
        home.WriteFile("app/readme.txt", "What is new in 2.0.3\r\n");
        home.WriteFile("app/Update.log", "An earlier run\r\n");

        const auto [boxLine, boxWord] = BoxCommand(c.What);
        const std::string list = "VERSION*2.0.3\r\n" + CopyLine("a.txt", fresh.at("a.txt")) + "\r\n" + boxLine +
                                 "\r\n" + CopyLine("b.txt", fresh.at("b.txt")) + "\r\n" +
                                 CopyLine("c.txt", fresh.at("c.txt")) + "\r\n";
        UpdateSite site(home);
        ASSERT_TRUE(ServeUpdate(home, site,
                                UpdatePackage({{"update.lst", list},
                                               {"a.txt", fresh.at("a.txt")},
                                               {"b.txt", fresh.at("b.txt")},
                                               {"c.txt", fresh.at("c.txt")}}),
                                {"--chunks", "65536"}));
        const std::map<std::string, std::string> before = FolderFiles(app);
        const std::string logBefore = home.ReadFile("app/Update.log");

        // The updater as the display program starts it, with the real boxes.
        QProcess updater;
        StartUpdater(updater, app);
        ASSERT_TRUE(updater.waitForStarted(HangMs()));

        ASSERT_TRUE(WaitForWindow(x11, "New update 2.0.3", updater)) << "the update's question never showed";
        ASSERT_TRUE(PressReturnIn(x11, "New update 2.0.3"));
        const std::string boxTitle = c.What == Box::ReadMe ? (app / "readme.txt").string() : "Pellwick";
        ASSERT_TRUE(WaitForWindow(x11, boxTitle, updater)) << "the package's box never showed";
        EXPECT_EQ(home.ReadFile("app/a.txt"), fresh.at("a.txt")) << "the box comes after the first copy";
        switch (c.How) {
        case Quit::Sigterm:
        case Quit::Sigint:
        case Quit::Sighup:
            ASSERT_EQ(::kill(static_cast<pid_t>(updater.processId()), SignalOf(c.How)), 0);
            break;
        case Quit::Answered:
            ASSERT_TRUE(c.What == Box::ReadMe ? x11.AskToClose(boxTitle) : PressReturnIn(x11, boxTitle));
            break;
        }
        if (!updater.waitForFinished(HangMs())) {
            updater.kill();
            updater.waitForFinished(HangMs());
            ADD_FAILURE() << "the updater did not end";
        }
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        const bool answered = c.How == Quit::Answered;
        // Interrupted after a.txt: the installation is partly updated.
        EXPECT_EQ(updater.exitCode(), answered ? 0 : 2);

        // The folder byte for byte: after an answer every file is new and the loader ran with nothing pending;
        // after a quit only a.txt is new. A "Loader.lst" or a "$name" left would show here.
        std::map<std::string, std::string> expected = before;
        for (const std::string name : {"a.txt", "b.txt", "c.txt"}) {
            if (answered || name == "a.txt") {
                expected[name] = fresh.at(name);
            }
        }
        const std::map<std::string, std::string> after = ExpectFolder(app, expected, answered);

        // "Update.log" says what the folder holds, and holds no answer that was not given.
        const std::string log = home.ReadFile("app/Update.log");
        ASSERT_TRUE(log.starts_with(logBefore));
        for (const std::string name : {"a.txt", "b.txt", "c.txt"}) {
            const bool copied = log.find("> Copied file " + (app / name).string() + "\r\n") != std::string::npos;
            EXPECT_EQ(copied, after.at(name) == fresh.at(name)) << name;
        }
        EXPECT_EQ(log.find("Answer was"), std::string::npos) << log;
        const bool executed = log.find("> Executed command " + boxWord + " with param: ") != std::string::npos;
        EXPECT_EQ(executed, answered) << log;
        if (!answered) {
            for (const std::string& line :
                 {std::string(InterruptedLine) + " before command 4 of the list (COPY b.txt) ran.", Partly,
                  std::string("Files already replaced: a.txt"), std::string("Files not replaced: b.txt, c.txt")}) {
                EXPECT_NE(log.find("> " + line + "\r\n"), std::string::npos) << line << "\n" << log;
            }
        }
        for (const auto& [title, isNew] : {std::pair{std::string("Files already replaced: "), true},
                                           std::pair{std::string("Files not replaced: "), false}}) {
            for (std::size_t at = log.find("> " + title); at != std::string::npos;
                 at = log.find("> " + title, at + 1)) {
                const std::size_t from = at + 2 + title.size();
                for (const std::string& name : ListedNames(log.substr(from, log.find("\r\n", from) - from))) {
                    EXPECT_EQ(after.at(name), isNew ? fresh.at(name) : before.at(name)) << name;
                }
            }
        }
    }
}

// As above, with a package "COPY a.txt, COPY big.bin (32 MiB), COPY b.txt, COPY c.txt", and the quit (SIGTERM,
// SIGINT, SIGHUP or the window's close box) asked for while big.bin is copied, the window painted meanwhile: the
// updater is held (SIGSTOP) once the copy's temporary file shows, the quit is asked for while it is held with that file
// still there, and the updater goes on (SIGCONT). The copy under way finishes whole, the later copies do not run, the
// folder is byte for byte what "Update.log" says, no "Loader.lst" is written, no loader starts, and the exit code tells
// a partly updated installation. The same with big.bin as the list's last command: the quit is heard before the
// hand-over. The rows without a quit are held and let go alike and end with every file new.
TEST(UpdaterQuitTable, AQuitDuringALongCopyStopsTheApplyOnceThatFileIsWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    enum class Ask { Sigterm, Sigint, Sighup, CloseBox, Nothing };
    // big.bin's place in the list: the closing lines of a quit during its copy, and what it leaves new.
    struct Place {
        std::vector<std::string> Names; // the copies in the list's order
        std::vector<std::string> Closing;
        std::vector<std::string> New;
    };
    const Place middle = {{"a.txt", "big.bin", "b.txt", "c.txt"},
                          {std::string(InterruptedLine) + " before command 4 of the list (COPY b.txt) ran.", Partly,
                           "Files already replaced: a.txt, big.bin", "Files not replaced: b.txt, c.txt"},
                          {"a.txt", "big.bin"}};
    const Place last = {{"a.txt", "b.txt", "c.txt", "big.bin"},
                        {std::string(InterruptedLine) +
                             " before the loader was started, after the last command of the list (COPY big.bin).",
                         Partly, "Files already replaced: a.txt, b.txt, c.txt, big.bin"},
                        {"a.txt", "b.txt", "c.txt", "big.bin"}};
    const struct {
        const char* Name;
        Ask How;
        const Place& Where;
    } cases[] = {
        {"SIGTERM during the copy", Ask::Sigterm, middle},
        {"SIGINT during the copy", Ask::Sigint, middle},
        {"SIGHUP during the copy", Ask::Sighup, middle},
        {"the close box during the copy", Ask::CloseBox, middle},
        {"no quit", Ask::Nothing, middle},
        {"SIGTERM during the last command's copy", Ask::Sigterm, last},
        {"SIGINT during the last command's copy", Ask::Sigint, last},
        {"SIGHUP during the last command's copy", Ask::Sighup, last},
        {"the close box during the last command's copy", Ask::CloseBox, last},
        {"no quit, the copy last", Ask::Nothing, last},
    };
    constexpr std::size_t BigBytes = std::size_t{32} << 20;
    const std::map<std::string, std::string> fresh = {{"a.txt", Noise(150000, 1)},
                                                      {"big.bin", RepeatedNoise(BigBytes, 4)},
                                                      {"b.txt", Noise(150000, 2)},
                                                      {"c.txt", Noise(150000, 3)}};
    const std::string caption = "Tarnbel Updater v" + VersionText(PellwickVersion);

    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string>& names = c.Where.Names;
        std::string list = "VERSION*2.0.3\r\n";
        std::vector<PackageFile> files;
        for (const std::string& name : names) {
            list += CopyLine(name, fresh.at(name)) + "\r\n";
            files.push_back({name, fresh.at(name)});
        }
        files.insert(files.begin(), {"update.lst", list});
        const std::string package = UpdatePackage(files);
        TempHome home;
        const fs::path app = UpdaterFolder(home);
        for (const std::string& name : names) {
            home.WriteFile("app/" + name, "old " + name + "\r\n");
        }
        home.WriteFile("app/Update.log", "An earlier run\r\n");
        UpdateSite site(home);
        ASSERT_TRUE(ServeUpdate(home, site, package));
        const std::map<std::string, std::string> before = FolderFiles(app);
        const std::string logBefore = home.ReadFile("app/Update.log");
        CopyWatch watch(app, "big.bin");
        ASSERT_TRUE(watch.Ok());

        QProcess updater;
        StartUpdater(updater, app);
        ASSERT_TRUE(updater.waitForStarted(HangMs()));
        const auto pid = static_cast<pid_t>(updater.processId());
        const auto endUpdater = [&] {
            ::kill(pid, SIGCONT);
            if (!updater.waitForFinished(HangMs())) {
                updater.kill();
                updater.waitForFinished(HangMs());
                ADD_FAILURE() << "the updater did not end";
            }
        };

        ASSERT_TRUE(WaitForWindow(x11, "New update 2.0.3", updater)) << "the update's question never showed";
        ASSERT_TRUE(PressReturnIn(x11, "New update 2.0.3"));

        // Held while big.bin's copy is under way: its temporary file is there once the updater stands still.
        const std::optional<fs::path> temporary = watch.WaitForCopy(pid);
        if (!temporary) {
            endUpdater();
            FAIL() << "big.bin was never copied";
        }
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        const bool held = QTest::qWaitFor([&] { return ProcessState(pid) == 'T'; }, HangMs());
        const bool underWay = held && fs::exists(*temporary);
        if (!underWay) {
            endUpdater();
            FAIL() << "the updater was not held during the copy";
        }
        // The window is painted while the copy runs: "Applying Update..." shows as the list's 4th line. The
        // updater stands still, so the screen changes only as the X server takes in what was sent before.
        QImage shot;
        const auto applyingShows = [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QRect window = UpdaterWindowIn(shot);
            return window.width() >= 490 && DarkIn(shot, QRect(4, 180, 200, 14).translated(window.topLeft())) > 40;
        };
        EXPECT_TRUE(QTest::qWaitFor(applyingShows, HangMs())) << "the window is not painted during the copy";
        shot.save(QString("updater-during-copy-%1.png").arg(++row));
        EXPECT_EQ(home.ReadFile("app/a.txt"), fresh.at("a.txt")) << "big.bin comes after a.txt";
        EXPECT_EQ(home.ReadFile("app/big.bin"), before.at("big.bin")) << "big.bin is not replaced yet";
        switch (c.How) {
        case Ask::Sigterm:
        case Ask::Sigint:
        case Ask::Sighup:
            // Taken by the updater as soon as it goes on, before the copy's next block.
            EXPECT_EQ(::kill(pid, c.How == Ask::Sigterm ? SIGTERM : c.How == Ask::Sigint ? SIGINT : SIGHUP), 0);
            break;
        case Ask::CloseBox:
            EXPECT_TRUE(x11.AskToClose(caption)) << "the updater's window does not show";
            x11.Sync();
            break;
        case Ask::Nothing:
            break;
        }
        endUpdater();
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        const bool quit = c.How != Ask::Nothing;
        EXPECT_EQ(updater.exitCode(), quit ? 2 : 0);

        // The folder byte for byte: after a quit the files up to big.bin are new, the rest old, and neither the
        // loader nor its list are there; a temporary or a "$name" left would show here too.
        std::map<std::string, std::string> expected = before;
        for (const std::string& name : names) {
            if (!quit || std::ranges::find(c.Where.New, name) != c.Where.New.end()) {
                expected[name] = fresh.at(name);
            }
        }
        const std::map<std::string, std::string> after = ExpectFolder(app, expected, !quit);

        // "Update.log" says what the folder holds.
        const std::string log = home.ReadFile("app/Update.log");
        ASSERT_TRUE(log.starts_with(logBefore));
        for (const std::string& name : names) {
            const bool copied = log.find("> Copied file " + (app / name).string() + "\r\n") != std::string::npos;
            EXPECT_EQ(copied, after.at(name) == fresh.at(name)) << name;
        }
        for (const std::string& line : c.Where.Closing) {
            EXPECT_EQ(log.find("> " + line + "\r\n") != std::string::npos, quit) << line << "\n" << log;
        }
        for (const auto& [title, isNew] : {std::pair{std::string("Files already replaced: "), true},
                                           std::pair{std::string("Files not replaced: "), false}}) {
            for (std::size_t at = log.find("> " + title); at != std::string::npos;
                 at = log.find("> " + title, at + 1)) {
                const std::size_t from = at + 2 + title.size();
                for (const std::string& name : ListedNames(log.substr(from, log.find("\r\n", from) - from))) {
                    EXPECT_EQ(after.at(name), isNew ? fresh.at(name) : before.at(name)) << name;
                }
            }
        }
    }
}

// The real updater started as a user starts it (its window shown) asks a slow site about the installed version;
// meanwhile the user applies an offline package "COPY a.txt, COPY big.bin (32 MiB), COPY b.txt" through the window's
// "Offline Update..." and the real file dialog. The site answers "#Patch" (a package of its own) only once the apply
// is under way: the updater is held as big.bin's copy opens its temporary file, the site is let answer, and the
// updater goes on once the site has sent its page or found the connection closed. No question about the site's
// update may appear while the apply runs, and the end must be honest: every file of the offline package new, the
// loader run, exit code 0, "Update.log" naming each copy and no second apply.
TEST(UpdaterOneApply, ASlowSitesAnswerDuringAnOfflineApplyAsksNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    TempHome home;
    const fs::path app = UpdaterFolder(home);
    const std::vector<std::string> names = {"a.txt", "big.bin", "b.txt"};
    const std::map<std::string, std::string> fresh = {
        {"a.txt", Noise(150000, 1)}, {"big.bin", RepeatedNoise(std::size_t{32} << 20, 4)}, {"b.txt", Noise(150000, 2)}};
    std::string list = "VERSION*2.0.3\r\n";
    std::vector<PackageFile> files;
    for (const std::string& name : names) {
        home.WriteFile("app/" + name, "old " + name + "\r\n");
        list += CopyLine(name, fresh.at(name)) + "\r\n";
        files.push_back({name, fresh.at(name)});
    }
    files.insert(files.begin(), {"update.lst", list});
    home.WriteFile("app/offline.zupd", UpdatePackage(files));
    home.WriteFile("app/Update.log", "An earlier run\r\n");
    // The site's own package would replace b.txt with other bytes.
    const fs::path release = home.Path() / "release";
    UpdateSite site(home);
    ASSERT_TRUE(ServeUpdate(home, site,
                            UpdatePackage({{"update.lst", "VERSION*2.0.3\r\n" + CopyLine("b.txt", "the site's b")},
                                           {"b.txt", "the site's b"}}),
                            {"--hold-version", "--release-file", QString::fromStdString(release.string())}));
    const std::map<std::string, std::string> before = FolderFiles(app);
    OpenHold hold(app, "big.bin.");
    if (!hold.Problem().empty()) {
        GTEST_SKIP() << "the updater cannot be held during its copy: " << hold.Problem();
    }
    const std::string caption = "Tarnbel Updater v" + VersionText(PellwickVersion);

    QProcess updater;
    StartUpdater(updater, app, {});
    ASSERT_TRUE(updater.waitForStarted(HangMs()));
    const auto endUpdater = [&] {
        hold.Release();
        if (updater.state() != QProcess::NotRunning && !updater.waitForFinished(HangMs())) {
            updater.kill();
            updater.waitForFinished(HangMs());
            ADD_FAILURE() << "the updater did not end";
        }
    };
    ASSERT_TRUE(WaitForWindow(x11, caption, updater));
    // The check is under way: the site has its request and holds the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.Requests().size() == 1; }, HangMs()));

    // "Offline Update...", then the package's name in the file dialog, which opens in the program folder.
    const std::optional<QRect> window = x11.WindowOnScreen(caption);
    ASSERT_TRUE(window);
    x11.Click(window->x() + 8 + 52, window->y() + 16 + 12);
    x11.Sync();
    if (!WaitForWindow(x11, "Offline Update...", updater) || !x11.FocusOn("Offline Update...")) {
        endUpdater();
        FAIL() << "the file dialog never showed";
    }
    for (const char c : std::string("offline.zupd")) {
        x11.Tap(static_cast<std::uint8_t>(c)); // the keysym of a lower-case letter or "." is its character
    }
    x11.Tap(ReturnKey);
    x11.Sync();

    // Held where big.bin's copy begins, so the site answers during the apply.
    if (!QTest::qWaitFor([&] { return hold.Held() || updater.state() == QProcess::NotRunning; }, HangMs()) ||
        !hold.Held()) {
        endUpdater();
        FAIL() << "big.bin was never copied";
    }
    home.WriteFile("release", "");
    const auto replyEnded = [&] {
        for (const std::string& line : site.Log()) {
            if (line.starts_with("SENT") || line.starts_with("GONE")) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(replyEnded, HangMs())) << "the site never let go of its answer";
    // The window as the apply left it when it was held: the check stopped, the apply under way.
    QImage shot;
    const auto linesShow = [&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect area = UpdaterWindowIn(shot);
        return area.width() >= 490 && DarkIn(shot, QRect(4, 176, 300, 14).translated(area.topLeft())) > 40;
    };
    EXPECT_TRUE(QTest::qWaitFor(linesShow, HangMs())) << "the window does not show the stopped check";
    shot.save("updater-slow-site-during-apply.png");

    hold.Release();
    bool asked = false;
    const bool over = QTest::qWaitFor(
        [&] {
            asked = asked || x11.WindowOnScreen("New update 2.0.3").has_value();
            return asked || updater.state() == QProcess::NotRunning;
        },
        HangMs());
    EXPECT_TRUE(over) << "the apply neither ended nor asked";
    EXPECT_FALSE(asked) << "the site's update question showed during the apply";
    endUpdater();
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0);

    // Every file of the offline package new, the loader run with nothing pending, nothing of the site's package.
    std::map<std::string, std::string> expected = before;
    for (const std::string& name : names) {
        expected[name] = fresh.at(name);
    }
    ExpectFolder(app, expected, true);
    const std::string log = home.ReadFile("app/Update.log");
    for (const std::string& name : names) {
        EXPECT_NE(log.find("> Copied file " + (app / name).string() + "\r\n"), std::string::npos) << name << log;
    }
    EXPECT_EQ(log.find("Update Started at", log.find("Update Started at") + 1), std::string::npos)
        << "a second apply ran:\n"
        << log;
    EXPECT_EQ(site.Requests().size(), 1u) << "the site's package was asked for";
}

// A copy cut off by a kill leaves its temporary file beside the file it was to replace, and the work folder. A later
// start that only asks the site changes nothing and keeps them; the next update removes the leftover as it begins,
// and keeps a user's files of names near that form (and the display's save leftovers, which the display clears
// itself). The cut is real: the updater is killed (SIGKILL) as big.bin's copy opens its temporary file, so its lock
// is one of a gone process, which the next update takes over.
TEST(UpdaterOneApply, ACutCopysLeftoverIsGoneAfterTheNextUpdate)
{
    TempHome home;
    const fs::path app = UpdaterFolder(home);
    const std::string big = RepeatedNoise(std::size_t{4} << 20, 4);
    home.WriteFile("app/big.bin", "old big.bin\r\n");
    const std::vector<std::string> kept = {"notes.tmp",         "big.bin.tmp",          "big.bin.tmp12-3",
                                           "big.bin.tmp1-2-3a", "big.bin.TMP1-2-3",     "big.bin.tmp1-2-3.bak",
                                           ".tmp1-2-3",         "Kestrav.ini.tmp1-2-3", "big.bin.tmp1-2-3-4"};
    for (const std::string& name : kept) {
        home.WriteFile("app/" + name, "the user's " + name);
    }
    UpdateSite site(home);
    ASSERT_TRUE(ServeUpdate(
        home, site, UpdatePackage({{"update.lst", "VERSION*2.0.3\r\n" + CopyLine("big.bin", big)}, {"big.bin", big}})));
    auto hold = std::make_unique<OpenHold>(app, "big.bin.tmp");
    if (!hold->Problem().empty()) {
        GTEST_SKIP() << "the updater cannot be held during its copy: " << hold->Problem();
    }

    // The update's question answered Yes (its default) by the logging prompter, then killed as the copy begins.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(app.string()));
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompter.log").string()));
    QProcess updater;
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(QString::fromStdString((app / UpdaterProgramName).string()), {"-s"});
    ASSERT_TRUE(updater.waitForStarted(HangMs()));
    const bool held =
        QTest::qWaitFor([&] { return hold->Held() || updater.state() == QProcess::NotRunning; }, HangMs()) &&
        hold->Held();
    const std::optional<fs::path> temporary = hold->Held();
    ::kill(static_cast<pid_t>(updater.processId()), SIGKILL);
    ASSERT_TRUE(updater.waitForFinished(HangMs()));
    hold.reset();
    ASSERT_TRUE(held) << "big.bin was never copied";
    ASSERT_TRUE(fs::exists(*temporary));
    EXPECT_EQ(home.ReadFile("app/big.bin"), "old big.bin\r\n");

    const std::string updateText = home.ReadFile("app/update.txt");
    const auto start = [&](QProcess& next) {
        next.setProcessEnvironment(env);
        next.setProcessChannelMode(QProcess::ForwardedChannels);
        next.start(QString::fromStdString((app / UpdaterProgramName).string()), {"-s"});
        return next.waitForFinished(HangMs()) && next.exitStatus() == QProcess::NormalExit ? next.exitCode() : -1;
    };

    // The next start, as the display program starts it; the site now says the version is current.
    UpdateSite current(home, "current");
    ASSERT_TRUE(
        current.Start({"--app", "Kestrav", "--version-path", "/updates/Kestrav/Version/Version.php?Maj=2&Min=0&Rev=2",
                       "--answer", "#Current*2.0.2"}));
    home.WriteFile("app/update.txt",
                   "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=" + current.Address() + "/updates/\r\n");
    QProcess checking;
    EXPECT_EQ(start(checking), 0);
    EXPECT_TRUE(fs::exists(*temporary));
    EXPECT_TRUE(fs::exists(app / "UpdateTemp"));

    // The next update: the first site offers it again.
    home.WriteFile("app/update.txt", updateText);
    QProcess next;
    EXPECT_EQ(start(next), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(app / "loader-ran.txt"); }, HangMs()));
    EXPECT_FALSE(fs::exists(*temporary));
    EXPECT_FALSE(fs::exists(app / "UpdateTemp"));
    EXPECT_TRUE(home.ReadFile("app/big.bin") == big);
    for (const std::string& name : kept) {
        EXPECT_EQ(home.ReadFile("app/" + name), "the user's " + name) << name;
    }
}
