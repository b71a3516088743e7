#include "settings/about_terms.h"
#include "settings/build_settings.h"
#include "settings/launcher_version_marker.h"
#include "settings/third_party_notices.h"

namespace orvendal {
namespace {

// Every launcher carries this once; the publisher reads it to check the
// launcher_version it publishes against the version the file was built with.
[[gnu::used]] const char launcherVersionMarker[] =
    ORVENDAL_LAUNCHER_VERSION_MARKER_PREFIX ORVENDAL_LAUNCHER_VERSION_DIGITS ORVENDAL_LAUNCHER_VERSION_MARKER_END;

} // namespace

const std::wstring& aboutText()
{
    static const std::wstring text = std::wstring(gameName) + L" v" + std::wstring(launcherVersionText) + L"\n" +
        std::wstring(aboutTerms()) + L"\n" + std::wstring(thirdPartyNotices());
    return text;
}

} // namespace orvendal
