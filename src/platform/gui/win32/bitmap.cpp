/*
 * Keeps pictures as GDI+ bitmaps in one 32-bit pixel format: creates them transparent, decodes
 * them from memory, reads single pixels, writes PNG files and prepares copies for drawing. New
 * pictures come from unsetBitmap, which starts GDI+ first and leaves the pixels to its caller:
 * transparentBitmap clears them, decodePng fills them through copyPixels. The encoded bytes reach
 * GDI+ through a COM stream that has to outlive the decoded object. CachedBitmap works on its own
 * copy of the source, from which it takes both the opacity flag and the GDI+ cached form.
 */
#include "platform/gui/bitmap.h"

#include "platform/gui/win32/bitmap_data.h"
#include "platform/text_encoding.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvendal::platform {
namespace {

// A bitmap whose every pixel the caller sets.
std::unique_ptr<BitmapData> unsetBitmap(std::int32_t width, std::int32_t height)
{
    ensureGdiplus();
    auto data = std::make_unique<BitmapData>();
    // Sizes below 1 are raised to 1: a request for 0 by -5 gives a 1 by 1 picture.
    data->bitmap = std::make_unique<Gdiplus::Bitmap>(std::max(width, 1), std::max(height, 1), bitmapPixelFormat);
    return data;
}

std::unique_ptr<BitmapData> transparentBitmap(std::int32_t width, std::int32_t height)
{
    std::unique_ptr<BitmapData> data = unsetBitmap(width, height);
    Gdiplus::Graphics graphics(data->bitmap.get());
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    return data;
}

// `source` copied pixel for pixel into `target` of the same size, converted
// to the target's format. Locking the source's bits into the target's memory
// converts once and draws nothing (Wine's drawing of a whole picture costs
// several times as much).
bool copyPixels(Gdiplus::Bitmap& source, Gdiplus::Bitmap& target)
{
    Gdiplus::Rect all(0, 0, static_cast<INT>(target.GetWidth()), static_cast<INT>(target.GetHeight()));
    Gdiplus::BitmapData targetPixels{};
    if (target.LockBits(&all, Gdiplus::ImageLockModeWrite, bitmapPixelFormat, &targetPixels) != Gdiplus::Ok)
        return false;
    // The copied descriptor carries the target's Scan0 and Stride; ImageLockModeUserInputBuf makes
    // GDI+ write the converted pixels there instead of into a buffer of its own.
    Gdiplus::BitmapData sourcePixels = targetPixels;
    const bool copied = source.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                        bitmapPixelFormat, &sourcePixels) == Gdiplus::Ok;
    // The target is unlocked last, even after a failed source lock: the memory belongs to its lock
    // and must stay valid until the source lets go of it.
    if (copied)
        source.UnlockBits(&sourcePixels);
    target.UnlockBits(&targetPixels);
    return copied;
}

// A stream over a movable global memory block holding a copy of `bytes`;
// the stream owns the block. Null when either cannot be made.
IStream* streamOver(std::span<const unsigned char> bytes)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block)
        return nullptr;
    void* memory = ::GlobalLock(block);
    if (!memory) {
        ::GlobalFree(block);
        return nullptr;
    }
    std::memcpy(memory, bytes.data(), bytes.size());
    ::GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE makes the stream's last Release free the block, so it is freed by hand only when no
    // stream came of it.
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
        ::GlobalFree(block);
        return nullptr;
    }
    return stream;
}

// Stops at the first pixel that is not opaque. A picture that cannot be locked counts as not
// opaque.
bool everyPixelOpaque(Gdiplus::Bitmap& bitmap)
{
    const INT width = static_cast<INT>(bitmap.GetWidth());
    const INT height = static_cast<INT>(bitmap.GetHeight());
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData pixels{};
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &pixels) != Gdiplus::Ok)
        return false;
    bool opaque = true;
    for (INT y = 0; y < height && opaque; ++y) {
        // Stride counts bytes and may be negative, so the row offset is computed in signed bytes
        // before the cast to pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(pixels.Scan0) +
                                                                 static_cast<std::ptrdiff_t>(y) * pixels.Stride);
        // Alpha is the top byte: 0x80FF0000 shifted by 24 gives 0x80, which ends both loops.
        for (INT x = 0; x < width && opaque; ++x)
            opaque = (row[x] >> 24) == 0xFF;
    }
    bitmap.UnlockBits(&pixels);
    return opaque;
}

