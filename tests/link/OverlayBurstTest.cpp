// A burst of messages in one read redraws the overlay once and leaves the picture that a redraw after every
// message leaves: the link's dispatcher, the map view and the link's plot drawing on the recording surface.
#include "display/link/LinkDispatcher.h"
#include "display/link/PlotDrawing.h"
#include "display/mapview/MapView.h"
#include "display/mapview/RecordingSurface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double T = 15;
const std::string RS = "\x1e";

// The link with its map, as the display program wires them: the stale overlay is asked of the map, and the
// map tells its host that a redraw waits.
class MapLink : public LinkHost, public MapViewHost {
public:
    MapLink()
    {
        TheaterRecord theater;
        theater.Size = 1024;
        theater.PicSize = 1024;
        theater.Bullseyes.Add({"B", 500, 520});
        theater.CurrentBull = 1;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
        Settings.ShowGrid = false;
        Map.Data.Settings = &Settings;
        Map.Data.Plots = &Plots;
        Map.Host = this;
        MapViewport& v = Map.View();
        v.Resolution = 1;
        v.ViewCenterX = 512 * T;
        v.ViewCenterY = 512 * T;
        Map.DrawMap(false);
    }

    SettingsRecord Settings;
    LinkDispatcher Link{*this};
    PlotDrawer Plots{Link.Data(), Settings};
    RecordingSurface* Surface = new RecordingSurface(800 * T, 600 * T);
    MapView Map{std::unique_ptr<DrawSurface>(Surface)};
    int Stale = 0;
    int Requests = 0;

    // The overlay redraws so far: each paints the snapshot back first.
    std::size_t Overlays() const { return Surface->OfKind(DrawOpKind::PaintImage).size(); }
    // What the surface shows: the primitives drawn over the snapshot since it was last painted back.
    std::vector<DrawOp> Picture() const
    {
        auto after = Surface->Ops.end();
        while (after != Surface->Ops.begin() && std::prev(after)->Kind != DrawOpKind::PaintImage) {
            --after;
        }
        return {after, Surface->Ops.end()};
    }

private:
    void DebugLogLine(const std::string&) override {}
    std::string TimeText() override { return "12:00:00"; }
    std::int64_t Milliseconds() override { return ticks_ += 2000; }
    void Bullseye(double& x, double& y, double& size) override
    {
        x = 500;
        y = 520;
        size = 1024;
    }
    std::int32_t AIColor() override { return Settings.AIColor; }
    bool RealLabelsVisible() override { return true; }
    void ServerClosed() override {}
    void OverlayStale() override
    {
        ++Stale;
        Map.RequestOverlay();
    }
    void RedrawRequested() override { ++Requests; }

    std::int32_t ticks_ = 0;
};

std::string Slice(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%12.1f", value);
    return text;
}

// A thousand messages of a busy session: players joining, reporting, changing status and leaving, AI
// updates that age the trail, and keepalives that give the speeds.
std::vector<std::string> Session()
{
    std::vector<std::string> messages;
    for (int id = 1; id <= 20; ++id) {
        messages.push_back(FrameMessage("NEWCLT", std::to_string(id) + RS + "Player " + std::to_string(id) + RS +
                                                      "10.0.0." + std::to_string(id) + RS + "-"));
    }
    for (int n = 0; messages.size() < 1000; ++n) {
        const int id = 1 + n % 20;
        if (n % 97 == 0) {
            std::string ai;
            for (int a = 0; a < 30; ++a) {
                char record[32];
                std::snprintf(record, sizeof record, "MIG%-7d%03d%03d%02d", a, (a * 37 + n) % 360,
                              20 + (a * 13 + n) % 200, (a + n) % 45);
                ai += record;
            }
            messages.push_back(FrameMessage("AILOCA", ai));
        } else if (n % 50 == 0) {
            messages.push_back(FrameMessage("SYNCRO", ""));
        } else if (n % 211 == 0) {
            messages.push_back(
                FrameMessage("PLSUPD", std::to_string(id) + RS + "Renamed" + RS + "10.0.0.9" + RS + "O"));
        } else if (n == 600) {
            messages.push_back(FrameMessage("DELCLT", "7"));
        } else {
            const double north = (300 + id * 20 + n * 0.05) * LinkFeetPerKm;
            const double east = (200 + id * 25 + n * 0.03) * LinkFeetPerKm;
            messages.push_back(
                FrameMessage("INDATA", std::to_string(id) + RS + Slice(north) + Slice(east) + Slice(20000 + n)));
        }
    }
    return messages;
}

TEST(OverlayBurst, OneReadOneRedrawAndThePictureOfEveryMessageDrawnInTurn)
{
    const std::vector<std::string> messages = Session();
    ASSERT_EQ(messages.size(), 1000u);

    MapLink inTurn;
    for (const std::string& m : messages) {
        inTurn.Link.DataArrival(m);
        inTurn.Map.FlushRedraw();
    }
    ASSERT_GT(inTurn.Overlays(), 900u);

    MapLink burst;
    std::string read;
    for (const std::string& m : messages) {
        read += m;
    }
    burst.Link.DataArrival(read);
    EXPECT_EQ(burst.Stale, 1);
    EXPECT_GE(burst.Requests, 1);
    EXPECT_EQ(burst.Overlays(), 0u) << "the read itself draws nothing";
    burst.Map.FlushRedraw();
    EXPECT_EQ(burst.Overlays(), 1u);
    burst.Map.FlushRedraw();
    EXPECT_EQ(burst.Overlays(), 1u) << "nothing is pending any more";

    EXPECT_EQ(burst.Link.Data().Clients, inTurn.Link.Data().Clients);
    EXPECT_EQ(burst.Link.Data().AITrail, inTurn.Link.Data().AITrail);
    const std::vector<DrawOp> picture = burst.Picture();
    ASSERT_GT(picture.size(), 100u);
    EXPECT_TRUE(picture == inTurn.Picture());
}

} // namespace
