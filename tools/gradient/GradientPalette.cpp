#include "tools/gradient/GradientPalette.h"

#include <array>
#include <cstddef>

namespace {

struct Stop {
    int Index;
    int Red;
    int Green;
    int Blue;
};

// The colours at some entries; the entries between them are blended linearly.
constexpr std::array<Stop, 7> Stops = {{
    {0, 20, 90, 170},     // shallow sea at the coast
    {16, 70, 150, 90},    // coastal lowland
    {80, 120, 170, 70},   // green plains
    {150, 170, 150, 80},  // dry hills
    {200, 130, 95, 60},   // brown mountains
    {235, 150, 145, 140}, // bare rock
    {255, 255, 255, 255}, // snow
}};

int Blend(int from, int to, int step, int steps)
{
    return from + ((to - from) * step + steps / 2) / steps;
}

} // namespace

std::string SeaToSnowGradient()
{
    std::string bytes;
    bytes.reserve(768);
    std::size_t stop = 0;
    for (int t = 0; t < 256; ++t) {
        while (stop + 2 < Stops.size() && t >= Stops[stop + 1].Index) {
            ++stop;
        }
        const Stop& a = Stops[stop];
        const Stop& b = Stops[stop + 1];
        const int steps = b.Index - a.Index;
        const int step = t - a.Index;
        for (int channel : {Blend(a.Red, b.Red, step, steps), Blend(a.Green, b.Green, step, steps),
                            Blend(a.Blue, b.Blue, step, steps)}) {
            bytes += static_cast<char>(static_cast<unsigned char>(channel));
        }
    }
    return bytes;
}
