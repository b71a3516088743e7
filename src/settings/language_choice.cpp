/*
 * Turns system language tags into catalogue names and picks the one a player gets.
 * languageCandidates splits a tag into language and region and lists the names to try; the other
 * two functions build on it, one by removing English, the other by trying each preference's
 * candidates in turn. Nothing is kept between calls.
 */
#include "settings/language_choice.h"

#include <algorithm>
#include <cctype>

namespace orvendal {

namespace {

bool allLetters(std::string_view part)
{
    return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c); });
}

bool allDigits(std::string_view part)
{
    return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::vector<std::string> languageCandidates(std::string_view tag)
{
    // POSIX locale names carry a code set and a modifier the language does
    // not depend on: "de_DE.UTF-8@euro".
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::vector<std::string_view> parts;
    // The <= lets an empty tag still yield one empty part, so parts[0] below always exists.
    for (std::size_t start = 0; start <= tag.size();) {
        const std::size_t end = std::min(tag.find_first_of("_-", start), tag.size());
        parts.push_back(tag.substr(start, end - start));
        start = end + 1;
    }
    const std::string language = lower(parts[0]);
    if (language.size() < 2 || language.size() > 3 || !allLetters(language))
        return {std::string(englishLanguage)};
    std::string region;
    // The first part that gives a region ends the search: "zh-Hant-HK" becomes zh_TW and HK is
    // never read, while "sr-Latn-RS" passes over Latn and becomes sr_RS.
    for (std::size_t i = 1; i < parts.size() && region.empty(); ++i) {
        const std::string_view part = parts[i];
        if (part.size() == 4 && allLetters(part)) {
            if (language == "zh")
                region = lower(part) == "hant" ? "TW" : "CN";
        } else if ((part.size() == 2 && allLetters(part)) || (part.size() == 3 && allDigits(part))) {
            region = upper(part);
        }
    }
    if (region.empty())
        return {language};
    return {language + "_" + region, language};
}

std::vector<std::string> languageCandidatesBeyondEnglish(std::string_view language)
{
    std::vector<std::string> candidates = languageCandidates(language);
    std::erase_if(candidates, [](const std::string& c) { return c == englishLanguage || c.starts_with("en_"); });
    return candidates;
}

std::string chooseLanguage(const std::vector<std::string>& preferences, const std::vector<std::string>& available,
                           std::string_view fixed)
{
    if (!fixed.empty())
        return std::string(fixed);
    // Preference order outranks an exact regional match: a later preference is looked at only when
    // no candidate of the earlier one is available.
    for (const std::string& preference : preferences) {
        for (const std::string& candidate : languageCandidates(preference)) {
            // English counts as available even when the list lacks it, so with preferences
            // "en-US", "de" the answer is "en" and German is not reached.
            if (candidate == englishLanguage ||
                std::find(available.begin(), available.end(), candidate) != available.end())
                return candidate;
        }
    }
    return std::string(englishLanguage);
}

} // namespace orvendal
