/*
 * Loads fonts from memory into both GDI+, which draws them, and GDI, which tells which characters
 * they have. A Font reads its family's coverage once, when constructed, so its bytes must have
 * been added to the collection before that. For each text, Font::Data::fontFor compares the
 * characters with that coverage and, when some are missing, takes a font from the best installed
 * family. Family coverages, earlier choices and the candidate list stay in function-local statics
 * for the life of the process; the maps have no lock, so calls must not overlap between threads.
 */
#include "platform/gui/fonts.h"

#include "platform/gui/win32/font_data.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cwchar>
#include <map>

namespace orvendal::platform {
namespace {

// A memory device context for asking GDI about fonts; window thread only.
HDC measuringContext()
{
    // Created on the first call and kept; coverageOf puts the previous font back after use, so no
    // deleted font stays selected here.
    static HDC dc = ::CreateCompatibleDC(nullptr);
    return dc;
}

// The characters GDI's font `face` has; empty when the system has no such
// family (GDI would give another one).
Coverage coverageOf(const std::wstring& face, bool bold)
{
    LOGFONTW description{};
    description.lfHeight = -32;
    description.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    // The zeroed structure supplies the terminator. A name too long for the field is cut here,
    // fails the comparison with the full `face` below and so gives an empty coverage.
    wcsncpy(description.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT font = ::CreateFontIndirectW(&description);
    if (!font)
        return {};
    HDC dc = measuringContext();
    HGDIOBJ previous = ::SelectObject(dc, font);
    Coverage coverage;
    WCHAR selected[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, selected);
    if (_wcsicmp(selected, face.c_str()) == 0) {
        // The first call only asks for the size in bytes, the second fills the buffer. A size of 0
        // means failure, and the check below then keeps `set` from being read.
        const DWORD size = ::GetFontUnicodeRanges(dc, nullptr);
        std::vector<unsigned char> buffer(size);
        auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
        if (size >= sizeof(GLYPHSET) && ::GetFontUnicodeRanges(dc, set) != 0) {
            for (DWORD i = 0; i < set->cRanges; ++i) {
                const WCRANGE& range = set->ranges[i];
                // Both ends are inclusive: wcLow 0x41 with 26 glyphs gives 0x41 to 0x5A. An empty
                // range would end before it starts.
                if (range.cGlyphs > 0)
                    coverage.push_back({range.wcLow, static_cast<wchar_t>(range.wcLow + range.cGlyphs - 1)});
            }
        }
    }
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
    // covers() searches by halves and needs the ranges in ascending order.
    std::sort(coverage.begin(), coverage.end(),
              [](const CharacterRange& a, const CharacterRange& b) { return a.first < b.first; });
    return coverage;
}

bool covers(const Coverage& coverage, wchar_t c)
{
    // Finds the first range that starts after `c`; only the one before it can hold `c`. With
    // 0x20-0x7E and 0xA0-0xFF, 0x80 leads back to the first range, which ends too early, and 0x10
    // has no range before it.
    auto after = std::upper_bound(coverage.begin(), coverage.end(), c,
                                  [](wchar_t value, const CharacterRange& range) { return value < range.first; });
    return after != coverage.begin() && c <= std::prev(after)->last;
}

// The characters of `text` that `coverage` lacks, each once; line ends and
// tabs are layout, and a character beyond U+FFFF (two code units) counts
// by its units, which no range holds.
std::wstring missingCharacters(const Coverage& coverage, std::wstring_view text)
{
    // Characters stay in order of first appearance, and fallbackFamily uses the result as its key,
    // so "ab" and "ba" are looked up separately.
    std::wstring missing;
    for (wchar_t c : text)
        if (c >= 0x20 && !covers(coverage, c) && missing.find(c) == std::wstring::npos)
            missing += c;
    return missing;
}

int CALLBACK collectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM list)
{
    // GDI+ draws TrueType outlines only (no raster, Type 1 or CFF fonts);
    // names with "@" are the same fonts laid out for vertical text.
    if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] != L'@')
        reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(font->lfFaceName);
    // Zero would end the enumeration.
    return 1;
}

// The families to fall back on, most wanted first: the user-interface
// faces of Windows for the scripts they serve, then every other family.
const std::vector<std::wstring>& fallbackCandidates()
{
    static const std::vector<std::wstring> candidates = [] {
        std::vector<std::wstring> list{L"Segoe UI", L"Microsoft YaHei UI", L"Microsoft YaHei", L"Yu Gothic UI",
                                       L"Meiryo UI", L"Malgun Gothic", L"Microsoft JhengHei UI", L"Nirmala UI",
                                       L"Leelawadee UI", L"Ebrima", L"Gadugi", L"Segoe UI Historic",
                                       L"Segoe UI Symbol", L"Arial Unicode MS", L"Tahoma"};
        std::vector<std::wstring> installed;
        LOGFONTW any{};
        any.lfCharSet = DEFAULT_CHARSET;
        ::EnumFontFamiliesExW(measuringContext(), &any, collectFamily, reinterpret_cast<LPARAM>(&installed), 0);
        // The default character set reports a family once for each set it supports. Sorting brings
        // the repeats together for unique() and also serves the binary search below.
        std::sort(installed.begin(), installed.end());
        installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
        std::vector<std::wstring> result;
        for (const std::wstring& name : list)
            if (std::binary_search(installed.begin(), installed.end(), name))
                result.push_back(name);
        for (const std::wstring& name : installed)
            if (std::find(result.begin(), result.end(), name) == result.end())
                result.push_back(name);
        return result;
    }();
    return candidates;
}

