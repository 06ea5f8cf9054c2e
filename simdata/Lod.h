// Object outlines from the simulator's 3D model file: a model's node tree, read at its byte offset, and
// its index lists closed into line segments on the map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/Result.h"
#include "simdata/LodHolder.h"
#include "simdata/molvy.h"

// Single-precision constants of the conversion and the thinning.
inline constexpr float LodFeetPerKm = 3280.84f;
inline constexpr float LodDegenerateLength = 0.0001f;
inline constexpr float LodMarker = 3.4e38f;

// Empties the model: offset 0, no nodes.
void ReleaseLodModel(LodHolder& model);

// Replaces the model with the one whose block lies at offset in the file. Every count, link and data offset
// is checked against the file and against caps before it is used; the walk visits at most NodeCount nodes.
// A file that cannot be opened or a block that does not fit it leaves the model empty and fails.
Status ReadLodModel(LodHolder& model, const std::filesystem::path& path, std::int32_t offset);

// The number of segments: the sum of IndexCount over all nodes (0 when nothing is loaded).
std::int32_t LodLineCount(const LodHolder& model);

// Turns every vertex by angleDeg degrees: X' = X cos a + Y sin a, Y' = Y cos a - X sin a; Z unchanged.
void RotateLodVertices(LodHolder& model, float angleDeg);

// Every segment of every closed index list, turned and placed at (x, y) km, as four values x1, y1, x2, y2;
// an end whose index is not in range of its vertex source is (0, 0). out must hold 4 * LodLineCount()
// values. Releases the model.
void TakeLodLines(LodHolder& model, std::span<float> out, float x, float y, float angleDeg);

// Thins a ground outline. Examining the segments in order, a degenerate one (ends within
// LodDegenerateLength of each other in x and in y) is marked; any other marks every other segment whose
// four coordinates each lie within tolerance of its own. Marking sets X1 to LodMarker, and a marked segment
// still takes part with that value. Every difference is rounded to single precision, and equality counts
// as within. Returns the unmarked segments in order. Only segments in neighbouring cells of a grid as fine
// as the tolerance are compared, so a model at the segment cap takes milliseconds, not seconds.
std::vector<LodSegment> ThinLodSegments(std::vector<LodSegment> segments, float tolerance);

// The segments that lie on the ground: both ends in range and at most zMax feet high; degenerate segments
// and later near-duplicates (within tolerance km on every coordinate) are dropped. Writes the kept segments
// in order into out (which must hold LodLineCount() segments) and returns their number; releases the model
// unless it has no segments at all.
std::int32_t TakeLodLinesOnGround(LodHolder& model, std::span<LodSegment> out, float x, float y, float angleDeg,
                                  float tolerance, float zMax);
