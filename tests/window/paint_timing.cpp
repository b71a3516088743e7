// One full paint of the launcher window (every layer into the back buffer)
// at the two reference heights, in the busiest view, for the Windows build
// (no benchmark library there): milliseconds per paint beside the anchor,
// one copy of the background into the back buffer, which every paint starts
// with. Run by hand under Wine with a display:
//   wine-test-host --display -- bench_window_paint.exe

#include <chrono>
#include <cstdio>

#include "window_fixture.h"

namespace orvendal {
namespace {

void fillBusyView(LauncherWindow& w, bool about)
{
    w.patcher.newsText.set(L"Season of Embers\nThe volcanic isles open with new quests.\n12 March\nhttps://a.invalid\n"
                           L"Patch 1.8.2\nFaster loading.\n5 March\nhttps://b.invalid\n"
                           L"Maintenance\nThursday 06:00 to 09:00 UTC.\n28 February\nhttps://c.invalid\n");
    w.loadNews();
    w.statusText.clear();
    w.menuOpen = true;
    for (ProgressBar* bar : {&w.fileProgressBar, &w.totalProgressBar}) {
        bar->visible = true;
        bar->value = 45;
        bar->maximum = 120;
    }
    w.fileProgressBar.label = L"Updating: terrain_highlands_03.pak (12.48 MB/s)";
    w.totalProgressBar.label = L"File 3 of 120 (45 of 1210 MB, 7 minutes remaining)";
    w.overlayVisible = about;
    w.aboutMode = about;
}

template <typename Work>
double millisecondsPer(Work work)
{
    for (int i = 0; i < 3; ++i)
        work();
    constexpr int rounds = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace
} // namespace orvendal

int main()
{
    using namespace orvendal;
    std::printf("%-8s %6s %14s %18s\n", "view", "height", "paint (ms)", "background (ms)");
    for (bool about : {false, true}) {
        for (std::int32_t height : {540, 1080}) {
            test::TestWindow w(test::screenForWindowHeight(height));
            fillBusyView(*w, about);
            const double paint = millisecondsPer([&] { w->paint(); });
            const double background = millisecondsPer(
                [&] { w->canvas->backGraphics.drawCachedBitmap(*w->canvas->backgroundImage, 0, 0); });
            std::printf("%-8s %6d %14.2f %18.2f\n", about ? "About" : "main", height, paint, background);
        }
    }
    return 0;
}
