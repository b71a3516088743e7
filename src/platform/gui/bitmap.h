#pragma once
// Pictures in memory: 32-bit ARGB pixels (premultiplied, as cairo keeps them).
// Not thread-safe; each object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

using cairo_surface_t = struct _cairo_surface;

namespace orvendal::platform {

using Argb = std::uint32_t; // alpha in the top byte

class Bitmap {
public:
    // A fully transparent picture. Sizes below 1 are raised to 1.
    Bitmap(std::int32_t width, std::int32_t height);
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    // Decodes PNG bytes; nullopt when they are not a readable PNG.
    static std::optional<Bitmap> decodePng(std::span<const unsigned char> bytes);

    std::int32_t width() const;
    std::int32_t height() const;

    // The pixel at (x, y), un-premultiplied; 0 outside the picture.
    Argb pixel(std::int32_t x, std::int32_t y) const;

    // Writes the picture as a PNG file; false when it cannot be written.
    bool savePng(const std::string& path) const;

    // The cairo surface, for the platform layer's own drawing code.
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const;
    };
    explicit Bitmap(cairo_surface_t* surface);
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface_;
};

// A picture prepared for drawing unscaled at integer positions, shared by
// every widget that shows it. Immutable once made.
class CachedBitmap {
public:
    // Copies the source's pixels; the source is only read.
    explicit CachedBitmap(const Bitmap& source);

    std::int32_t width() const { return pixels_.width(); }
    std::int32_t height() const { return pixels_.height(); }
    const Bitmap& pixels() const { return pixels_; }

private:
    Bitmap pixels_;
};

using CachedImage = std::shared_ptr<const CachedBitmap>;

} // namespace orvendal::platform