// Measures a family on first request, in normal weight even when the fallback will be bold. The
// reference stays valid because a map does not move its entries when others are added.
const Coverage& familyCoverage(const std::wstring& family)
{
    static std::map<std::wstring, Coverage> known;
    auto found = known.find(family);
    if (found == known.end())
        found = known.emplace(family, coverageOf(family, false)).first;
    return found->second;
}

// The family for characters a font lacks: the first candidate that has
// them all, or the one that has the most. Empty when there is none.
std::wstring fallbackFamily(const std::wstring& missing)
{
    static std::map<std::wstring, std::wstring> chosen;
    if (auto found = chosen.find(missing); found != chosen.end())
        return found->second;
    std::wstring best;
    std::size_t bestCount = 0;
    for (const std::wstring& family : fallbackCandidates()) {
        const Coverage& coverage = familyCoverage(family);
        // `missing` holds each character once, so this is how many of them the family has: 5
        // missing, 2 still lacking, gives 3.
        const std::size_t count = missing.size() - missingCharacters(coverage, missing).size();
        // Strictly greater, so the earlier and more wanted family wins a tie, and one that has
        // none of the characters is never chosen.
        if (count > bestCount) {
            best = family;
            bestCount = count;
        }
        if (count == missing.size())
            break;
    }
    // An empty answer is remembered too, which spares a second pass through all families.
    chosen.emplace(missing, best);
    return best;
}

} // namespace

// Runs when the last collection, family or font sharing this data is gone.
FontCollectionData::~FontCollectionData()
{
    for (HANDLE font : gdiFonts)
        ::RemoveFontMemResourceEx(font);
}

// The comma operator starts GDI+ before the data is made, since its collection is itself a GDI+
// object.
PrivateFontCollection::PrivateFontCollection()
    : data_((ensureGdiplus(), std::make_shared<FontCollectionData>()))
{
}

bool PrivateFontCollection::addMemoryFont(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return false;
    // GDI+ goes on reading the memory it is given, so the collection keeps its own copy of the
    // caller's bytes.
    std::vector<unsigned char>& file = data_->files.emplace_back(bytes.begin(), bytes.end());
    if (data_->collection.AddMemoryFont(file.data(), static_cast<INT>(file.size())) != Gdiplus::Ok) {
        data_->files.pop_back();
        return false;
    }
    DWORD fontsAdded = 0;
    // A refusal by GDI does not fail the call. The family then has no coverage of its own, and
    // fontFor looks for a fallback.
    if (HANDLE gdiFont = ::AddFontMemResourceEx(file.data(), static_cast<DWORD>(file.size()), nullptr, &fontsAdded))
        data_->gdiFonts.push_back(gdiFont);
    const INT count = data_->collection.GetFamilyCount();
    if (count <= 0)
        return false;
    std::vector<Gdiplus::FontFamily> families(static_cast<std::size_t>(count));
    INT found = 0;
    if (data_->collection.GetFamilies(count, families.data(), &found) != Gdiplus::Ok)
        return false;
    // The list holds the families of earlier fonts as well, hence the check for known names.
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
    // Cloned because the listed families go away with the local vector.
    for (INT i = 0; i < found && !data_->family; ++i) {
        WCHAR name[LF_FACESIZE] = {};
        Gdiplus::FontFamily& candidate = families[static_cast<std::size_t>(i)];
        if (candidate.GetFamilyName(name) == Gdiplus::Ok && toUtf8(name) == family.name())
            data_->family.reset(candidate.Clone());
    }
    if (!data_->family)
        data_->family = std::make_unique<Gdiplus::FontFamily>();
    data_->pixels = pixels;
    data_->bold = style == FontStyle::Bold;
    data_->font = std::make_unique<Gdiplus::Font>(
        data_->family.get(), pixels, data_->bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
        Gdiplus::UnitPixel);
    data_->coverage = coverageOf(fromUtf8(family.name()), data_->bold);
}

// Settles the font for `text` once, so that later texts drawn with the result do not change it.
// When the own font serves, the copy shares this font's data.
Font Font::forText(std::wstring_view text) const
{
    Font chosen = *this;
    const Gdiplus::Font* drawn = data_->fontFor(text);
    if (drawn == data_->font.get())
        return chosen;
    auto data = std::make_shared<Data>();
    data->collection = data_->collection;
    // The fallback belongs to this font's data, so the new data gets a clone. `fixed` makes
    // fontFor skip the coverage, which is left empty here.
    data->font.reset(drawn->Clone());
    data->pixels = data_->pixels;
    data->bold = data_->bold;
    data->fixed = true;
    chosen.data_ = std::move(data);
    return chosen;
}

// One font serves the whole text: a single missing character moves all of it to the fallback. The
// returned pointer belongs to this Data and must not outlive it.
const Gdiplus::Font* Font::Data::fontFor(std::wstring_view text) const
{
    if (fixed)
        return font.get();
    const std::wstring missing = missingCharacters(coverage, text);
    if (missing.empty())
        return font.get();
    const std::wstring name = fallbackFamily(missing);
    if (name.empty())
        return font.get();
    for (const auto& [known, fallback] : fallbacks)
        if (known == name)
            return fallback.get();
    Gdiplus::FontFamily system(name.c_str());
    auto fallback = std::make_unique<Gdiplus::Font>(&system, pixels,
                                                    bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                                                    Gdiplus::UnitPixel);
    // The failed font is not stored, so the next such text tries again.
    if (fallback->GetLastStatus() != Gdiplus::Ok)
        return font.get();
    return fallbacks.emplace_back(name, std::move(fallback)).second.get();
}

} // namespace orvendal::platform
