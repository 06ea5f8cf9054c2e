// The real program, started as a process offscreen in a program folder made by the test.
#include "common/IniDocument.h"
#include "display/base/SettingsFiles.h"
#include "display/base/ViewPresets.h"
#include "display/shell/ShellRules.h"
#include "tests/display/CommaLocale.h"
#include "tests/display/FolderSnapshot.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/SignalStorm.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class KestravRun : public ::testing::TestWithParam<bool> {};

TEST_P(KestravRun, StartsShowsItsCaptionAndRewritesEverySettingsFileOnClose)
{
    const bool comma = GetParam();
    if (comma && CommaLocaleFolder().empty()) {
        GTEST_SKIP() << "no comma-decimal locale can be built here";
    }
    KestravProcess run;
    const DisplaySettings saved = SampleProgramSettings();
    WriteProgramFolder(run.home, saved); // no common.ini: the updater starts
    run.InstallUpdater();
    // Keys the program does not write disappear, so a rewrite is visible.
    const std::string main = run.home.ReadFile("Kestrav.ini");
    const std::string korea = run.home.ReadFile("Theaters/Korea.ini");
    const std::string balkans = run.home.ReadFile("Theaters/Balkans.ini");
    run.home.WriteFile("Kestrav.ini", main + "[BYHAND]\r\nKEY=1\r\n");
    run.home.WriteFile("Theaters/Korea.ini", korea + "[BYHAND]\r\nKEY=1\r\n");
    run.home.WriteFile("Theaters/Balkans.ini", "[MAP]\r\nNAME=Balkans\r\nDISPLNAME=The Balkans\r\nPIC=balkans.png\r\n"
                                               "SIZE=64,0\r\nBULLSEYES=1\r\nCURRENTBULL=1\r\nPICSIZE=64\r\n"
                                               "COORDLAT=37,5\r\nCOORDLONG=124.25\r\n[BULLS1]\r\nNAME=Alpha\r\n"
                                               "X=32\r\nY=30\r\n");
    // The current theater's frequencies are read and written again whatever the locale.
    std::string frequencies = SampleFrequencies().Text();
    frequencies.replace(frequencies.find("TACANX=512.25000"), 16, "TACANX=512,25");
    run.home.WriteFile("Theaters/Korea_Frequencies.dat", frequencies);

    run.Start(comma);
    FileWindowDirectory directory(run.home.RuntimeDir());
    const WindowHandle window = run.WaitForWindow(directory);
    ASSERT_TRUE(window) << "the main window never appeared";
    EXPECT_EQ(directory.Text(window), "Kestrav v2.0.2");

    QDeadlineTimer deadline(HangMs());
    while (!std::filesystem::exists(run.home.Path() / "updater-args.txt") && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    EXPECT_EQ(run.home.ReadFile("updater-args.txt"), "-s\n");

    ASSERT_TRUE(directory.Close(window));
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_EQ(run.home.ReadFile("Kestrav.ini"), main);
    EXPECT_EQ(run.home.ReadFile("Theaters/Korea.ini"), korea);
    EXPECT_EQ(run.home.ReadFile("Theaters/Balkans.ini"), balkans);
    EXPECT_EQ(run.home.ReadFile("Theaters/Korea_ViewShort.dat").size(), ViewShortFileSize);
    EXPECT_EQ(run.home.ReadFile("Theaters/Korea_Frequencies.dat"), SampleFrequencies().Text());
    EXPECT_FALSE(std::filesystem::exists(run.home.Path() / "Theaters" / "Balkans_Frequencies.dat"));
}

INSTANTIATE_TEST_SUITE_P(Locales, KestravRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "CommaDecimal" : "C"; });

// SIGTERM ends it as Exit does. Further SIGTERM, SIGINT and SIGHUP over the whole of the end (a logout sends
// several, Ctrl+C may be pressed again, a closed terminal hangs up) change nothing: the end runs as the first signal
// asked, and none of the later ones kills the program, up to its last instruction; a few tries, each meeting the end at
// other moments.
TEST(KestravEnd, TerminationSignalEndsItAsExitDoesAndFurtherSignalsNeverKillIt)
{
    for (int attempt = 0; attempt <= 3; ++attempt) {
        const bool storm = attempt > 0;
        SCOPED_TRACE(storm ? "signals until it has ended, try " + std::to_string(attempt) : "one SIGTERM");
        KestravProcess run;
        WriteProgramFolder(run.home, SampleProgramSettings(), "0");
        const std::string main = run.home.ReadFile("Kestrav.ini");
        run.home.WriteFile("Kestrav.ini", main + "[BYHAND]\r\nKEY=1\r\n");
        run.Start();
        FileWindowDirectory directory(run.home.RuntimeDir());
        ASSERT_TRUE(run.WaitForWindow(directory));
        if (storm) {
            EXPECT_GT(SignalUntilEnded(static_cast<pid_t>(run.process.processId())), 2)
                << "the end did not meet every kind of signal";
        } else {
            run.process.terminate(); // SIGTERM
        }
        EXPECT_EQ(run.WaitForExit(), 0);
        EXPECT_EQ(run.home.ReadFile("Kestrav.ini"), main);
        EXPECT_FALSE(std::filesystem::exists(run.home.Path() / "updater-args.txt"));
        EXPECT_FALSE(directory.FindWindow("Kestrav v2.0.2"));
        EXPECT_FALSE(std::filesystem::exists(run.home.Path() / "Kestrav.lock"));
    }
}

