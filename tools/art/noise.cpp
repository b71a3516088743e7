/*
 * Seeded gradient noise plus a smooth ramp. fractal sums octaves of at, which blends the
 * gradientDot values of the four lattice corners around a point. Each corner's direction is hashed
 * from the seed and its coordinates, so equal inputs give equal noise in any call order.
 */
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace orvendal::art {
namespace {

std::uint32_t hash(std::uint32_t seed, int ix, int iy) {
    // The unsigned casts let negative coordinates and large products wrap instead of overflowing.
    std::uint32_t h = seed ^ (static_cast<std::uint32_t>(ix) * 0x8da6b343u) ^ (static_cast<std::uint32_t>(iy) * 0xd8163841u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

double fade(double t) {
    // The slope is zero at 0 and 1, so neighbouring cells join without creases.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

}  // namespace

double Noise::gradientDot(int ix, int iy, double dx, double dy) const {
    // Eight evenly spread directions are enough to hide the lattice.
    static constexpr double directions[8][2] = {
        {1, 0}, {-1, 0}, {0, 1}, {0, -1},
        {0.70710678, 0.70710678}, {-0.70710678, 0.70710678}, {0.70710678, -0.70710678}, {-0.70710678, -0.70710678}};
    const double* g = directions[hash(seed_, ix, iy) & 7];
    return g[0] * dx + g[1] * dy;
}

double Noise::at(double x, double y) const {
    // floor, unlike a plain cast, puts -0.3 in cell -1 with offset 0.7.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const double dx = x - fx;
    const double dy = y - fy;
    const double u = fade(dx);
    const double v = fade(dy);
    const double top = std::lerp(gradientDot(ix, iy, dx, dy), gradientDot(ix + 1, iy, dx - 1, dy), u);
    const double bottom = std::lerp(gradientDot(ix, iy + 1, dx, dy - 1), gradientDot(ix + 1, iy + 1, dx - 1, dy - 1), u);
    // Unit gradients peak near 0.707, so the square root of 2 stretches the range to about -1..1.
    return std::lerp(top, bottom, v) * 1.41421356;
}

double Noise::fractal(double x, double y, int octaves) const {
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        // Offsetting each octave keeps their lattices from lining up.
        sum += amplitude * at(x + i * 17.31, y - i * 9.73);
        total += amplitude;
        x *= 2.0;
        y *= 2.0;
        amplitude *= 0.5;
    }
    // Three octaves weigh 1 + 0.5 + 0.25 = 1.75. octaves must be at least 1, or this is 0 / 0.
    return sum / total;
}

double smoothStep(double edge0, double edge1, double value) {
    // The edges must differ.
    const double t = std::clamp((value - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace orvendal::art
