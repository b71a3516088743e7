/*
 * Builds the version line on the first call and returns that same string afterwards.
 */
#include "app/build_settings.h"

namespace orvendal {

const std::wstring& aboutText()
{
    static const std::wstring text = std::wstring(L"Orvendal v") + std::wstring(launcherVersionText) + L"\n";
    return text;
}

} // namespace orvendal
