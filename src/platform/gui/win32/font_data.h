#pragma once
// The GDI+ objects behind the font classes. Internal to
// src/platform/gui/win32.

#include "platform/gui/fonts.h"
#include "platform/gui/win32/gdiplus_session.h"

#include <memory>
#include <string>
#include <vector>

namespace orvendal::platform {

struct FontCollectionData {
    Gdiplus::PrivateFontCollection collection;
    // The font files added, kept for as long as the collection may read them.
    std::vector<std::vector<unsigned char>> files;
    std::vector<std::string> familyNames;
};

struct Font::Data {
    std::shared_ptr<FontCollectionData> collection;
    std::unique_ptr<Gdiplus::FontFamily> family;
    std::unique_ptr<Gdiplus::Font> font;
};

} // namespace orvendal::platform
