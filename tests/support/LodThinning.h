// The thinning of a ground outline as its rule reads, comparing every segment with every other: the
// reference the library's own thinning is checked against.
#pragma once

#include "simdata/molvy.h"

#include <vector>

// Examining the segments in order: a degenerate one (ends within 0.0001 in x and in y) is marked; any other
// marks every other segment whose four coordinates each lie within tolerance of its own, every difference
// rounded to single precision. Marking sets X1 to 3.4e38, and a marked segment takes part with that value.
// Returns the unmarked segments in order.
std::vector<LodSegment> PlainThinLodSegments(std::vector<LodSegment> segments, float tolerance);
