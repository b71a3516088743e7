/*
 * Asks Windows for the user's preferred display languages and returns their names as UTF-8 in the
 * system's order, with the single default interface language as a fallback.
 */
#include "platform/ui_language.h"

#include "platform/text_encoding.h"

#include <windows.h>

namespace orvendal::platform {

std::vector<std::string> userInterfaceLanguages()
{
    std::vector<std::string> languages;
    ULONG count = 0;
    ULONG size = 0;
    // The call without a buffer only reports the size needed; if either call fails, the list stays
    // empty and the fallback below runs.
    if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::wstring names(size, L'\0');
        if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            // A list of names, each ended by a null, the list by another.
            for (std::size_t start = 0; start < names.size() && names[start] != L'\0';) {
                const std::size_t end = names.find(L'\0', start);
                languages.push_back(toUtf8(names.substr(start, end - start)));
                // "de-DE\0en-US\0\0" gives starts 0 and 6; the null at 12 ends the loop.
                start = end + 1;
            }
        }
    }
    if (languages.empty()) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        if (::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) >
            0)
            languages.push_back(toUtf8(name));
    }
    return languages;
}

} // namespace orvendal::platform
