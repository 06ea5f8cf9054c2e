// The 31 vector symbols of icon areas and of the airfields' TACAN positions.
#pragma once

#include "display/mapview/DrawSurface.h"

#include <cstdint>

inline constexpr int AreaSymbolCount = 31;

// Draws symbol iconIndex (1..31) centred on (x, y) twips in the surface's foreground colour, pen width
// and fill colour, and ends every symbol with the filled centre dot of radius 1 pixel; any other number
// draws the dot alone. The strokes round x and y to whole twips in place.
void DrawAreaSymbol(DrawSurface& surface, std::int16_t iconIndex, double& x, double& y);

// The picture of symbol iconIndex as the icon buttons show it: sizePx pixels square, the symbol in black
// on white round the middle (the dot alone for a number without a symbol).
QImage AreaSymbolPicture(std::int16_t iconIndex, int sizePx);

// The name of symbol 1..35 as the icon buttons show it; empty for any other number.
const char* AreaSymbolName(int iconIndex);
