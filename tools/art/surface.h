// Owning handles for cairo objects and the PNG writer of the art generator.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace orvendal::art {

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

// A cleared (fully transparent) premultiplied ARGB32 picture.
Surface makeSurface(int width, int height);

// A drawing context on `surface`; the surface must outlive it.
Context makeContext(const Surface& surface);

}  // namespace orvendal::art
