/*
 * Roughens lines by halving them again and again and shifting each new midpoint by a shrinking
 * random amount. ridgeLine does this on a fixed grid of heights and then samples it per column;
 * jaggedLine inserts points into a free outline.
 */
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
    // The first pass sets index 1024 from both ends, the next 512 and 1536, so each midpoint lies
    // between points that are already final.
    for (int step = count - 1; step > 1; step /= 2) {
        for (int i = step / 2; i < count; i += step) {
            points[i] = 0.5 * (points[i - step / 2] + points[i + step / 2]) + random.between(-spread, spread);
        }
        spread *= roughness;
    }

    std::vector<double> columns(width);
    for (int x = 0; x < width; ++x) {
        // Needs a width of at least 2. The last column lands exactly on index 2048, so i is held
        // at 2047 to keep i + 1 inside the array.
        const double at = double(x) / (width - 1) * (count - 1);
        const int i = std::min(static_cast<int>(at), count - 2);
        columns[x] = std::lerp(points[i], points[i + 1], at - i);
    }
    return columns;
}

std::vector<Point> jaggedLine(Random& random, Point from, Point to, int levels, double spread, double roughness) {
    std::vector<Point> points = {from, to};
    double amount = spread;
    for (int level = 0; level < levels; ++level) {
        std::vector<Point> finer;
        finer.reserve(points.size() * 2);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Point a = points[i];
            const Point b = points[i + 1];
            const double offset = random.between(-amount, amount);
            // Sideways is the segment turned by a right angle; its length
            // scales the offset, so the line stays rough at every level.
            finer.push_back(a);
            // From (0, 0) to (10, 0), an offset of 0.2 puts the midpoint at (5, 2).
            finer.push_back({(a.x + b.x) / 2 - (b.y - a.y) * offset, (a.y + b.y) / 2 + (b.x - a.x) * offset});
        }
        // The loop adds only the start of each segment, so the far end follows here.
        finer.push_back(points.back());
        points = std::move(finer);
        amount *= roughness;
    }
    return points;
}

}  // namespace orvendal::art
