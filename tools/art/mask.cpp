/*
 * Converts between cairo pictures and plain arrays of float coverage. drawMask renders shapes onto
 * a fresh picture and passes it to maskFromAlpha, while paintMask goes the other way and
 * composites coverage in one colour. Both directions touch the pixel memory directly, so they
 * flush cairo's pending drawing first, and paintMask also reports its changes afterwards.
 */
#include "mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvendal::art {

Mask maskFromAlpha(const Surface& surface) {
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    Mask mask;
    mask.width = cairo_image_surface_get_width(s);
    mask.height = cairo_image_surface_get_height(s);
    mask.values.resize(static_cast<std::size_t>(mask.width) * mask.height);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < mask.height; ++y) {
        // Rows are stepped by the stride in bytes, which may be larger than four times the width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < mask.width; ++x) {
            mask.values[static_cast<std::size_t>(y) * mask.width + x] = static_cast<float>(row[x] >> 24) / 255.0f;
        }
    }
    return mask;
}

Mask drawMask(int width, int height, const std::function<void(cairo_t*)>& draw) {
    Surface surface = makeSurface(width, height);
    {
        // The scope drops the context before the pixels are read back.
        Context context = makeContext(surface);
        // White is just a default source. Only alpha is kept, so a translucent source would lower
        // the coverage.
        cairo_set_source_rgb(context.get(), 1, 1, 1);
        draw(context.get());
    }
    return maskFromAlpha(surface);
}

void paintMask(const Surface& surface, const Mask& mask, Colour colour, double opacity) {
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const double source[3] = {colour.red, colour.green, colour.blue};
    for (int y = 0; y < mask.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < mask.width; ++x) {
            const double a = std::clamp(mask.values[static_cast<std::size_t>(y) * mask.width + x] * opacity, 0.0, 1.0);
            if (a <= 0.0) {
                continue;
            }
            const std::uint32_t p = row[x];
            // Premultiplied channels, alpha first: OVER is dst * (1 - a) + src * a.
            double channel[4] = {double(p >> 24), double((p >> 16) & 255), double((p >> 8) & 255), double(p & 255)};
            // Over a transparent pixel, a = 0.5 gives alpha 127.5, stored as 128. A full red
            // channel gets the same value, so colour stays premultiplied.
            channel[0] = channel[0] * (1.0 - a) + 255.0 * a;
            for (int c = 0; c < 3; ++c) {
                channel[c + 1] = channel[c + 1] * (1.0 - a) + 255.0 * source[c] * a;
            }
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                out = (out << 8) | static_cast<std::uint32_t>(std::lround(std::clamp(channel[c], 0.0, 255.0)));
            }
            row[x] = out;
        }
    }
    // Cairo can't see direct writes, so it must be told that any cached copy is stale.
    cairo_surface_mark_dirty(s);
}

}  // namespace orvendal::art
