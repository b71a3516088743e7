#pragma once
// The GDI+ objects behind the font classes. Internal to
// src/platform/gui/win32.

#include "platform/gui/fonts.h"
#include "platform/gui/win32/gdiplus_session.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvendal::platform {

// Characters a font has: sorted, disjoint ranges of UTF-16 code units.
struct CharacterRange {
    wchar_t first;
    wchar_t last;
};
using Coverage = std::vector<CharacterRange>;

struct FontCollectionData {
    FontCollectionData() = default;
    ~FontCollectionData();
    FontCollectionData(const FontCollectionData&) = delete;
    FontCollectionData& operator=(const FontCollectionData&) = delete;

    Gdiplus::PrivateFontCollection collection;
    // The font files added, kept for as long as the collection may read them.
    std::vector<std::vector<unsigned char>> files;
    // The same files made known to GDI for this process, which tells what
    // characters a font has.
    std::vector<HANDLE> gdiFonts;
    std::vector<std::string> familyNames;
};

struct Font::Data {
    // The font to draw `text` with: this one when it has every character of
    // the text, else the first system family that has all those it lacks
    // (the one that has the most when none has all), at the same size and
    // style. GDI+ itself falls back only where the system links fonts,
    // which it does not for a private family, so the whole text goes to
    // the family that has it.
    const Gdiplus::Font* fontFor(std::wstring_view text) const;

    std::shared_ptr<FontCollectionData> collection;
    std::unique_ptr<Gdiplus::FontFamily> family;
    std::unique_ptr<Gdiplus::Font> font;
    float pixels = 0;
    bool bold = false;
    // Made by forText for a text that needed a fallback family: `font` is
    // that family's, drawn for every text whatever its characters.
    bool fixed = false;
    Coverage coverage;
    // System families drawn for texts this one lacks characters of, by name.
    mutable std::vector<std::pair<std::wstring, std::unique_ptr<Gdiplus::Font>>> fallbacks;
};

} // namespace orvendal::platform
