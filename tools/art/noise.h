// Smooth 2-D gradient noise and its fractal sums, for clouds, fog and rock.
#pragma once

#include <cstdint>

namespace orvendal::art {

class Noise {
public:
    explicit Noise(std::uint32_t seed) : seed_(seed) {}

    // Gradient noise at (x, y), about -1..1, one feature per unit.
    double at(double x, double y) const;

    // Sum of `octaves` layers, each twice as fine and half as strong as the
    // last, scaled back to about -1..1.
    double fractal(double x, double y, int octaves) const;

private:
    double gradientDot(int ix, int iy, double dx, double dy) const;
    std::uint32_t seed_;
};

// 0 below `edge0`, 1 above `edge1`, smooth in between.
double smoothStep(double edge0, double edge1, double value);

}  // namespace orvendal::art
