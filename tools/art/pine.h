// Pine tree silhouettes for the forest layers.
#pragma once

#include "random.h"

#include <cairo.h>

namespace orvendal::art {

// Adds the outline of one pine (crown of drooping branch tiers on a short
// trunk) to the current path: trunk foot at (x, baseY), tip `height` above.
void tracePine(cairo_t* cr, Random& random, double x, double baseY, double height);

}  // namespace orvendal::art
