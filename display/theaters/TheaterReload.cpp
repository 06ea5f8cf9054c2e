/*
 * Copies theater and bullseye values into the map viewport and builds the menu captions from the
 * records. The caption lists keep the order of the records, one caption each, so a position in a
 * list matches the position of its record.
 */
#include "display/theaters/TheaterReload.h"

void ResetViewToTheater(MapViewport& view, const TheaterRecord& theater)
{
    view.Size = theater.Size;
    view.Lat0 = theater.Lat0;
    view.Lon0 = theater.Lon0;
    view.ViewCenterX = theater.Size / 2 * view.TwipsPerPixelX;
    view.ViewCenterY = theater.Size / 2 * view.TwipsPerPixelY;
    view.Resolution = 1.0;
}

void PlaceBullseye(MapViewport& view, double xKm, double yKm, double w, double h)
{
    view.BullsX = view.MapToViewX(xKm);
    view.BullsY = view.MapToViewY(yKm);
    view.CursorStartX = view.BullsX;
    view.CursorStartY = view.BullsY;
    // Comes last, since the surface positions follow from the bullseye and cursor start set above.
    view.AnchorRefresh(w, h);
}

std::vector<std::string> TheaterMenuCaptions(const SettingsRecord& settings)
{
    std::vector<std::string> captions;
    for (const TheaterRecord& theater : settings.Maps) {
        captions.push_back(theater.DisplayName);
    }
    return captions;
}

std::vector<std::string> BullseyeMenuCaptions(const TheaterRecord& theater)
{
    std::vector<std::string> captions;
    for (const BullseyeRecord& bullseye : theater.Bullseyes) {
        captions.push_back(bullseye.Name);
    }
    return captions;
}
