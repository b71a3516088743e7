/*
 * Upper-cases a name with the invariant locale's mapping, one unit for one unit, and hands the
 * text back unchanged when the mapping fails.
 */
#include "platform/windows_names.h"

#include <windows.h>

namespace orvendal::platform {

std::wstring upperCaseAsFileSystems(std::wstring_view text)
{
    if (text.empty())
        return {};
    // Without LCMAP_LINGUISTIC_CASING the mapping is the file systems' own.
    std::wstring upper(text.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                       upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    // A failed call returns 0, which is never the size of the non-empty text here.
    if (length != static_cast<int>(text.size()))
        return std::wstring(text);
    return upper;
}

} // namespace orvendal::platform
