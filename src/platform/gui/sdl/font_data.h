#pragma once
// Internals of the font classes shared by fonts.cpp and graphics.cpp.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/fonts.h"

using FcConfig = struct _FcConfig;
using FcCharSet = struct _FcCharSet;
using PangoFontMap = struct _PangoFontMap;
using PangoContext = struct _PangoContext;
using PangoFontDescription = struct _PangoFontDescription;

namespace orvendal::platform {

struct FontCollectionData {
    FontCollectionData();
    ~FontCollectionData();
    FontCollectionData(const FontCollectionData&) = delete;
    FontCollectionData& operator=(const FontCollectionData&) = delete;

    // The font map for `text`: the private one when the fonts added here
    // have every character of it, else one that also finds the system's
    // fonts, for the characters they lack (made on first need).
    PangoFontMap* fontMapFor(std::wstring_view text);

    FcConfig* config;          // private: holds only the fonts added here
    PangoFontMap* fontMap;     // resolves families against `config` alone
    FcCharSet* coverage;       // every character the added fonts have
    FcConfig* fallbackConfig = nullptr; // the system's fonts and the added ones
    PangoFontMap* fallbackFontMap = nullptr;
    std::vector<std::string> fontPaths; // of the added fonts, for fallbackConfig
    std::vector<std::string> familyNames;
};

struct Font::Data {
    Data() = default;
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // A layout context for `text` (FontCollectionData::fontMapFor), with
    // the font options both contexts share.
    PangoContext* contextFor(std::wstring_view text) const;

    std::shared_ptr<FontCollectionData> collection;
    PangoContext* context = nullptr;         // on the private font map
    mutable PangoContext* fallbackContext = nullptr; // on the fallback font map, made on first need
    PangoFontDescription* description = nullptr;
};

} // namespace orvendal::platform
