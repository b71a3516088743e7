/*
 * Blurs by running averages: blurMask sends each row and then each column through blurLine, whose
 * cost per value does not grow with the radius.
 */
#include "blur.h"

namespace orvendal::art {
namespace {

// One box blur along a line of `count` values `stride` apart.
void blurLine(float* line, int count, int stride, int radius, std::vector<float>& scratch) {
    scratch.assign(count, 0.0f);
    double sum = 0.0;
    // Holds the window for i = 0 except its last value, which the main loop adds first.
    for (int i = 0; i < radius && i < count; ++i) {
        sum += line[i * stride];
    }
    // The divisor stays the same at the ends: 3, 3, 3 with radius 1 starts with 2.
    const double scale = 1.0 / (2 * radius + 1);
    for (int i = 0; i < count; ++i) {
        const int entering = i + radius;
        const int leaving = i - radius - 1;
        if (entering < count) {
            sum += line[entering * stride];
        }
        if (leaving >= 0) {
            sum -= line[leaving * stride];
        }
        scratch[i] = static_cast<float>(sum * scale);
    }
    // Copied back only now, because the sum still subtracts original values.
    for (int i = 0; i < count; ++i) {
        line[i * stride] = scratch[i];
    }
}

}  // namespace

void blurMask(std::vector<float>& mask, int width, int height, int radius, int passes) {
    std::vector<float> scratch;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            blurLine(mask.data() + static_cast<std::size_t>(y) * width, width, 1, radius, scratch);
        }
        for (int x = 0; x < width; ++x) {
            blurLine(mask.data() + x, height, width, radius, scratch);
        }
    }
}

}  // namespace orvendal::art
