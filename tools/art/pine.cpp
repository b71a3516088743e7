/*
 * Adds one closed tree outline to a cairo path and leaves the filling to the caller. tracePine
 * derives the proportions from the height, then goes down the right crown side, round the trunk
 * and up the left side. All jitter comes from the caller's generator, so one more or one fewer
 * draw here also changes whatever is drawn from it afterwards.
 */
#include "pine.h"

#include "point.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvendal::art {
namespace {

// One side of the crown, from the tip down: branch tips alternate with the
// notches where the next tier starts, so each branch hangs outwards and down.
std::vector<Point> crownSide(Random& random, double x, double top, double crownHeight, double halfWidth,
                             int tiers, double side) {
    std::vector<Point> points;
    for (int i = 1; i <= tiers; ++i) {
        const double t = double(i) / tiers;
        const double tipY = top + crownHeight * (t + random.between(-0.25, 0.15) / tiers);
        // The exponent below 1 widens the upper crown: at t = 0.2 the reach is about 0.25 of
        // halfWidth before jitter.
        const double reach = halfWidth * std::pow(t, 0.85) * random.between(0.75, 1.15);
        points.push_back({x + side * reach, tipY});
        if (i < tiers) {
            const double notchY = tipY - crownHeight * random.between(0.25, 0.45) / tiers;
            points.push_back({x + side * reach * random.between(0.3, 0.5), notchY});
        }
    }
    return points;
}

}  // namespace

void tracePine(cairo_t* cr, Random& random, double x, double baseY, double height) {
    const double trunkHeight = height * 0.07;
    const double trunkHalf = std::max(0.6, height * 0.018);
    const double crownHeight = height - trunkHeight;
    const double halfWidth = height * random.between(0.16, 0.22);
    // A height of 100 gives 7 tiers; below 70 it stays at 5, and from 182 up at 13.
    const int tiers = static_cast<int>(std::clamp(height / 14.0, 5.0, 13.0));
    const double top = baseY - height;

    const std::vector<Point> right = crownSide(random, x, top, crownHeight, halfWidth, tiers, 1.0);
    const std::vector<Point> left = crownSide(random, x, top, crownHeight, halfWidth, tiers, -1.0);
    cairo_move_to(cr, x, top);
    for (const Point& p : right) {
        cairo_line_to(cr, p.x, p.y);
    }
    cairo_line_to(cr, x + trunkHalf, baseY - trunkHeight);
    cairo_line_to(cr, x + trunkHalf, baseY + 2);
    cairo_line_to(cr, x - trunkHalf, baseY + 2);
    cairo_line_to(cr, x - trunkHalf, baseY - trunkHeight);
    // The left side is also stored from the tip down, so it is walked backwards to close the
    // outline at the tip.
    for (auto p = left.rbegin(); p != left.rend(); ++p) {
        cairo_line_to(cr, p->x, p->y);
    }
    cairo_close_path(cr);
}

}  // namespace orvendal::art
