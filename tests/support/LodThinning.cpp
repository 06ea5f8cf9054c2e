/*
 * Thins in two passes: the first overwrites X1 of the segments to drop, the second copies the
 * others, so no index shifts while pairs are compared.
 */
#include "tests/support/LodThinning.h"

#include <cmath>

namespace {

constexpr float Marker = 3.4e38f;

bool Within(float a, float b, float limit)
{
    return std::fabs(static_cast<float>(static_cast<double>(a) - static_cast<double>(b))) <= limit;
}

} // namespace

std::vector<LodSegment> PlainThinLodSegments(std::vector<LodSegment> segments, float tolerance)
{
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const LodSegment s = segments[k];
        if (Within(s.X1, s.X2, 0.0001f) && Within(s.Y1, s.Y2, 0.0001f)) {
            segments[k].X1 = Marker;
            continue;
        }
        // A marked segment no longer reaches ordinary ones. With tolerance 1 and X1 of 0, 0.8 and
        // 1.6 (all else equal), the first marks the second, and the third stays.
        for (std::size_t l = 0; l < segments.size(); ++l) {
            LodSegment& other = segments[l];
            if (l != k && Within(s.X1, other.X1, tolerance) && Within(s.X2, other.X2, tolerance) &&
                Within(s.Y1, other.Y1, tolerance) && Within(s.Y2, other.Y2, tolerance)) {
                other.X1 = Marker;
            }
        }
    }
    std::vector<LodSegment> kept;
    for (const LodSegment& s : segments) {
        if (s.X1 != Marker) {
            kept.push_back(s);
        }
    }
    return kept;
}
