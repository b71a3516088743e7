#include "surface.h"

namespace orvendal::art {

Surface makeSurface(int width, int height) {
    // cairo clears new image surfaces to transparent black.
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

Context makeContext(const Surface& surface) {
    return Context(cairo_create(surface.get()));
}

}  // namespace orvendal::art
