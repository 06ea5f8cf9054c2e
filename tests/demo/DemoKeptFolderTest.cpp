// The demo folder is kept between demos: scripts/demo run twice without a display (its headless display
// imports the campaign's objectives and airfields for its pictures) on one fresh folder, then the display
// program, composed as main composes it, on that folder under its own X server. The headless runs leave the
// theater's areas and frequencies and the windows' places as they found them, and the display opens with
// no tool window over its main window's menu bar. A picture of the display is saved for a look.
#include "display/base/SettingsFiles.h"
#include "display/shell/ui/KestravProgram.h"
#include "tests/demo/DemoProcesses.h"
#include "tests/display/ProgramFakes.h"
#include "tests/support/Painted.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// scripts/demo without a display on the demo folder home, run to its end; what it printed (its standard output, then
// its error output).
std::string RunHeadlessDemo(const fs::path& home, int basePort)
{
    QProcess demo;
    const ProgramRun run = RunHeadlessDemoScript(demo, home, basePort);
    if (!run.Started) {
        ADD_FAILURE() << "the demo did not start";
        return {};
    }
    EXPECT_TRUE(run.Ended) << "the demo did not end\n" << run.Said;
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << run.Said;
    // The server, the fake peers and the headless display are gone with the script.
    ExpectGroupGone(run.Group);
    return run.Said;
}

// The places of the eight tool windows that the folder's settings hold (twips).
std::vector<std::pair<std::int32_t, std::int32_t>> ToolPlaces(const fs::path& home)
{
    const SettingsLoad loaded = LoadSettings(home);
    EXPECT_EQ(loaded.What, SettingsLoad::Outcome::Loaded) << loaded.Detail;
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    for (int i = 0; i < ToolWindowCount; ++i) {
        const ToolWindowState& state = loaded.Values.Settings.State(static_cast<ToolWindowId>(i));
        places.emplace_back(state.X, state.Y);
    }
    return places;
}

} // namespace

TEST(DemoKeptFolder, HeadlessDemosLeaveTheFolderAsTheDisplayDemoExpectsIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    TempHome temp;
    const fs::path home = temp.Path() / "demo-home";
    const int base = FreeBasePort();
    ASSERT_GT(base, 0) << "no four free ports";
    // What a fresh demo folder holds.
    TempHome fresh;
    ASSERT_TRUE(WriteDemoFolder(fresh.Path(), base));
    const std::string areas = "Theaters/Demo_Areas.dat";
    const std::string frequencies = "Theaters/Demo_Frequencies.dat";

    std::vector<std::string> areasAfter;
    std::vector<std::string> frequenciesAfter;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("headless demo " + std::to_string(run));
        const std::string said = RunHeadlessDemo(home, base);
        // The pictures show the campaign imported, each time all of it once.
        EXPECT_NE(said.find("kestrav_headless: 30 objective areas and 4 airfields imported"), std::string::npos)
            << said;
        // The offscreen platform's notes of window calls it has no use for stay out of the demo's output.
        EXPECT_EQ(said.find("This plugin does not support"), std::string::npos) << said;
        areasAfter.push_back(temp.ReadFile("demo-home/" + areas));
        frequenciesAfter.push_back(temp.ReadFile("demo-home/" + frequencies));
        EXPECT_FALSE(areasAfter.back().empty());
        EXPECT_FALSE(frequenciesAfter.back().empty());
        // No place on the offscreen screen is kept: the windows have the places of a fresh folder.
        EXPECT_EQ(ToolPlaces(home), ToolPlaces(fresh.Path()));
    }
    EXPECT_TRUE(areasAfter[0] == areasAfter[1]) << "the second headless demo changed the areas";
    EXPECT_TRUE(frequenciesAfter[0] == frequenciesAfter[1]) << "the second headless demo changed the frequencies";
    EXPECT_TRUE(areasAfter[0] == fresh.ReadFile(areas)) << "the headless demo kept its import";

    // The display demo on that folder: no tool window on the main window's title or menu bar.
    ProgramFakes fakes;
    auto program = std::make_unique<KestravProgram>(fakes.Environment(home));
    ASSERT_EQ(program->Start(), 0);
    KestravApp& app = program->App();
    ASSERT_TRUE(Framed(*app.Main()));
    const QMenuBar* bar = app.Main()->menuBar();
    const QRect menu(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const QRect titleAndMenu(app.Main()->frameGeometry().topLeft(), menu.bottomRight());
    for (int i = 0; i < ToolWindowCount; ++i) {
        ToolWindow& tool = *app.Tool(static_cast<ToolWindowId>(i));
        if (tool.isVisible()) {
            ASSERT_TRUE(Framed(tool)) << tool.objectName().toStdString();
        }
        const QRect frame(tool.frameGeometry().topLeft(), QSize(tool.width(), tool.FullHeightPixels()));
        EXPECT_FALSE(frame.intersects(titleAndMenu))
            << tool.objectName().toStdString() << " at " << frame.x() << ", " << frame.y() << " covers the title or "
            << "menu bar, " << titleAndMenu.top() << " to " << titleAndMenu.bottom();
    }
    PaintedScreen().save("demo-kept-folder-display.png");
    app.Exit();
}
