#pragma once
// Typefaces private to this process. A PrivateFontCollection holds font files
// given as bytes; nothing is installed. Text is drawn in these fonts alone
// while they have every character of it; only characters they lack (other
// scripts) are drawn with the system's fonts. Objects are created and used
// on the window thread.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::platform {

struct FontCollectionData;

// One family of a collection; keeps its collection alive.
class FontFamily {
public:
    const std::string& name() const { return name_; }

private:
    friend class PrivateFontCollection;
    friend class Font;
    FontFamily(std::shared_ptr<FontCollectionData> collection, std::string name);
    std::shared_ptr<FontCollectionData> collection_;
    std::string name_;
};

class PrivateFontCollection {
public:
    PrivateFontCollection();

    // Adds a TrueType/OpenType font held in memory (the bytes are copied).
    // False when the bytes are empty or hold no font this collection can use.
    bool addMemoryFont(std::span<const unsigned char> bytes);

    // The families added so far, each named once, in the order they came.
    std::vector<FontFamily> families() const;

private:
    std::shared_ptr<FontCollectionData> data_;
};

enum class FontStyle { Regular, Bold };

// A family at a size in pixels and a style.
class Font {
public:
    Font(const FontFamily& family, float pixels, FontStyle style);

    float pixels() const { return pixels_; }
    const FontFamily& family() const { return family_; }

    // This font as it draws the whole of `text`, for measuring and drawing
    // the parts of `text` alike. Where the drawing library takes each
    // character this family lacks from another font (pango), that is this
    // font. Where a text goes whole to a family that has its characters
    // (GDI+), a part without them would be measured in this family and
    // drawn, within the whole, in the other, wider one: the font returned
    // keeps to the family chosen for `text` whatever it draws.
    Font forText(std::wstring_view text) const;

    struct Data;
    const Data& data() const { return *data_; }

private:
    FontFamily family_;
    float pixels_;
    std::shared_ptr<Data> data_;
};

} // namespace orvendal::platform
