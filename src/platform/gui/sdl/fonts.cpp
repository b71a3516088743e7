#include "platform/gui/fonts.h"

#include "platform/gui/sdl/font_data.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace orvendal::platform {
namespace {

bool writeAll(int fd, std::span<const unsigned char> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int applicationFontCount(FcConfig* config)
{
    FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    return set ? set->nfont : 0;
}

PangoFontMap* fontMapOn(FcConfig* config)
{
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    return map;
}

PangoContext* contextOn(PangoFontMap* map)
{
    PangoContext* context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

// The path of an anonymous in-memory file holding `bytes`, made once per
// process for each font: cairo keeps faces by path for the process's life,
// so a path must never come to name another font (as a closed and reused
// descriptor would). Empty when no file can be made.
std::string fontFilePath(std::span<const unsigned char> bytes)
{
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> paths;
    std::lock_guard lock(mutex);
    const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto found = paths.find(key); found != paths.end())
        return found->second;
    const int fd = ::memfd_create("orvendal-font", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    if (!writeAll(fd, bytes)) {
        ::close(fd);
        return {};
    }
    // The file stays open: fonts are read lazily, for as long as the process runs.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    paths.emplace(std::string(key), path);
    return path;
}

} // namespace

FontCollectionData::FontCollectionData() : config(FcConfigCreate()), fontMap(fontMapOn(config)), coverage(FcCharSetCreate())
{
}

FontCollectionData::~FontCollectionData()
{
    if (fallbackFontMap)
        g_object_unref(fallbackFontMap);
    if (fallbackConfig)
        FcConfigDestroy(fallbackConfig);
    FcCharSetDestroy(coverage);
    g_object_unref(fontMap);
    FcConfigDestroy(config);
}

PrivateFontCollection::PrivateFontCollection() : data_(std::make_shared<FontCollectionData>()) {}

bool PrivateFontCollection::addMemoryFont(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return false;
    // Fontconfig reads fonts from files; an anonymous in-memory file keeps the
    // typeface private to this process and leaves nothing on disk.
    const std::string path = fontFilePath(bytes);
    if (path.empty())
        return false;
    const int before = applicationFontCount(data_->config);
    if (!FcConfigAppFontAddFile(data_->config, reinterpret_cast<const FcChar8*>(path.c_str())) ||
        applicationFontCount(data_->config) == before)
        return false;
    data_->fontPaths.push_back(path);

    FcFontSet* set = FcConfigGetFonts(data_->config, FcSetApplication);
    for (int i = before; i < set->nfont; ++i) {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch)
            FcCharSetMerge(data_->coverage, characters, nullptr);
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        std::string name(reinterpret_cast<const char*>(family));
        if (std::find(data_->familyNames.begin(), data_->familyNames.end(), name) == data_->familyNames.end())
            data_->familyNames.push_back(std::move(name));
    }
    // The font map caches what the configuration held; tell it to look again.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(data_->fontMap));
    return true;
}

PangoFontMap* FontCollectionData::fontMapFor(std::wstring_view text)
{
    bool covered = true;
    for (wchar_t c : text) {
        // Line ends and tabs are layout, not glyphs.
        if (static_cast<std::uint32_t>(c) >= 0x20 && !FcCharSetHasChar(coverage, static_cast<FcChar32>(c))) {
            covered = false;
            break;
        }
    }
    if (covered)
        return fontMap;
    if (!fallbackFontMap) {
        // The system's configuration and fonts, with the added fonts among
        // them: pango keeps to the requested family and takes each missing
        // character from the closest font that has it.
        fallbackConfig = FcInitLoadConfigAndFonts();
        if (!fallbackConfig)
            fallbackConfig = FcConfigCreate();
        for (const std::string& path : fontPaths)
            FcConfigAppFontAddFile(fallbackConfig, reinterpret_cast<const FcChar8*>(path.c_str()));
        fallbackFontMap = fontMapOn(fallbackConfig);
    }
    return fallbackFontMap;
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

Font::Data::~Data()
{
    pango_font_description_free(description);
    if (fallbackContext)
        g_object_unref(fallbackContext);
    g_object_unref(context);
}

PangoContext* Font::Data::contextFor(std::wstring_view text) const
{
    PangoFontMap* map = collection->fontMapFor(text);
    if (map == collection->fontMap)
        return context;
    if (!fallbackContext)
        fallbackContext = contextOn(map);
    return fallbackContext;
}

Font::Font(const FontFamily& family, float pixels, FontStyle style)
    : family_(family), pixels_(pixels), data_(std::make_shared<Data>())
{
    data_->collection = family.collection_;
    data_->context = contextOn(family.collection_->fontMap);

    data_->description = pango_font_description_new();
    pango_font_description_set_family(data_->description, family.name().c_str());
    pango_font_description_set_absolute_size(data_->description, static_cast<double>(pixels) * PANGO_SCALE);
    pango_font_description_set_weight(data_->description,
                                      style == FontStyle::Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
}

Font Font::forText(std::wstring_view) const
{
    // Pango falls back character by character: a part of a text has the
    // widths it has within the whole.
    return *this;
}

} // namespace orvendal::platform
