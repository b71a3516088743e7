// Mountain ridge lines by midpoint displacement.
#pragma once

#include "random.h"

#include <vector>

namespace orvendal::art {

// The height of a ridge above `baseline` for every column 0..width-1 (in
// pixels, positive = up). Each halving of the spacing displaces the new
// midpoints by `amplitude` x roughness^level: a roughness near 0.5 gives
// worn hills, near 0.65 jagged peaks.
std::vector<double> ridgeLine(Random& random, int width, double amplitude, double roughness);

}  // namespace orvendal::art
