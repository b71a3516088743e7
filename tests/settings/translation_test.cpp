// The catalogue lookup, the choice of the player's language and the
// translations compiled in from resources/locale.

#include "settings/language_choice.h"
#include "settings/translation.h"
#include "settings/translation_catalogue.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace orvendal {
namespace {

TEST(LanguageChoice, ASystemsTagIsFoundByRegionThenLanguage)
{
    const struct {
        std::string tag;
        std::vector<std::string> candidates;
    } cases[] = {
        {"de_DE.UTF-8", {"de_DE", "de"}},
        {"pt-BR", {"pt_BR", "pt"}},
        {"sr_RS.UTF-8@latin", {"sr_RS", "sr"}},
        {"ja", {"ja"}},
        {"es-419", {"es_419", "es"}},
        // Windows names Chinese by its script; the catalogues by region.
        {"zh-Hans-CN", {"zh_CN", "zh"}},
        {"zh-Hans", {"zh_CN", "zh"}},
        {"zh-Hant-TW", {"zh_TW", "zh"}},
        {"sr-Latn-RS", {"sr_RS", "sr"}},
        {"qps-ploc", {"qps"}},
        {"C", {"en"}},
        {"POSIX", {"en"}},
        {"C.UTF-8", {"en"}},
        {"", {"en"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageCandidates(c.tag), c.candidates) << c.tag;
}

TEST(LanguageChoice, TheFirstPreferenceServedWinsAndEnglishIsAlwaysThere)
{
    const std::vector<std::string> shipped{"de", "fr", "pt_BR", "zh_CN"};
    const struct {
        std::vector<std::string> preferences;
        std::vector<std::string> available;
        std::string fixed;
        std::string chosen;
    } cases[] = {
        {{"pt_BR.UTF-8"}, shipped, "", "pt_BR"},
        {{"de_AT.UTF-8"}, shipped, "", "de"},
        // Only Brazilian Portuguese is shipped: Portugal's gets English, as
        // a region is never guessed from another.
        {{"pt_PT.UTF-8"}, shipped, "", "en"},
        {{"pt_PT"}, {"pt"}, "", "pt"},
        {{"zh-Hans-CN"}, shipped, "", "zh_CN"},
        {{"sv-SE", "fr-CA", "de-DE"}, shipped, "", "fr"},
        // English, first, ends the search: the player put it before German.
        {{"en-US", "de-DE"}, shipped, "", "en"},
        {{"C"}, shipped, "", "en"},
        {{}, shipped, "", "en"},
        // A deployment that offers only some, or fixes one.
        {{"fr_FR.UTF-8"}, {"de"}, "", "en"},
        {{"fr_FR.UTF-8"}, shipped, "de", "de"},
        {{"fr_FR.UTF-8"}, shipped, "en", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferences.empty() ? "(none)" : c.preferences.front());
        EXPECT_EQ(chooseLanguage(c.preferences, c.available, c.fixed), c.chosen);
    }
}

// The languages documents are asked for in beyond those every player reads.
TEST(LanguageChoice, DocumentsInALanguageAreThoseBeyondEnglish)
{
    EXPECT_EQ(languageCandidatesBeyondEnglish("pt_BR"), (std::vector<std::string>{"pt_BR", "pt"}));
    EXPECT_EQ(languageCandidatesBeyondEnglish("ja"), std::vector<std::string>{"ja"});
    EXPECT_TRUE(languageCandidatesBeyondEnglish("en").empty());
    EXPECT_TRUE(languageCandidatesBeyondEnglish("C").empty());
    EXPECT_TRUE(languageCandidatesBeyondEnglish("en_GB").empty());
}

TEST(Translation, LooksTextsUpByTheirEnglishAndFallsBackToIt)
{
    EXPECT_EQ(translateInto("de", std::wstring_view(L"Checking files")), L"Dateien werden geprüft");
    EXPECT_EQ(translateInto("de", std::string_view("Checking files")), "Dateien werden gepr\xC3\xBC" "ft");
    EXPECT_EQ(translateInto("ja", std::wstring_view(L"Ready to play")), L"プレイ準備完了");
    // No translation: the English itself, the very characters asked for.
    const std::wstring_view unknown = L"A text no catalogue holds";
    EXPECT_EQ(translateInto("de", unknown).data(), unknown.data());
    EXPECT_EQ(translateInto("xx", std::wstring_view(L"Checking files")), L"Checking files");
    EXPECT_EQ(translateInto("en", std::wstring_view(L"Checking files")), L"Checking files");
    // A key that sorts before or after every one of the catalogue.
    EXPECT_EQ(translateInto("de", std::wstring_view(L"")), L"");
    EXPECT_EQ(translateInto("de", std::wstring_view(L"\x7e\x7e")), L"\x7e\x7e");
}

TEST(Translation, FillsFieldsInOrderOrByNumber)
{
    const struct {
        std::wstring pattern;
        std::wstring filled;
    } cases[] = {
        {L"%s of %s files", L"3 of 7 files"},
        {L"%2$s files: %1$s done", L"7 files: 3 done"},
        {L"(%s%%)", L"(3%)"},
        {L"%s, %s and %s", L"3, 7 and "}, // a field without a value stays empty
        {L"no fields", L"no fields"},
        {L"ends in %", L"ends in %"},
        {L"%d is no field", L"%d is no field"},
        {L"%0$s is no field", L"%0$s is no field"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillIn(c.pattern, {L"3", L"7"}), c.filled) << c.pattern;
    EXPECT_EQ(fillIn(std::string_view("%s: %s"), {"a", "b"}), "a: b");
}

// The fields and line breaks of a text, which a translation must keep.
std::multiset<std::wstring> fieldsOf(std::wstring_view text)
{
    std::multiset<std::wstring> fields;
    std::size_t sequential = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'%')
            continue;
        if (text[i + 1] == L'%') {
            ++i;
        } else if (text[i + 1] == L's') {
            fields.insert(std::to_wstring(++sequential));
        } else if (text.size() > i + 3 && text[i + 2] == L'$' && text[i + 3] == L's') {
            fields.insert(std::wstring(1, text[i + 1]));
        }
    }
    fields.insert(std::wstring(static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n')), L'\n'));
    return fields;
}

// Every shipped language translates every text of the launcher (the
// pseudo-translation holds each of them), keeping its fields and line
// breaks, and the wide and UTF-8 forms of each say the same.
TEST(Translation, EveryShippedLanguageTranslatesEveryTextWhole)
{
    const auto catalogues = shippedCatalogues();
    const auto pseudo = std::find_if(catalogues.begin(), catalogues.end(),
                                     [](const TranslationCatalogue& c) { return c.language == "qps"; });
    ASSERT_NE(pseudo, catalogues.end());
    std::set<std::string> languages;
    for (const TranslationCatalogue& catalogue : catalogues) {
        languages.insert(std::string(catalogue.language));
        SCOPED_TRACE(std::string(catalogue.language));
        ASSERT_EQ(catalogue.texts.size(), pseudo->texts.size());
        for (std::size_t i = 0; i < catalogue.texts.size(); ++i) {
            const TranslatedText& t = catalogue.texts[i];
            EXPECT_EQ(t.english, pseudo->texts[i].english);
            EXPECT_EQ(fieldsOf(t.wideText), fieldsOf(t.wideEnglish)) << platform::toUtf8(t.wideEnglish);
            EXPECT_EQ(platform::toUtf8(t.wideText), t.text);
            EXPECT_EQ(platform::toUtf8(t.wideEnglish), t.english);
            EXPECT_FALSE(t.text.empty());
        }
    }
    EXPECT_EQ(languages, (std::set<std::string>{"de", "es", "fr", "ja", "ko", "pl", "pt_BR", "qps", "ru", "zh_CN"}));
}

// Every line of a pseudo-translated text is 40 % longer than its English
// (in characters), and its fields are left as they are.
TEST(Translation, ThePseudoTranslationLengthensEveryLine)
{
    const auto catalogues = shippedCatalogues();
    const auto pseudo = std::find_if(catalogues.begin(), catalogues.end(),
                                     [](const TranslationCatalogue& c) { return c.language == "qps"; });
    ASSERT_NE(pseudo, catalogues.end());
    for (const TranslatedText& t : pseudo->texts) {
        SCOPED_TRACE(platform::toUtf8(t.wideEnglish));
        std::wstring_view english = t.wideEnglish;
        std::wstring_view text = t.wideText;
        while (true) {
            const std::size_t e = english.find(L'\n');
            const std::size_t p = text.find(L'\n');
            EXPECT_GE(text.substr(0, p).size() * 5, english.substr(0, e).size() * 7);
            if (e == std::wstring_view::npos || p == std::wstring_view::npos) {
                EXPECT_EQ(e, p);
                break;
            }
            english.remove_prefix(e + 1);
            text.remove_prefix(p + 1);
        }
    }
}

} // namespace
} // namespace orvendal
