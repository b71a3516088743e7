/*
 * Looks up English texts in the shipped catalogues and fills values into patterns. The English
 * text is both the key and the fallback, so a missing catalogue or entry yields the English text
 * itself. translate uses one catalogue, settled on first use from the system's languages, the
 * offered ones and the deployment's fixed language; translateInto searches for the named
 * language's catalogue on each call. Narrow and wide overloads share the same templates.
 */
#include "settings/translation.h"

#include "platform/ui_language.h"
#include "settings/deployment.h"
#include "settings/language_choice.h"
#include "settings/translation_catalogue.h"

#include <algorithm>

namespace orvendal {

namespace {

const TranslationCatalogue* catalogueOf(std::string_view language)
{
    for (const TranslationCatalogue& catalogue : shippedCatalogues()) {
        if (catalogue.language == language)
            return &catalogue;
    }
    return nullptr;
}

const TranslationCatalogue* playerCatalogue()
{
    // Initialised once, so the language stays the same until the program ends. Null is a valid
    // result, as for English without a catalogue, and find then returns its argument.
    static const TranslationCatalogue* const catalogue = catalogueOf(playerLanguage());
    return catalogue;
}

// Keys sort alike as UTF-8 and as wide text (the generator refuses any
// beyond U+D7FF), so one order serves both lookups.
template <typename Char>
std::basic_string_view<Char> find(const TranslationCatalogue* catalogue, std::basic_string_view<Char> english)
{
    if (!catalogue)
        return english;
    auto keyOf = [](const TranslatedText& t) {
        if constexpr (sizeof(Char) == 1)
            return t.english;
        else
            return t.wideEnglish;
    };
    const auto& texts = catalogue->texts;
    // The binary search relies on the texts being sorted by their English key; an entry out of
    // order could be missed and its text shown in English.
    const auto it = std::lower_bound(texts.begin(), texts.end(), english,
                                     [&](const TranslatedText& t, std::basic_string_view<Char> key) {
                                         return keyOf(t) < key;
                                     });
    // lower_bound gives the first key not less than the text, which may be a different one. The
    // view returned here is the caller's own, so it is valid only as long as the caller's text.
    if (it == texts.end() || keyOf(*it) != english)
        return english;
    if constexpr (sizeof(Char) == 1)
        return it->text;
    else
        return it->wideText;
}

// Replaces %s with the next value and %N$s with value N, counted from 1, so a translation may
// reorder them: "%2$s of %1$s" with "a", "b" gives "b of a". It runs in one pass over the pattern,
// so a percent sign inside a value is not interpreted.
template <typename Char>
std::basic_string<Char> fill(std::basic_string_view<Char> pattern,
                             std::initializer_list<std::basic_string_view<Char>> values)
{
    std::basic_string<Char> out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != Char('%') || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == Char('%')) {
            out += Char('%');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t number = 0;
        while (j < pattern.size() && pattern[j] >= Char('0') && pattern[j] <= Char('9'))
            number = number * 10 + static_cast<std::size_t>(pattern[j++] - Char('0'));
        std::size_t index;
        if (j > i + 1 && j + 1 < pattern.size() && pattern[j] == Char('$') && pattern[j + 1] == Char('s') &&
            number > 0) {
            index = number - 1;
            i = j + 1;
        } else if (j == i + 1 && pattern[j] == Char('s')) {
            // Only plain %s advances the counter; numbered placeholders leave it alone.
            index = next++;
            i = j;
        } else {
            // An unrecognised sequence keeps its percent sign, and the characters after it are
            // copied by the next rounds: "50% off" stays as it is.
            out += pattern[i];
            continue;
        }
        // A placeholder without a matching value is dropped from the output.
        if (index < values.size())
            out += values.begin()[index];
    }
    return out;
}

} // namespace

std::vector<std::string> offeredLanguages()
{
    const std::vector<std::string>& limit = Deployment::builtIn().offeredLanguages;
    std::vector<std::string> languages{std::string(englishLanguage)};
    for (const TranslationCatalogue& catalogue : shippedCatalogues()) {
        const std::string language(catalogue.language);
        if (limit.empty() || std::find(limit.begin(), limit.end(), language) != limit.end())
            languages.push_back(language);
    }
    return languages;
}

const std::string& playerLanguage()
{
    static const std::string language =
        chooseLanguage(platform::userInterfaceLanguages(), offeredLanguages(), Deployment::builtIn().language);
    return language;
}

std::wstring_view translate(std::wstring_view english)
{
    return find(playerCatalogue(), english);
}

std::string_view translate(std::string_view english)
{
    return find(playerCatalogue(), english);
}

std::wstring_view translateInto(std::string_view language, std::wstring_view english)
{
    return find(catalogueOf(language), english);
}

std::string_view translateInto(std::string_view language, std::string_view english)
{
    return find(catalogueOf(language), english);
}

std::wstring fillIn(std::wstring_view pattern, std::initializer_list<std::wstring_view> values)
{
    return fill(pattern, values);
}

std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    return fill(pattern, values);
}

} // namespace orvendal
