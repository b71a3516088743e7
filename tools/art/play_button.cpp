/*
 * Paints the button's looks with cairo and pango on a transparent picture of fixed size. drawPlay
 * picks the path: the dots need no font, while the other looks load the private face and have
 * drawWord fit and centre the word. The glow is a second pass that reads the finished word back
 * from the surface's alpha, so it has to run after drawWord. The helpers draw into a surface owned
 * by drawPlay and keep nothing between calls.
 */
#include "play_button.h"

#include "blur.h"
#include "mask.h"
#include "private_font.h"

#include <cmath>
#include <numbers>

namespace orvendal::art {
namespace {

constexpr int pictureWidth = 448;
constexpr int pictureHeight = 254;
constexpr double wordInkWidth = 292.0;  // the word spans about two thirds of the button
constexpr double letterSpacing = 6.0;
constexpr double dimLevel = 154.0 / 255.0;  // the icons' pressed grey
constexpr Colour glowColour{1.0, 0.86, 0.62};  // warm, like the moonlit haze

// `word` in white with its ink box centred on the picture.
bool drawWord(const Surface& surface, const PrivateFont& font, const char* word, double level) {
    Context context = makeContext(surface);
    cairo_t* cr = context.get();
    PangoLayout* layout = font.makeLayout(cr);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family().c_str());
    pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);

    PangoAttrList* attributes = pango_attr_list_new();
    // Pango measures in units of 1/PANGO_SCALE, so sizes and spacing are multiplied on the way in
    // and extents divided on the way out.
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(letterSpacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attributes);
    // The layout holds its own reference, so this one can go.
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout, word, -1);

    // Size the face so that the ink, not the advance, has the wanted width.
    constexpr double probePixels = 100.0;
    // An absolute size is in device units, so no screen resolution enters the result.
    pango_font_description_set_absolute_size(description, probePixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    const double inkWidth = double(ink.width) / PANGO_SCALE;
    // No ink means nothing to scale, and the division below would be by zero.
    if (inkWidth <= 0.0) {
        pango_font_description_free(description);
        g_object_unref(layout);
        return false;
    }
    // Scales the probe in proportion: 200 pixels of ink at size 100 gives 100 x 292 / 200 = 146.
    // The letter spacing does not grow with the face and the size is rounded, so the width lands
    // near the target and is measured again for centring.
    pango_font_description_set_absolute_size(description, std::round(probePixels * wordInkWidth / inkWidth) * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_get_extents(layout, &ink, nullptr);

    // Ink may start away from the layout's origin, so its offset is taken off: ink 292 wide
    // starting at 4 gives (448 - 292) / 2 - 4 = 74.
    const double x = std::round((pictureWidth - double(ink.width) / PANGO_SCALE) / 2.0 - double(ink.x) / PANGO_SCALE);
    const double y = std::round((pictureHeight - double(ink.height) / PANGO_SCALE) / 2.0 - double(ink.y) / PANGO_SCALE);
    cairo_set_source_rgb(cr, level, level, level);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return true;
}

// A halo in two widths, a tight bright one and a wide faint one, under the
// word already on `surface`.
void addGlow(const Surface& surface) {
    const Mask word = maskFromAlpha(surface);
    Mask tight = word;
    blurMask(tight.values, tight.width, tight.height, 5, 3);
    Mask wide = word;
    blurMask(wide.values, wide.width, wide.height, 14, 3);

    Surface halo = makeSurface(pictureWidth, pictureHeight);
    // Painted from the back forwards: wide halo, tight halo, then the sharp word. An opacity above
    // 1 strengthens the blurred coverage until it clamps; at 1.4, coverage from about 0.71 up is
    // solid.
    paintMask(halo, wide, glowColour, 1.1);
    paintMask(halo, tight, glowColour, 1.4);
    paintMask(halo, word, {1.0, 1.0, 1.0}, 1.0);

    Context context = makeContext(surface);
    // SOURCE replaces the old pixels. Blending over them would count the word twice and thicken
    // its soft edges.
    cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context.get(), halo.get(), 0, 0);
    cairo_paint(context.get());
}

void drawDots(const Surface& surface) {
    Context context = makeContext(surface);
    cairo_t* cr = context.get();
    constexpr double radius = 9.0;
    constexpr double spacing = 38.0;
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.85);
    for (int i = -1; i <= 1; ++i) {
        // Without a new sub-path, cairo would join each dot to the previous one with a straight
        // line. The centres are at x = 186, 224 and 262.
        cairo_new_sub_path(cr);
        cairo_arc(cr, pictureWidth / 2.0 + i * spacing, pictureHeight / 2.0, radius, 0, 2 * std::numbers::pi);
    }
    cairo_fill(cr);
}

}  // namespace

Surface drawPlay(PlayLook look, const std::string& boldFontFile, std::string& error, PlayWord word) {
    Surface surface = makeSurface(pictureWidth, pictureHeight);
    if (look == PlayLook::Dots) {
        drawDots(surface);
        return surface;
    }
    const PrivateFont font(boldFontFile);
    // drawWord runs only once the face is loaded; a word without ink ends in the same error.
    if (!font.ok() ||
        !drawWord(surface, font, word == PlayWord::Install ? "INSTALL" : "PLAY", look == PlayLook::Dim ? dimLevel : 1.0)) {
        error = "cannot load the bold face " + boldFontFile;
        return Surface();
    }
    if (look == PlayLook::Glow) {
        addGlow(surface);
    }
    return surface;
}

}  // namespace orvendal::art
