#include "platform/windows_names.h"

#include <locale.h>
#include <wctype.h>

namespace orvendal::platform {

std::wstring upperCaseAsFileSystems(std::wstring_view text)
{
    // The C library's Unicode locale, whatever the process's own locale is.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        // Windows upper-cases UTF-16 units: nothing beyond U+FFFF, and only
        // into a unit of its own.
        if (c >= 0x10000 || !unicode)
            continue;
        const wint_t mapped = ::towupper_l(static_cast<wint_t>(c), unicode);
        if (mapped < 0x10000)
            c = static_cast<wchar_t>(mapped);
    }
    return upper;
}

} // namespace orvendal::platform
