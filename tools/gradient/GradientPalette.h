// The default elevation palette of the display program's folder, "gradient.act": a colour table in the
// ACT layout (256 red, green, blue triples), from the sea's blue at the coast through the greens and
// browns of the land to the grey of bare rock and the white of snow. The theater import's Auto Calculate
// reads its first 255 triples, the lowest band first.
#pragma once

#include <string>

inline constexpr const char* GradientPaletteFile = "gradient.act";

// The bytes of the file: 768, triple t at 3 * t.
std::string SeaToSnowGradient();
