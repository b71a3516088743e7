#include "platform/gui/fonts.h"

#include "platform/gui/win32/font_data.h"
#include "platform/text_encoding.h"

#include <algorithm>

namespace orvendal::platform {

PrivateFontCollection::PrivateFontCollection()
    : data_((ensureGdiplus(), std::make_shared<FontCollectionData>()))
{
}

bool PrivateFontCollection::addMemoryFont(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return false;
    std::vector<unsigned char>& file = data_->files.emplace_back(bytes.begin(), bytes.end());
    if (data_->collection.AddMemoryFont(file.data(), static_cast<INT>(file.size())) != Gdiplus::Ok) {
        data_->files.pop_back();
        return false;
    }
    const INT count = data_->collection.GetFamilyCount();
    if (count <= 0)
        return false;
    std::vector<Gdiplus::FontFamily> families(static_cast<std::size_t>(count));
    INT found = 0;
    if (data_->collection.GetFamilies(count, families.data(), &found) != Gdiplus::Ok)
        return false;
    for (INT i = 0; i < found; ++i) {
        WCHAR name[LF_FACESIZE] = {};
        if (families[static_cast<std::size_t>(i)].GetFamilyName(name) != Gdiplus::Ok)
            continue;
        std::string utf8 = toUtf8(name);
        if (std::find(data_->familyNames.begin(), data_->familyNames.end(), utf8) == data_->familyNames.end())
            data_->familyNames.push_back(std::move(utf8));
    }
    return true;
}

std::vector<FontFamily> PrivateFontCollection::families() const
{
    std::vector<FontFamily> result;
    for (const std::string& name : data_->familyNames)
        result.push_back(FontFamily(data_, name));
    return result;
}

FontFamily::FontFamily(std::shared_ptr<FontCollectionData> collection, std::string name)
    : collection_(std::move(collection)), name_(std::move(name))
{
}

Font::Font(const FontFamily& family, float pixels, FontStyle style)
    : family_(family), pixels_(pixels), data_(std::make_shared<Data>())
{
    data_->collection = family.collection_;
    // The family as the collection lists it (Wine's GDI+ finds a private
    // family by name only through the list).
    Gdiplus::PrivateFontCollection& collection = family.collection_->collection;
    const INT count = collection.GetFamilyCount();
    std::vector<Gdiplus::FontFamily> families(static_cast<std::size_t>(std::max(count, 0)));
    INT found = 0;
    if (count > 0)
        collection.GetFamilies(count, families.data(), &found);
    for (INT i = 0; i < found && !data_->family; ++i) {
        WCHAR name[LF_FACESIZE] = {};
        Gdiplus::FontFamily& candidate = families[static_cast<std::size_t>(i)];
        if (candidate.GetFamilyName(name) == Gdiplus::Ok && toUtf8(name) == family.name())
            data_->family.reset(candidate.Clone());
    }
    if (!data_->family)
        data_->family = std::make_unique<Gdiplus::FontFamily>();
    data_->font = std::make_unique<Gdiplus::Font>(
        data_->family.get(), pixels, style == FontStyle::Bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
        Gdiplus::UnitPixel);
}

} // namespace orvendal::platform