TEST(KestravEnd, StartFailuresEndWithTheirBox)
{
    struct Case {
        const char* what;
        std::function<void(TempHome&)> prepare;
        QString text;
        QString title;
    };
    const Case cases[] = {
        {"update.txt missing",
         [](TempHome& h) {
             WriteProgramFolder(h, SampleProgramSettings(), "0");
             std::filesystem::remove(h.Path() / "update.txt");
         },
         "An error ocurred while loading the initialization files (Main). Please check these files, or reinstall "
         "the program. The program will exit now...\n\nThe file \"{home}/update.txt\" does not exist.",
         "Error"},
        {"no theaters",
         [](TempHome& h) {
             DisplaySettings d = SampleProgramSettings();
             d.Settings.Maps.Clear();
             WriteProgramFolder(h, d, "0");
         },
         "No Theaters are installed. Exiting now...", "KestravS v2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestravProcess run;
        c.prepare(run.home);
        run.Start();
        EXPECT_NE(run.WaitForExit(), 0);
        const auto boxes = run.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, "message");
        EXPECT_EQ(boxes[0].Text, QString(c.text).replace("{home}", QString::fromStdString(run.home.Path().string())));
        EXPECT_EQ(boxes[0].Title, c.title);
    }
}

TEST(KestravEnd, AnUnreadableFrequenciesFileIsToldAtStartAndKept)
{
    KestravProcess run;
    WriteProgramFolder(run.home, SampleProgramSettings(), "0");
    const std::filesystem::path file = run.home.Path() / "Theaters" / "Korea_Frequencies.dat";
    run.home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
    // Larger than any settings file is let be.
    std::filesystem::resize_file(file, IniDocument::MaxFileBytes + 1);

    run.Start();
    FileWindowDirectory directory(run.home.RuntimeDir());
    const WindowHandle window = run.WaitForWindow(directory);
    ASSERT_TRUE(window) << "the main window never appeared";
    // Told while the program runs, before anything could be typed in vain.
    QDeadlineTimer deadline(HangMs());
    while (run.Boxes().empty() && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    std::vector<PrompterLogRecord> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, "message");
    EXPECT_EQ(boxes[0].Title, "Error");
    EXPECT_TRUE(boxes[0].Text.startsWith("The frequencies file \"Korea_Frequencies.dat\" cannot be read (The file "))
        << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[0].Text.endsWith("too large (16777217 bytes, at most 16777216 allowed)).\nThe theater's "
                                       "frequencies start from the defaults; the file is kept as it "
                                       "is, and changes to the frequencies are not saved."))
        << boxes[0].Text.toStdString();

    ASSERT_TRUE(directory.Close(window));
    EXPECT_EQ(run.WaitForExit(), ExitNotSaved) << "an end that did not save everything";
    boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u) << "the save at the end says it too";
    EXPECT_TRUE(boxes[1].Text.contains("Korea_Frequencies.dat")) << boxes[1].Text.toStdString();
    EXPECT_EQ(std::filesystem::file_size(file), IniDocument::MaxFileBytes + 1);
}

namespace {

// A stand-in for the server: it listens on a demo folder's display port (base + 2) and takes the display's
// connection, so that the headless display's run is connected, as a run that succeeds is. It holds its port for as
// long as it lives.
class DisplayPortListener {
public:
    DisplayPortListener() { listening_ = server_.listen(QHostAddress::LocalHost, 0) && server_.serverPort() >= 3; }
    // 0 where it could not listen.
    int Base() const { return listening_ ? server_.serverPort() - 2 : 0; }
    // Whether a display has connected since the last call (its connections are taken and closed with the listener).
    bool Connected()
    {
        bool any = false;
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            any = true;
        }
        return any;
    }

private:
    QTcpServer server_;
    bool listening_ = false;
};

