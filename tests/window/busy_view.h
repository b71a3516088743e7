#pragma once
// The busiest view of the launcher window, which the paint measurements draw:
// three news panels, both bars with labels, the menu open.

#include "window/launcher_window.h"

namespace orvendal::test {

inline void fillBusyView(LauncherWindow& w)
{
    w.patcher.newsText.set(L"Season of Embers\nThe volcanic isles open with new quests.\n12 March\nhttps://a.invalid\n"
                           L"Patch 1.8.2\nFaster loading.\n5 March\nhttps://b.invalid\n"
                           L"Maintenance\nThursday 06:00 to 09:00 UTC.\n28 February\nhttps://c.invalid\n");
    w.loadNews();
    w.statusText.clear();
    w.menuOpen = true;
    for (ProgressBar* bar : {&w.fileProgressBar, &w.totalProgressBar}) {
        bar->setVisible(true, w);
        bar->setProgress(45, 120, w);
    }
    w.fileProgressBar.setLabel({L"Updating: terrain_highlands_03.pak (12.48 MB/s)"}, w);
    w.totalProgressBar.setLabel({L"2 of 120 files done (45 of 1210 MB, 1 min 20 s remaining)"}, w);
}

} // namespace orvendal::test
