/*
 * Draws a small night scene and packs finished pictures into one icon file. drawAppIcon gives its
 * coordinates as fractions of the size, so the same scene fits each size asked for. writeIcon
 * encodes all pictures before it lays out the file, because the directory needs every PNG's
 * length, and writes the bytes in a single call at the end.
 */
#include "app_icon.h"

#include "png_writer.h"

#include <cstdint>
#include <cstdio>
#include <numbers>

namespace orvendal::art {
namespace {

// cairo joins each arc to the one before with a straight line, so four quarter circles give the
// sides too. The new sub-path keeps the first arc from being joined to an earlier point.
void roundedSquare(cairo_t* cr, double size, double radius) {
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - radius, radius, radius, -pi / 2, 0);
    cairo_arc(cr, size - radius, size - radius, radius, 0, pi / 2);
    cairo_arc(cr, radius, size - radius, radius, pi / 2, pi);
    cairo_arc(cr, radius, radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// Lowest byte first, for at most 4 bytes: 70 in 4 bytes becomes 70, 0, 0, 0.
void appendLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

}  // namespace

Surface drawAppIcon(int size) {
    Surface surface = makeSurface(size, size);
    Context context = makeContext(surface);
    cairo_t* cr = context.get();
    const double s = size;

    // The clip stays on for the whole picture, so it rounds the ridge's bottom corners as well.
    roundedSquare(cr, s, 0.18 * s);
    cairo_clip(cr);

    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.08, 0.11, 0.22);
    cairo_pattern_add_color_stop_rgb(sky, 0.45, 0.24, 0.21, 0.36);
    cairo_pattern_add_color_stop_rgb(sky, 0.85, 0.80, 0.48, 0.24);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    // The context holds its own reference to the pattern.
    cairo_pattern_destroy(sky);

    cairo_set_source_rgb(cr, 0.95, 0.90, 0.78);
    cairo_arc(cr, 0.68 * s, 0.30 * s, 0.14 * s, 0, 2 * std::numbers::pi);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0.05, 0.07, 0.13);
    cairo_move_to(cr, 0, 0.88 * s);
    cairo_line_to(cr, 0.26 * s, 0.60 * s);
    cairo_line_to(cr, 0.40 * s, 0.71 * s);
    cairo_line_to(cr, 0.58 * s, 0.52 * s);
    cairo_line_to(cr, s, 0.84 * s);
    cairo_line_to(cr, s, s);
    cairo_line_to(cr, 0, s);
    cairo_close_path(cr);
    cairo_fill(cr);
    return surface;
}

bool writeIcon(const std::vector<Surface>& pictures, const std::string& path, std::string& error) {
    std::vector<std::vector<unsigned char>> images;
    for (const Surface& picture : pictures) {
        std::vector<unsigned char> png;
        if (!encodePng(picture, png, error)) {
            return false;
        }
        images.push_back(std::move(png));
    }
    // Header, one directory entry per picture, then the pictures.
    std::vector<unsigned char> file;
    appendLittleEndian(file, 0, 2);
    appendLittleEndian(file, 1, 2);  // an icon, not a cursor
    appendLittleEndian(file, static_cast<std::uint32_t>(images.size()), 2);
    // The picture data starts after the 6-byte header and 16 bytes per entry, so at 70 with four
    // pictures.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The width is entered as the height too, so the pictures must be square.
        const int size = cairo_image_surface_get_width(pictures[i].get());
        file.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));  // 0 stands for 256
        file.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));
        file.push_back(0);  // no palette
        file.push_back(0);
        appendLittleEndian(file, 1, 2);   // planes
        appendLittleEndian(file, 32, 2);  // bits per pixel
        appendLittleEndian(file, static_cast<std::uint32_t>(images[i].size()), 4);
        appendLittleEndian(file, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Same order as the directory and no gaps, or the offsets would point at the wrong bytes.
    for (const auto& image : images) {
        file.insert(file.end(), image.begin(), image.end());
    }
    return writeFileBytes(file, path, error);
}

}  // namespace orvendal::art
