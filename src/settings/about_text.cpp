#include "settings/build_settings.h"
#include "settings/third_party_notices.h"

namespace orvendal {
namespace {

// The terms of use; the notices of the libraries and the typeface this build
// ships follow them (thirdPartyNotices). Begins with a line feed.
constexpr std::wstring_view termsOfUse = LR"notice(
TERMS OF USE

The Orvendal launcher keeps your installation of the game up to date and starts the game.
It changes files only inside the directory in which it is installed, and it installs a
downloaded file only after checking it against a digest published in a document signed by
the game's publisher.

The launcher is provided "as is", without warranty of any kind, express or implied,
including but not limited to the warranties of merchantability, fitness for a particular
purpose and non-infringement. In no event shall its authors or distributors be liable for
any claim, damages or other liability, whether in an action of contract, tort or
otherwise, arising from, out of or in connection with the launcher or its use.

The game, its client and all of its content, including artwork, music, text, characters,
names and trade marks, belong to their publisher and its licensors. The launcher grants
you no rights in them. Your use of the game, including through this launcher, is subject
to the game's own terms of use and licence agreement.

)notice";

} // namespace

const std::wstring& aboutText()
{
    static const std::wstring text = std::wstring(L"Orvendal v") + std::wstring(launcherVersionText)
        + std::wstring(termsOfUse) + std::wstring(thirdPartyNotices());
    return text;
}

} // namespace orvendal
