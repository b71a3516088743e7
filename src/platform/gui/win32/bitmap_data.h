#pragma once
// The GDI+ objects behind Bitmap and CachedBitmap. Internal to
// src/platform/gui/win32.

#include "platform/gui/bitmap.h"
#include "platform/gui/win32/gdiplus_session.h"

#include <memory>

namespace orvendal::platform {

// Every picture is kept as 32-bit ARGB, so that pictures, the back buffer
// and the screen copy never convert pixels between formats.
inline constexpr Gdiplus::PixelFormat bitmapPixelFormat = PixelFormat32bppARGB;

struct BitmapData {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
};

struct CachedBitmapData {
    std::unique_ptr<Gdiplus::CachedBitmap> cached;
    // Every pixel is opaque: drawing it replaces what lies below, which is
    // a plain copy (the background of every frame).
    bool opaque = false;
};

} // namespace orvendal::platform
