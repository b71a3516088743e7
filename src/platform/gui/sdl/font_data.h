#pragma once
// Internals of the font classes shared by fonts.cpp and graphics.cpp.

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/fonts.h"

using FcConfig = struct _FcConfig;
using PangoFontMap = struct _PangoFontMap;
using PangoContext = struct _PangoContext;
using PangoFontDescription = struct _PangoFontDescription;

namespace orvendal::platform {

struct FontCollectionData {
    FontCollectionData();
    ~FontCollectionData();
    FontCollectionData(const FontCollectionData&) = delete;
    FontCollectionData& operator=(const FontCollectionData&) = delete;

    FcConfig* config;          // private: holds only the fonts added here
    PangoFontMap* fontMap;     // resolves families against `config` alone
    std::vector<int> fileDescriptors;
    std::vector<std::string> familyNames;
};

struct Font::Data {
    Data() = default;
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    std::shared_ptr<FontCollectionData> collection;
    PangoContext* context = nullptr;
    PangoFontDescription* description = nullptr;
};

} // namespace orvendal::platform
