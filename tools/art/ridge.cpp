#include "ridge.h"

#include <algorithm>
#include <cmath>

namespace orvendal::art {

std::vector<double> ridgeLine(Random& random, int width, double amplitude, double roughness) {
    constexpr int levels = 11;  // 2049 points: finer than a pixel at 1920 columns
    constexpr int count = (1 << levels) + 1;
    std::vector<double> points(count, 0.0);
    points.front() = random.between(0.2, 0.8) * amplitude;
    points.back() = random.between(0.2, 0.8) * amplitude;
    double spread = amplitude * 0.5;
    for (int step = count - 1; step > 1; step /= 2) {
        for (int i = step / 2; i < count; i += step) {
            points[i] = 0.5 * (points[i - step / 2] + points[i + step / 2]) + random.between(-spread, spread);
        }
        spread *= roughness;
    }

    std::vector<double> columns(width);
    for (int x = 0; x < width; ++x) {
        const double at = double(x) / (width - 1) * (count - 1);
        const int i = std::min(static_cast<int>(at), count - 2);
        columns[x] = std::lerp(points[i], points[i + 1], at - i);
    }
    return columns;
}

}  // namespace orvendal::art
