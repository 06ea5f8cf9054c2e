// The painter surface paints again only the tiles where the overlay changed and draws each label from a
// layout made once: its pixels are checked against a map drawn afresh after every step of a busy session,
// and its labels against the text drawn by the painter.
#include "appkit/TextConvert.h"
#include "display/link/LinkDispatcher.h"
#include "display/link/PlotDrawing.h"
#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"
#include "tests/link/BusySession.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double T = 15;
constexpr int WidthPx = 640;
constexpr int HeightPx = 480;

// A theater picture with something different under every pixel: what an overlay leaves behind shows.
QImage StripedPicture()
{
    QImage picture(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
        }
    }
    return picture;
}

class Session : public BusySessionHost {
public:
    Session() { Settings.ShowGrid = true; }

    // A map of the session's lists on a painter surface, viewing what view views.
    std::unique_ptr<MapView> NewMap(const MapViewport* view = nullptr)
    {
        auto map = std::make_unique<MapView>(std::make_unique<PainterSurface>(WidthPx, HeightPx));
        map->Data.Settings = &Settings;
        map->Data.Picture = &Picture;
        map->Data.Plots = &Plots;
        if (view != nullptr) {
            map->View() = *view;
        } else {
            map->View().Resolution = 1;
            map->View().ViewCenterX = 450 * T;
            map->View().ViewCenterY = 560 * T;
        }
        return map;
    }

    QImage Picture = StripedPicture();
    LinkDispatcher Link{*this};
    PlotDrawer Plots{Link.Data(), Settings};
};

const QImage& ImageOf(MapView& map)
{
    return static_cast<PainterSurface&>(map.Surface()).Image();
}

TEST(OverlayPixels, EveryRedrawShowsWhatAFreshMapShows)
{
    Session session;
    const std::vector<std::string> messages = BusySession(1000);
    std::unique_ptr<MapView> kept = session.NewMap();
    kept->DrawMap();

    // Reads of a few dozen messages, each followed by an overlay redraw of the kept map; between them the
    // switches the plot drawing follows and the view itself change.
    constexpr std::size_t PerRead = 37;
    int step = 0;
    for (std::size_t first = 0; first < messages.size(); first += PerRead, ++step) {
        std::string read;
        for (std::size_t i = first; i < std::min(first + PerRead, messages.size()); ++i) {
            read += messages[i];
        }
        session.Link.DataArrival(read);
        std::string change = "positions";
        if (step == 6) {
            session.Settings.AIVisible = false;
            change = "AI hidden";
        } else if (step == 8) {
            session.Settings.AIVisible = true;
            change = "AI shown again";
        } else if (step == 12) {
            session.Plots.PlotLabelFont.Underline = true;
            change = "underlined labels";
        } else if (step == 14) {
            session.Plots.PlotLabelFont = {"DejaVu Sans", 9.5f, true, true};
            change = "bold italic labels";
        } else if (step == 18) {
            kept->View().Resolution = 2;
            kept->View().ViewCenterX = 520 * T;
            kept->DrawMap();
            change = "zoomed in (a full redraw)";
        }
        kept->RedrawOverlay();
        std::unique_ptr<MapView> fresh = session.NewMap(&kept->View());
        fresh->DrawMap();
        ASSERT_TRUE(ImageOf(*kept) == ImageOf(*fresh)) << "read " << step << ": " << change;
    }
    ASSERT_GT(session.Link.Data().Clients.Count(), 10u);
    ASSERT_GT(session.Link.Data().AIPlots.Count(), 10u);

    // A redraw with nothing changed leaves the image as it is; the overlay over a map that another drawing
    // has touched is painted whole again.
    const QImage before = ImageOf(*kept);
    kept->RedrawOverlay();
    EXPECT_TRUE(ImageOf(*kept) == before);
    kept->Surface().ForeColor = 0x0000FF;
    kept->Surface().Line(0, 0, WidthPx * T, HeightPx * T);
    kept->RedrawOverlay();
    EXPECT_TRUE(ImageOf(*kept) == before) << "the stray line is painted over by the snapshot";
}

TEST(OverlayPixels, LabelsShowThePixelsOfTheirText)
{
    const FontSpec fonts[] = {DefaultPlotLabelFont(),
                              {"DejaVu Sans", 9.5f, true, true},
                              {"DejaVu Serif", 12.0f},
                              {"DejaVu Sans", 8.0f, false, false, false, true},
                              {"DejaVu Sans", 8.0f, false, false, true}};
    const std::string texts[] = {"Player 12", "MIG0      350", "Caf\xE9 \xC5sa", "  "};
    for (const FontSpec& spec : fonts) {
        for (const std::string& text : texts) {
            PainterSurface surface(120, 40);
            surface.Clear();
            surface.Font = spec;
            surface.ForeColor = 0x2040C0;
            surface.CurrentX = 3.4 * T;
            surface.CurrentY = 5.2 * T;
            surface.Print(text);
            // Printed twice over the same place, as redraws do, the text stays the same.
            surface.CurrentX = 60.4 * T;
            surface.CurrentY = 5.2 * T;
            surface.Print(text);
            surface.CurrentX = 60.4 * T;
            surface.CurrentY = 5.2 * T;
            surface.Print(text);

            QImage expected(120, 40, QImage::Format_RGB32);
            expected.setDotsPerMeterX(3780);
            expected.setDotsPerMeterY(3780);
            expected.fill(QColor(0xE0, 0xE0, 0xE0));
            {
                QFont font(ToQString(spec.Name));
                font.setPointSizeF(spec.Size);
                font.setBold(spec.Bold);
                font.setItalic(spec.Italic);
                font.setStrikeOut(spec.Strikethru);
                font.setUnderline(spec.Underline);
                QPainter p(&expected);
                p.setFont(font);
                p.setPen(QColor(0xC0, 0x40, 0x20));
                const double ascent = QFontMetricsF(font, &expected).ascent();
                p.drawText(QPointF(3.4, 5.2 + ascent), ToQString(text));
                p.drawText(QPointF(60.4, 5.2 + ascent), ToQString(text));
                p.drawText(QPointF(60.4, 5.2 + ascent), ToQString(text));
            }
            EXPECT_TRUE(surface.Image() == expected) << spec.Name << " " << spec.Size << " '" << text << "'";
        }
    }
}

} // namespace
