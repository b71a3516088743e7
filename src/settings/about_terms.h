#pragma once
// The deployment's text shown in About before the licences (the build's
// ORVENDAL_ABOUT_TEXT_FILE, compiled in at configure time). Ends with a line
// feed; holds no carriage return.

#include <string_view>

namespace orvendal {

std::wstring_view aboutTerms();

} // namespace orvendal
