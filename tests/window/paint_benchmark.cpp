// One full paint of the launcher window (every layer into the back buffer)
// at the two reference heights, in the busiest view: news, both bars, menu.

#include <benchmark/benchmark.h>

#include "busy_view.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

void paintAt(benchmark::State& state, std::int32_t windowHeight, bool about)
{
    test::TestWindow w(test::screenForWindowHeight(windowHeight));
    test::fillBusyView(*w);
    if (about)
        w->openAbout();
    for (auto _ : state)
        w->paint();
    state.SetLabel(std::to_string(w->layout().width) + "x" + std::to_string(w->layout().height));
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
