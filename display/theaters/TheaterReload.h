// The view side of a theater reload: the view reset to the theater's centre, the bullseye placed, and the
// captions of the theater and bullseye menus.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/mapview/MapViewport.h"

#include <string>
#include <vector>

// Takes the theater's size and origin, centres the view on the theater and sets zoom 1.
void ResetViewToTheater(MapViewport& view, const TheaterRecord& theater);

// The bullseye at (x, y) km in view units; the measuring starts there again, and the surface positions
// of both follow for a surface of w x h twips.
void PlaceBullseye(MapViewport& view, double xKm, double yKm, double w, double h);

// Captions of the theater menu entries (display names) and of the current theater's bullseye entries.
std::vector<std::string> TheaterMenuCaptions(const SettingsRecord& settings);
std::vector<std::string> BullseyeMenuCaptions(const TheaterRecord& theater);
