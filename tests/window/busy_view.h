#pragma once
// The busiest view of the launcher window, which the paint measurements draw:
// three news panels, both bars with labels, the menu open.

#include "window/launcher_window.h"

namespace orvendal::test {

inline void fillBusyView(LauncherWindow& w)
{
    w.showNews(L"Season of Embers\nThe volcanic isles open with new quests.\n12 March\nhttps://a.invalid\n"
               L"Patch 1.8.2\nFaster loading.\n5 March\nhttps://b.invalid\n"
               L"Maintenance\nThursday 06:00 to 09:00 UTC.\n28 February\nhttps://c.invalid\n");
    w.showProgress(ProgressRows::Both, L"");
    w.setFileBar({L"Updating: terrain_highlands_03.pak (12.48 MB/s)"}, 45, 120);
    w.setTotalBar(L"2 of 120 files done (45 of 1210 MB, 1 min 20 s remaining)", 45, 120);
    w.toggleMenu();
}

} // namespace orvendal::test
