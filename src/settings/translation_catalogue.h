#pragma once
// The translations compiled into the launcher from resources/locale/*.po
// (the build generates their source): for each shipped language, its texts
// by their English text, sorted by it. Constant data, any thread.

#include <span>
#include <string_view>

namespace orvendal {

struct TranslatedText {
    std::string_view english; // UTF-8, the key and the fallback
    std::string_view text;    // UTF-8
    std::wstring_view wideEnglish;
    std::wstring_view wideText;
};

struct TranslationCatalogue {
    std::string_view language; // the PO file's name: "de", "pt_BR"
    std::span<const TranslatedText> texts;
};

// Every catalogue built in, in the order of their languages' names; the
// pseudo-translation "qps" among them.
std::span<const TranslationCatalogue> shippedCatalogues();

} // namespace orvendal
