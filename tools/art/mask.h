// Coverage masks: read from a picture's alpha, blurred, and laid back onto a
// picture in one colour.
#pragma once

#include "surface.h"

#include <functional>
#include <vector>

namespace orvendal::art {

struct Colour {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
};

struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> values;  // coverage 0..1, row by row
};

// The alpha channel of an ARGB32 picture as coverage.
Mask maskFromAlpha(const Surface& surface);

// Coverage of whatever `draw` paints (in any opaque colour) on a
// width x height picture: anti-aliased shapes for the background's layers.
Mask drawMask(int width, int height, const std::function<void(cairo_t*)>& draw);

// Lays `colour` with coverage mask x `opacity` (clamped to 1) OVER the
// picture, which must have the mask's size.
void paintMask(const Surface& surface, const Mask& mask, Colour colour, double opacity);

}  // namespace orvendal::art
