#pragma once
// The GDI+ objects behind Bitmap and CachedBitmap. Internal to
// src/platform/gui/win32.

#include "platform/gui/bitmap.h"
#include "platform/gui/win32/gdiplus_session.h"

#include <memory>

namespace orvendal::platform {

// Every picture is kept as 32-bit premultiplied ARGB, the format GDI+ blends
// fastest, so that pictures, the back buffer and the screen copy never
// convert pixels.
inline constexpr Gdiplus::PixelFormat bitmapPixelFormat = PixelFormat32bppPARGB;

struct BitmapData {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
};

struct CachedBitmapData {
    std::unique_ptr<Gdiplus::CachedBitmap> cached;
};

} // namespace orvendal::platform
