#pragma once
// Pictures in memory: 32-bit ARGB pixels, kept premultiplied by the drawing
// library. Not thread-safe; each object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orvendal::platform {

using Argb = std::uint32_t; // alpha in the top byte

// The drawing library's own objects behind a Bitmap and a CachedBitmap;
// each implementation defines them for its drawing code.
struct BitmapData;
struct CachedBitmapData;

class Bitmap {
public:
    // A fully transparent picture. Sizes below 1 are raised to 1.
    Bitmap(std::int32_t width, std::int32_t height);
    ~Bitmap();
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;

    // Decodes PNG bytes; nullopt when they are not a readable PNG.
    static std::optional<Bitmap> decodePng(std::span<const unsigned char> bytes);

    std::int32_t width() const;
    std::int32_t height() const;

    // The pixel at (x, y), un-premultiplied; 0 outside the picture.
    Argb pixel(std::int32_t x, std::int32_t y) const;

    // Writes the picture as a PNG file (`path` in UTF-8); false when it
    // cannot be written.
    bool savePng(const std::string& path) const;

    // The implementation's object, for the platform layer's drawing code.
    BitmapData& data() const { return *data_; }

private:
    explicit Bitmap(std::unique_ptr<BitmapData> data);
    std::unique_ptr<BitmapData> data_;
};

// A picture prepared for drawing unscaled at integer positions, shared by
// every widget that shows it. Immutable once made.
class CachedBitmap {
public:
    // Copies the source's pixels; the source is only read.
    explicit CachedBitmap(const Bitmap& source);
    ~CachedBitmap();
    CachedBitmap(const CachedBitmap&) = delete;
    CachedBitmap& operator=(const CachedBitmap&) = delete;

    std::int32_t width() const { return pixels_.width(); }
    std::int32_t height() const { return pixels_.height(); }
    // The pixels it draws.
    const Bitmap& pixels() const { return pixels_; }

    // The implementation's object, for the platform layer's drawing code.
    CachedBitmapData& data() const { return *data_; }

private:
    Bitmap pixels_;
    std::unique_ptr<CachedBitmapData> data_;
};

using CachedImage = std::shared_ptr<const CachedBitmap>;

} // namespace orvendal::platform
