/*
 * Keeps pictures as premultiplied ARGB32 cairo surfaces, made blank or decoded from PNG bytes.
 * decodePng hands a byte range in memory to cairo through readPng and brings the result to that
 * one format, which pixel counts on when it reads four bytes per pixel. CachedBitmap holds its own
 * copy of a Bitmap's pixels, so later drawing on the source does not reach it.
 */
#include "platform/gui/bitmap.h"

#include "platform/gui/sdl/bitmap_data.h"

#include <algorithm>
#include <cstring>

namespace orvendal::platform {
namespace {

struct PngReader {
    std::span<const unsigned char> bytes;
    std::size_t offset = 0;
};

// cairo calls this repeatedly while decoding, and offset remembers how far it has read. A request
// for more than is left copies nothing and fails, so a cut-off picture ends as a decoding error.
// offset never passes the size, so the subtraction cannot wrap.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->bytes.size() - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Bitmap::Bitmap(std::unique_ptr<BitmapData> data) : data_(std::move(data)) {}

// Sizes below 1 are raised to 1, so a width of 0 still gives a surface with one column. cairo
// starts it fully transparent.
Bitmap::Bitmap(std::int32_t width, std::int32_t height)
    : data_(std::make_unique<BitmapData>(
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1))))
{
}

Bitmap::~Bitmap() = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

std::optional<Bitmap> Bitmap::decodePng(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    PngReader reader{bytes};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readPng, &reader);
    // cairo reports failure through a surface in an error state, not a null pointer; that surface
    // is released like any other.
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return std::nullopt;
    }
    // The Bitmap takes ownership of decoded here; the conversion below releases it once its pixels
    // are copied.
    if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32)
        return Bitmap(std::make_unique<BitmapData>(decoded));
    // Opaque and grey pictures decode into other formats; keep one format so
    // every picture blends the same way.
    Bitmap converted(cairo_image_surface_get_width(decoded), cairo_image_surface_get_height(decoded));
    cairo_t* cr = cairo_create(converted.data().surface);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    return converted;
}

std::int32_t Bitmap::width() const
{
    return cairo_image_surface_get_width(data_->surface);
}

std::int32_t Bitmap::height() const
{
    return cairo_image_surface_get_height(data_->surface);
}

Argb Bitmap::pixel(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    cairo_surface_flush(data_->surface);
    const unsigned char* data = cairo_image_surface_get_data(data_->surface);
    const int stride = cairo_image_surface_get_stride(data_->surface);
    std::uint32_t premultiplied;
    std::memcpy(&premultiplied, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
    const std::uint32_t a = premultiplied >> 24;
    if (a == 0)
        return 0;
    // Undoes the premultiplication, rounding to nearest: with a = 128 and c = 64, (64 * 255 + 64)
    // / 128 = 128. The cap at 255 keeps a channel larger than its alpha from spilling into the
    // neighbouring bits.
    auto channel = [&](int shift) {
        const std::uint32_t c = (premultiplied >> shift) & 0xFF;
        return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) << shift;
    };
    return (a << 24) | channel(16) | channel(8) | channel(0);
}

bool Bitmap::savePng(const std::string& path) const
{
    return cairo_surface_write_to_png(data_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

CachedBitmap::CachedBitmap(const Bitmap& source)
    : pixels_(source.width(), source.height()), data_(std::make_unique<CachedBitmapData>())
{
    cairo_t* cr = cairo_create(pixels_.data().surface);
    cairo_set_source_surface(cr, source.data().surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

CachedBitmap::~CachedBitmap() = default;

} // namespace orvendal::platform