// kestrav_headless SECONDS PICTURE on the folder of home, offscreen.
void StartHeadless(QProcess& headless, const TempHome& home, int seconds, const std::filesystem::path& picture)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home.Path().string()));
    env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(home.RuntimeDir().string()));
    env.insert("WINEPREFIX", QString::fromStdString((home.Path() / DemoWinePrefix).string()));
    env.insert("HALVERN_PROMPTER", "log:" + QString::fromStdString((home.Path() / "prompter.log").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    headless.setProcessEnvironment(env);
    headless.setProcessChannelMode(QProcess::ForwardedChannels);
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    headless.start(QString::fromUtf8(bin != nullptr ? bin : ".") + "/kestrav_headless",
                   {QString::number(seconds), QString::fromStdString(picture.string())});
}

// Its exit code; -1 when it did not end in time (it is then killed), -2 when it was killed by a signal.
int HeadlessExit(QProcess& headless)
{
    if (headless.state() != QProcess::NotRunning && !headless.waitForFinished(HangMs())) {
        headless.kill();
        headless.waitForFinished(HangMs());
        return -1;
    }
    return headless.exitStatus() == QProcess::NormalExit ? headless.exitCode() : -2;
}

} // namespace

// kestrav_headless ends as the display does on SIGTERM, SIGINT and SIGHUP, whenever they come: while it waits
// for its pictures (the end at once), while it takes them and imports the simulator's data for them (the step runs
// to its end and drops its imports first), and from its last picture on with signals until it has ended (the end
// under way goes on). Each time it ends with the orderly code, removes its lock and leaves the folder as a run
// that no signal met leaves it: neither the imports nor the windows' places on the offscreen screen are kept.
TEST(KestravHeadlessEnd, ASignalAtAnyMomentEndsItInOrder)
{
    DisplayPortListener server;
    const int base = server.Base();
    ASSERT_GT(base, 0);
    // The folder as a run without a signal leaves it.
    Snapshot settled;
    {
        TempHome home;
        ASSERT_TRUE(WriteDemoFolder(home.Path(), base));
        QProcess headless;
        StartHeadless(headless, home, 1, home.RuntimeDir() / "shot.png");
        ASSERT_EQ(HeadlessExit(headless), 0);
        // Its connection is taken, so that the next run's is the next one the stand-in sees.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.Connected(); }, HangMs())) << "the display did not connect";
        settled = Take(home.Path());
        EXPECT_FALSE(settled.contains("Kestrav.lock"));
    }
    enum class Moment { Waiting, Pictures, LastPicture };
    const struct {
        const char* Name;
        Moment When;
        int Signal; // 0: SIGTERM, SIGINT and SIGHUP by turns until it has ended
    } cases[] = {
        {"SIGHUP while it waits", Moment::Waiting, SIGHUP},
        {"SIGTERM while it waits", Moment::Waiting, SIGTERM},
        {"SIGHUP during the pictures", Moment::Pictures, SIGHUP},
        {"SIGINT during the pictures", Moment::Pictures, SIGINT},
        {"signals from the last picture on", Moment::LastPicture, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempHome home;
        ASSERT_TRUE(WriteDemoFolder(home.Path(), base));
        const std::filesystem::path picture = home.RuntimeDir() / "shot.png";
        QProcess headless;
        // Waiting, it would wait far beyond the test's bound.
        StartHeadless(headless, home, c.When == Moment::Waiting ? 3600 : 1, picture);
        ASSERT_TRUE(headless.waitForStarted(HangMs()));
        const auto pid = static_cast<pid_t>(headless.processId());
        // Waiting once it has connected; in the pictures once the first is written; at the last once that is.
        const auto waiting = [&] { return server.Connected(); };
        const std::filesystem::path awaited =
            c.When == Moment::Pictures ? picture : home.RuntimeDir() / "shot-simulator.png";
        const bool reached = QTest::qWaitFor(
            [&] {
                return headless.state() == QProcess::NotRunning ||
                       (c.When == Moment::Waiting ? waiting() : std::filesystem::exists(awaited));
            },
            HangMs());
        ASSERT_TRUE(reached && headless.state() != QProcess::NotRunning) << "it never got there";
        if (c.Signal != 0) {
            ASSERT_EQ(::kill(pid, c.Signal), 0);
        } else {
            EXPECT_GT(SignalUntilEnded(pid), 0);
        }
        EXPECT_EQ(HeadlessExit(headless), 0);
        if (c.When != Moment::Waiting) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.Connected(); }, HangMs())) << "the display did not connect";
        }
        const Snapshot after = Take(home.Path());
        EXPECT_TRUE(after == settled) << Differences(settled, after);
        EXPECT_EQ(c.When == Moment::Waiting, !std::filesystem::exists(picture)) << "the pictures wait for their time";
    }
}
