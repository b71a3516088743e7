// A floating-point RGB canvas for the background: layers are mixed without
// rounding and quantised once, with dither, when the picture is written.
#pragma once

#include "mask.h"
#include "surface.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvendal::art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// A colour from 0xRRGGBB.
Rgb hexColour(std::uint32_t rgb);
Rgb mix(Rgb a, Rgb b, double t);
Rgb scaled(Rgb c, double factor);

class Painting {
public:
    Painting(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // Sets every pixel to colour(x, y).
    void fill(const std::function<Rgb(int x, int y)>& colour);

    // Lays colour(x, y) over the picture with opacity mask x `opacity`.
    void blend(const Mask& mask, const std::function<Rgb(int x, int y)>& colour, double opacity = 1.0);

    // Adds light: every channel grows by light(x, y) (glows, lit windows).
    void addLight(const std::function<Rgb(int x, int y)>& light);

    // The picture as an opaque ARGB32 surface. A small fixed-seed dither
    // hides the banding that 8 bits leave in slow dark gradients.
    Surface toSurface(std::uint64_t ditherSeed) const;

private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace orvendal::art
