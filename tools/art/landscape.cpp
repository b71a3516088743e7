#include "landscape.h"

namespace orvendal::art {

Surface drawBackground() {
    Surface surface = makeSurface(1920, 1280);
    Context context = makeContext(surface);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 1280);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.03, 0.04, 0.10);
    cairo_pattern_add_color_stop_rgb(sky, 0.5, 0.25, 0.16, 0.30);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.05, 0.05, 0.08);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.01, 0.01, 0.02);
    cairo_set_source(context.get(), sky);
    cairo_paint(context.get());
    cairo_pattern_destroy(sky);
    return surface;
}

}  // namespace orvendal::art
