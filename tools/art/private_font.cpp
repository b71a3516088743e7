/*
 * Gives pango a font map that sees a single font file, through a fontconfig configuration of its
 * own. The constructor sets family_ only once the file has been accepted and named; earlier exits
 * leave it empty and both pointers null. makeLayout therefore needs ok() to be true.
 */
#include "private_font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

namespace orvendal::art {

PrivateFont::PrivateFont(const std::string& fontFile) {
    FcConfig* config = FcConfigCreate();
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(fontFile.c_str()))) {
        FcConfigDestroy(config);
        return;
    }
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    FcChar8* family = nullptr;
    if (fonts == nullptr || fonts->nfont < 1 ||
        FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch) {
        FcConfigDestroy(config);
        return;
    }
    // The name belongs to the font set inside the configuration, so it is copied.
    family_ = reinterpret_cast<const char*>(family);

    // The FreeType kind is asked for because the cast below needs a map based on fontconfig.
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    context_ = pango_font_map_create_context(fontMap_);

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
}

PrivateFont::~PrivateFont() {
    if (context_ != nullptr) {
        g_object_unref(context_);
    }
    if (fontMap_ != nullptr) {
        g_object_unref(fontMap_);
    }
}

PangoLayout* PrivateFont::makeLayout(cairo_t* cr) const {
    // Brings the shared context in line with the target's transformation and resolution before the
    // layout is made.
    pango_cairo_update_context(cr, context_);
    return pango_layout_new(context_);
}

}  // namespace orvendal::art
