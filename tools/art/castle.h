// The distant castle on its crag.
#pragma once

#include <cairo.h>

#include <vector>

namespace orvendal::art {

struct LitWindow {
    double x, y, width, height;
};

// Adds the castle's silhouette to the current path, its wall foot centred on
// (x, baseY), and returns the rectangles of its lit windows.
std::vector<LitWindow> traceCastle(cairo_t* cr, double x, double baseY);

}  // namespace orvendal::art
