// A TrueType face loaded for this program alone, for text set with pango.
#pragma once

#include <pango/pangocairo.h>

#include <string>

namespace orvendal::art {

class PrivateFont {
public:
    // Adds `fontFile` to a fresh fontconfig configuration that knows no other
    // font. ok() tells whether the face was accepted.
    explicit PrivateFont(const std::string& fontFile);
    ~PrivateFont();
    PrivateFont(const PrivateFont&) = delete;
    PrivateFont& operator=(const PrivateFont&) = delete;

    bool ok() const { return family_.size() > 0; }
    const std::string& family() const { return family_; }

    // A layout for drawing on `cr` with outlines unhinted, so the glyphs are
    // the same at any size and on any machine; the caller unrefs it.
    PangoLayout* makeLayout(cairo_t* cr) const;

private:
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    std::string family_;
};

}  // namespace orvendal::art
