#pragma once
// The copyright notices and licence terms that the libraries and the typeface
// linked into this build ask to be shown, composed at configure time from
// resources/notices (the build lists which). Ends with a line feed.

#include <string_view>

namespace orvendal {

std::wstring_view thirdPartyNotices();

} // namespace orvendal