// Needs GDI+ already started. On false, clsid is left as it was.
bool pngEncoder(CLSID& clsid)
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    // The size is in bytes and also covers the strings the entries point to, so count times the
    // entry size would be too small, and the buffer must outlive the search.
    std::vector<unsigned char> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

} // namespace

Bitmap::Bitmap(std::unique_ptr<BitmapData> data) : data_(std::move(data)) {}

Bitmap::Bitmap(std::int32_t width, std::int32_t height) : data_(transparentBitmap(width, height)) {}

// Defaulted here because BitmapData is complete only with bitmap_data.h. A moved-from Bitmap holds
// no picture, and its size and pixels must not be asked for.
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

std::optional<Bitmap> Bitmap::decodePng(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    ensureGdiplus();
    ensureComApartment();
    IStream* stream = streamOver(bytes);
    if (!stream)
        return std::nullopt;
    std::optional<Bitmap> result;
    {
        // The decoded picture reads its stream lazily: copy it out while the
        // stream lives.
        std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
        // FromStream can return an object for bytes it failed to decode, so its status is checked
        // too. An empty size must stop here, since unsetBitmap would raise it to 1 and copyPixels
        // needs equal sizes.
        if (decoded && decoded->GetLastStatus() == Gdiplus::Ok && decoded->GetWidth() > 0 && decoded->GetHeight() > 0) {
            std::unique_ptr<BitmapData> data = unsetBitmap(static_cast<std::int32_t>(decoded->GetWidth()),
                                                           static_cast<std::int32_t>(decoded->GetHeight()));
            if (copyPixels(*decoded, *data->bitmap))
                result = Bitmap(std::move(data));
        }
    }
    // Released only after the inner block has destroyed the decoded picture, which still refers to
    // the stream.
    stream->Release();
    return result;
}

std::int32_t Bitmap::width() const
{
    return static_cast<std::int32_t>(data_->bitmap->GetWidth());
}

std::int32_t Bitmap::height() const
{
    return static_cast<std::int32_t>(data_->bitmap->GetHeight());
}

// 0 stands alike for a position outside the picture, a failed read and a fully transparent pixel.
Argb Bitmap::pixel(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    Gdiplus::Color colour;
    if (data_->bitmap->GetPixel(x, y, &colour) != Gdiplus::Ok)
        return 0;
    // Fully transparent pixels have no colour.
    return colour.GetAlpha() == 0 ? 0 : colour.GetValue();
}

bool Bitmap::savePng(const std::string& path) const
{
    CLSID png;
    if (!pngEncoder(png))
        return false;
    const std::wstring wide = fromUtf8(path);
    return data_->bitmap->Save(wide.c_str(), &png, nullptr) == Gdiplus::Ok;
}

CachedBitmap::CachedBitmap(const Bitmap& source)
    : pixels_(source.width(), source.height()), data_(std::make_unique<CachedBitmapData>())
{
    copyPixels(*source.data().bitmap, *pixels_.data().bitmap);
    // Must follow the copy: before it, pixels_ is still all transparent.
    data_->opaque = everyPixelOpaque(*pixels_.data().bitmap);
    // A cached bitmap is prepared for the kind of surface it is made with:
    // pictures of the back buffer's format.
    Gdiplus::Bitmap model(200, 200, bitmapPixelFormat);
    Gdiplus::Graphics graphics(&model);
    data_->cached = std::make_unique<Gdiplus::CachedBitmap>(pixels_.data().bitmap.get(), &graphics);
}

CachedBitmap::~CachedBitmap() = default;

} // namespace orvendal::platform
