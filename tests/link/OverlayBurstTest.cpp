// A burst of messages in one read redraws the overlay once and leaves the picture that a redraw after every
// message leaves: the link's dispatcher, the map view and the link's plot drawing on the recording surface.
#include "display/link/LinkDispatcher.h"
#include "display/link/PlotDrawing.h"
#include "display/mapview/MapView.h"
#include "display/mapview/RecordingSurface.h"
#include "tests/link/BusySession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double T = 15;

// The link with its map, as the display program wires them: the stale overlay is asked of the map, and the
// map tells its host that a redraw waits.
class MapLink : public BusySessionHost, public MapViewHost {
public:
    MapLink()
    {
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
    void OverlayStale() override
    {
        ++Stale;
        Map.RequestOverlay();
    }
    void RedrawRequested() override { ++Requests; }
};

TEST(OverlayBurst, OneReadOneRedrawAndThePictureOfEveryMessageDrawnInTurn)
{
    const std::vector<std::string> messages = BusySession();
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
