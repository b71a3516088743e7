// One full paint of the launcher window (every layer into the back buffer)
// at the two reference heights, in the busiest view, for the Windows build
// (no benchmark library there): milliseconds per paint beside the anchor,
// one copy of the background into the back buffer, which every paint starts
// with. Run by hand under Wine with a display:
//   wine-test-host --display -- bench_window_paint.exe

#include <chrono>
#include <cstdio>

#include "busy_view.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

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
            test::fillBusyView(*w);
            if (about)
                w->openAbout();
            const double paint = millisecondsPer([&] { w->paint(); });
            // The anchor: the background alone, into a buffer of the window's size.
            platform::Bitmap buffer(w->layout().width, w->layout().height);
            platform::Graphics graphics(buffer);
            const double background =
                millisecondsPer([&] { graphics.drawCachedBitmap(*w->canvas().backgroundImage, 0, 0); });
            std::printf("%-8s %6d %14.2f %18.2f\n", about ? "About" : "main", height, paint, background);
        }
    }
    return 0;
}
