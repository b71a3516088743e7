#pragma once
// The cairo surfaces behind Bitmap and CachedBitmap. Internal to
// src/platform/gui/sdl.

#include "platform/gui/bitmap.h"

#include <cairo.h>

namespace orvendal::platform {

// An ARGB32 image surface (premultiplied), owned.
struct BitmapData {
    explicit BitmapData(cairo_surface_t* surface) : surface(surface) {}
    ~BitmapData() { cairo_surface_destroy(surface); }
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    cairo_surface_t* surface;
};

// cairo draws a cached bitmap from its pixels; nothing else is kept.
struct CachedBitmapData {};

} // namespace orvendal::platform
