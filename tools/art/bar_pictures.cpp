/*
 * Computes pictures whose pixels differ only from left to right, so each column needs one colour,
 * which fillColumn copies down all rows. Both drawing functions write straight into the surface's
 * memory, and therefore flush cairo before the first write and mark the surface dirty after the
 * last.
 */
#include "bar_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvendal::art {
namespace {

// Writes one premultiplied pixel value into every row of column x.
void fillColumn(cairo_surface_t* s, int x, std::uint32_t pixel) {
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int height = cairo_image_surface_get_height(s);
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes, so the row is found on the byte pointer before the cast to
        // whole pixels.
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x] = pixel;
    }
}

// Packs alpha, red, green and blue from the top byte down, with the colours already scaled by
// alpha. Alpha 0.5 with blue 0.65 gives 128 and 83.
std::uint32_t premultiplied(double alpha, double red, double green, double blue) {
    const auto channel = [&](double value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value * alpha, 0.0, 1.0) * 255.0));
    };
    const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
    return a << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

}  // namespace

Surface drawProgressMarker() {
    constexpr int size = 112;
    constexpr double centre = 48.0;      // the line's middle, in picture x
    constexpr double coreHalf = 1.5;     // a 3-pixel bright core
    constexpr double nearSigma = 5.0;    // tight glow around the core
    constexpr double farSigma = 16.0;    // wide faint glow
    Surface surface = makeSurface(size, size);
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    for (int x = 0; x < size; ++x) {
        const double distance = std::max(0.0, std::abs(x + 0.5 - centre) - coreHalf);
        // Two bell curves added together, 0.80 at most, so the glow stays dimmer than the core.
        // One pixel outside the core it is about 0.79.
        const double glow = 0.55 * std::exp(-distance * distance / (2 * nearSigma * nearSigma)) +
                            0.25 * std::exp(-distance * distance / (2 * farSigma * farSigma));
        const double alpha = distance == 0.0 ? 1.0 : std::min(1.0, glow);
        // The core is white; the glow takes the warm tint of the Play halo.
        const double warmth = distance == 0.0 ? 0.0 : std::min(1.0, distance / 4.0);
        // The full tint is reached 4 pixels from the core, with green at 0.88 and blue at 0.65.
        fillColumn(s, x, premultiplied(alpha, 1.0, 1.0 - 0.12 * warmth, 1.0 - 0.35 * warmth));
    }
    cairo_surface_mark_dirty(s);
    return surface;
}

Surface drawNewsPanel(int leftAlpha, int rightAlpha) {
    constexpr int width = 680;
    constexpr int height = 208;
    constexpr double fadeStart = 0.35;
    constexpr double fadeEnd = 0.43;
    Surface surface = makeSurface(width, height);
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    for (int x = 0; x < width; ++x) {
        const double at = (x + 0.5) / width;
        // Columns up to 237 give 0 and those from 292 give 1. With alphas 200 and 100, column 265
        // gives about 0.51 and so alpha 149.
        const double t = std::clamp((at - fadeStart) / (fadeEnd - fadeStart), 0.0, 1.0);
        const auto alpha = static_cast<std::uint32_t>(std::lround(leftAlpha + (rightAlpha - leftAlpha) * t));
        // Nothing clamps alpha here, so both arguments must lie within 0 to 255.
        fillColumn(s, x, alpha << 24);  // black: colour channels stay 0
    }
    cairo_surface_mark_dirty(s);
    return surface;
}

}  // namespace orvendal::art
