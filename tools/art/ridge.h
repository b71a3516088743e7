// Mountain ridge lines by midpoint displacement.
#pragma once

#include "point.h"
#include "random.h"

#include <vector>

namespace orvendal::art {

// The height of a ridge above `baseline` for every column 0..width-1 (in
// pixels, positive = up). Each halving of the spacing displaces the new
// midpoints by `amplitude` x roughness^level: a roughness near 0.5 gives
// worn hills, near 0.65 jagged peaks.
std::vector<double> ridgeLine(Random& random, int width, double amplitude, double roughness);

// A broken line from `from` to `to`: midpoints displaced sideways by up to
// `spread` x the segment length, `levels` times, each level by `roughness`
// less. For rock edges that may lean and overhang, which a height line
// cannot. Includes both ends.
std::vector<Point> jaggedLine(Random& random, Point from, Point to, int levels, double spread, double roughness);

}  // namespace orvendal::art
