// The overlay: a dark veil over the whole window with the About text
// (scrollable), the patcher's failed-files report and its answers, or the
// question a close asks while files are checked or updated.

#include "window/launcher_window.h"

#include "settings/build_settings.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace orvendal {
namespace {

// The About text's lines, split at line feeds; a final line feed ends the
// last line and does not start another. The text never changes.
const std::vector<std::wstring_view>& aboutLines()
{
    static const std::vector<std::wstring_view> lines = [] {
        std::vector<std::wstring_view> result;
        std::wstring_view rest = aboutText();
        while (!rest.empty()) {
            const std::size_t end = rest.find(L'\n');
            result.push_back(rest.substr(0, end));
            rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
        }
        return result;
    }();
    return lines;
}

// The report and the close question: the window veiled, the text centred
// above the overlay's buttons.
void paintVeiledText(platform::Graphics& g, const Canvas& c, std::int32_t iconSize, std::int32_t width,
                     std::int32_t height, std::wstring_view text)
{
    const auto e = static_cast<float>(iconSize);
    const auto W = static_cast<float>(width);
    const auto H = static_cast<float>(height);
    g.fillRectangle(c.veilBrush, {0, 0, W, H});
    g.drawString(text, c.baseFont, c.whiteBrush, {e, e, W - 2 * e, H - 3 * e}, c.centreFormat);
}

} // namespace

std::int32_t LauncherWindow::countAboutLines()
{
    aboutLineCount = static_cast<std::int32_t>(aboutLines().size());
    return aboutLineCount;
}

std::int32_t LauncherWindow::aboutScrollLimit() const
{
    // A text that fits entirely has nothing to scroll.
    return std::max(aboutLineCount - aboutVisibleTail, 0);
}

platform::RectF LauncherWindow::aboutThumbRect() const
{
    const std::int32_t trackHeight = layout.overlayRect.bottom - layout.overlayRect.top;
    const auto barWidth = static_cast<std::int32_t>(0.01 * layout.width);
    const auto thumbHeight = static_cast<std::int32_t>(0.1 * trackHeight);
    const std::int32_t limit = aboutScrollLimit();
    const float fraction = limit > 0 ? static_cast<float>(aboutScroll) / static_cast<float>(limit) : 0.0f;
    const auto offset = static_cast<std::int32_t>(fraction * static_cast<float>(trackHeight - thumbHeight));
    return {static_cast<float>(layout.overlayRect.right), static_cast<float>(offset + layout.overlayRect.top),
            static_cast<float>(barWidth), static_cast<float>(thumbHeight)};
}

void LauncherWindow::clampAboutScroll()
{
    aboutScroll = std::max(aboutScroll, 0);
    aboutScroll = std::min(aboutScroll, aboutScrollLimit());
}

void LauncherWindow::invalidateAboutArea()
{
    invalidate({layout.overlayRect.left, layout.overlayRect.top, layout.width, layout.overlayRect.bottom}, true);
}

void LauncherWindow::scrollAboutTo(std::int32_t y)
{
    const std::int32_t trackHeight = layout.overlayRect.bottom - layout.overlayRect.top;
    std::int32_t p = y - thumbGrabOffset;
    p = std::max(p, layout.overlayRect.top);
    p = std::min(p, layout.overlayRect.bottom);
    aboutScroll = static_cast<std::int32_t>(static_cast<float>(p - layout.overlayRect.top) / static_cast<float>(trackHeight) *
                                            static_cast<float>(aboutLineCount));
    clampAboutScroll();
    invalidateAboutArea();
}

void LauncherWindow::onWheel(std::int32_t delta)
{
    if (!(overlayVisible && aboutMode))
        return;
    // Two lines a notch, whatever the notch's size.
    aboutScroll += delta > 0 ? -2 : 2;
    clampAboutScroll();
    invalidateAboutArea();
}

void LauncherWindow::paintOverlay(platform::Graphics& g)
{
    if (closeQuestion)
        paintCloseQuestion(g);
    else if (messageMode)
        paintMessageScreen(g);
    else
        paintAboutScreen(g);
}

void LauncherWindow::paintMessageScreen(platform::Graphics& g)
{
    paintVeiledText(g, *canvas, layout.iconSize, layout.width, layout.height, patcher.reportText.get());
    paintWidgets(g, View::Message);
}

void LauncherWindow::paintCloseQuestion(platform::Graphics& g)
{
    paintVeiledText(g, *canvas, layout.iconSize, layout.width, layout.height, closeQuestionText);
    paintWidgets(g, View::Closing);
}

void LauncherWindow::paintAboutScreen(platform::Graphics& g)
{
    const Canvas& c = *canvas;
    const auto e = static_cast<float>(layout.iconSize);
    const auto W = static_cast<float>(layout.width);
    const auto H = static_cast<float>(layout.height);
    const platform::RectF textBox{e, e, W - 2 * e, H - 3 * e};
    // The frame lies under the veil and shows only faintly through it.
    g.drawRectangle(c.whitePen, textBox);
    g.fillRectangle(c.veilBrush, {0, 0, W, H});

    const std::vector<std::wstring_view>& lines = aboutLines();
    countAboutLines();
    std::wstring visible;
    for (std::int32_t n = std::max(aboutScroll + 1, 1); n <= aboutScroll + aboutVisibleLines && n <= aboutLineCount; ++n) {
        visible += lines[static_cast<std::size_t>(n - 1)];
        visible += L'\n';
    }
    g.drawString(visible, c.smallFont, c.whiteBrush, textBox, platform::StringFormat{});

    const std::int32_t trackHeight = layout.overlayRect.bottom - layout.overlayRect.top;
    const auto barWidth = static_cast<std::int32_t>(0.01 * layout.width);
    g.fillRectangle(c.dimWhiteBrush, {static_cast<float>(layout.overlayRect.right + barWidth / 2),
                                      static_cast<float>(layout.overlayRect.top), 1, static_cast<float>(trackHeight)});
    g.fillRectangle(c.lightGreyBrush, aboutThumbRect());

    paintWidgets(g, View::About);
}

} // namespace orvendal
