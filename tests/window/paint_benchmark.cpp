// One full paint of the launcher window (every layer into the back buffer)
// at the two reference heights, in the busiest view: news, both bars, menu.

#include <benchmark/benchmark.h>

#include "window_fixture.h"

namespace orvendal {
namespace {

void fillBusyView(LauncherWindow& w)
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
}

void paintAt(benchmark::State& state, std::int32_t windowHeight, bool about)
{
    test::TestWindow w(test::screenForWindowHeight(windowHeight));
    fillBusyView(*w);
    w->overlayVisible = about;
    w->aboutMode = about;
    for (auto _ : state)
        w->paint();
    state.SetLabel(std::to_string(w->width) + "x" + std::to_string(w->height));
}

void MainView540(benchmark::State& state) { paintAt(state, 540, false); }
void MainView1080(benchmark::State& state) { paintAt(state, 1080, false); }
void AboutView540(benchmark::State& state) { paintAt(state, 540, true); }
void AboutView1080(benchmark::State& state) { paintAt(state, 1080, true); }

BENCHMARK(MainView540)->Unit(benchmark::kMillisecond);
BENCHMARK(MainView1080)->Unit(benchmark::kMillisecond);
BENCHMARK(AboutView540)->Unit(benchmark::kMillisecond);
BENCHMARK(AboutView1080)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvendal

BENCHMARK_MAIN();
