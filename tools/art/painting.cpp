/*
 * Keeps the picture as a row-major array of float colours and computes each layer pixel by pixel
 * through the caller's callback. The layer methods change that array in place, so their call order
 * decides the result. Nothing clamps it between layers: added light may lift a channel above 1.0,
 * and a later blend still mixes with that excess. toSurface leaves the array untouched and cuts
 * the values to 0..255.
 */
#include "painting.h"

#include "random.h"

#include <algorithm>
#include <cmath>

namespace orvendal::art {

// 0xFF8000 gives 1.0, about 0.502 and 0.0; bits above the low 24 are ignored.
Rgb hexColour(std::uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f};
}

Rgb mix(Rgb a, Rgb b, double t) {
    const auto f = static_cast<float>(t);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

Rgb scaled(Rgb c, double factor) {
    const auto f = static_cast<float>(factor);
    return {c.r * f, c.g * f, c.b * f};
}

Painting::Painting(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

void Painting::fill(const std::function<Rgb(int, int)>& colour) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            at(x, y) = colour(x, y);
        }
    }
}

void Painting::blend(const Mask& mask, const std::function<Rgb(int, int)>& colour, double opacity) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // The index uses the picture's width, so the mask must have the same width and at
            // least as many rows.
            const double a = mask.values[static_cast<std::size_t>(y) * width_ + x] * opacity;
            // Uncovered pixels skip the colour callback. The cap at 1.0 keeps mix from
            // overshooting the new colour.
            if (a > 0.0) {
                at(x, y) = mix(at(x, y), colour(x, y), std::min(a, 1.0));
            }
        }
    }
}

void Painting::addLight(const std::function<Rgb(int, int)>& light) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Rgb l = light(x, y);
            Rgb& p = at(x, y);
            p = {p.r + l.r, p.g + l.g, p.b + l.b};
        }
    }
}

Surface Painting::toSurface(std::uint64_t ditherSeed) const {
    Surface surface = makeSurface(width_, height_);
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    Random random(ditherSeed);
    const auto quantise = [&random](float value) {
        // Triangular dither of one step: the mean stays exact, no banding.
        const double noise = random.uniform() - random.uniform();
        // The noise moves a value by less than half a step: 127.5 becomes 127 or 128, while an
        // exact 100 stays 100.
        return static_cast<std::uint32_t>(std::clamp(std::lround(value * 255.0 + noise * 0.5), 0L, 255L));
    };
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            const Rgb& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            row[x] = 0xff000000u | quantise(p.r) << 16 | quantise(p.g) << 8 | quantise(p.b);
        }
    }
    cairo_surface_mark_dirty(s);
    return surface;
}

}  // namespace orvendal::art
