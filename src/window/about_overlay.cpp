// The overlays: a dark veil over the whole window with the About text
// (scrollable), the patcher's failed-files report and its answers, or the
// question a close asks while files are checked or updated, or the one a
// choice of another branch asks.

#include "settings/translation.h"
#include "window/launcher_window.h"

#include <algorithm>
#include <string_view>

namespace orvendal {
namespace {

// The report and the close question: the window veiled, the text centred
// above the overlay's buttons.
void paintVeiledText(platform::Graphics& g, const Canvas& c, const Layout& l, std::wstring_view text)
{
    const auto e = static_cast<float>(l.iconSize);
    const auto W = static_cast<float>(l.width);
    const auto H = static_cast<float>(l.height);
    g.fillRectangle(c.veilBrush, {0, 0, W, H});
    g.drawString(text, c.baseFont, c.whiteBrush, {e, e, W - 2 * e, H - 3 * e}, c.centreFormat);
}

} // namespace

std::int32_t LauncherWindow::countAboutLines()
{
    aboutLineCount_ = static_cast<std::int32_t>(aboutLines_.size());
    return aboutLineCount_;
}

std::int32_t LauncherWindow::aboutScrollLimit() const
{
    // A text that fits entirely has nothing to scroll.
    return std::max(aboutLineCount_ - aboutVisibleTail, 0);
}

platform::RectF LauncherWindow::aboutThumbRect() const
{
    const platform::Rect& track = layout_.overlayRect;
    const std::int32_t trackHeight = track.height();
    const auto barWidth = static_cast<std::int32_t>(0.01 * layout_.width);
    const auto thumbHeight = static_cast<std::int32_t>(0.1 * trackHeight);
    const std::int32_t limit = aboutScrollLimit();
    const float fraction = limit > 0 ? static_cast<float>(aboutScroll_) / static_cast<float>(limit) : 0.0f;
    const auto offset = static_cast<std::int32_t>(fraction * static_cast<float>(trackHeight - thumbHeight));
    return {static_cast<float>(track.right), static_cast<float>(offset + track.top), static_cast<float>(barWidth),
            static_cast<float>(thumbHeight)};
}

void LauncherWindow::clampAboutScroll()
{
    aboutScroll_ = std::max(aboutScroll_, 0);
    aboutScroll_ = std::min(aboutScroll_, aboutScrollLimit());
}

void LauncherWindow::invalidateAboutArea()
{
    const platform::Rect& track = layout_.overlayRect;
    invalidate({track.left, track.top, layout_.width, track.bottom}, true);
}

void LauncherWindow::scrollAboutTo(std::int32_t y)
{
    const platform::Rect& track = layout_.overlayRect;
    std::int32_t p = y - thumbGrabOffset_;
    p = std::max(p, track.top);
    p = std::min(p, track.bottom);
    aboutScroll_ = static_cast<std::int32_t>(static_cast<float>(p - track.top) / static_cast<float>(track.height()) *
                                             static_cast<float>(aboutLineCount_));
    clampAboutScroll();
    invalidateAboutArea();
}

void LauncherWindow::onWheel(std::int32_t delta)
{
    if (inputView() != View::About)
        return;
    // Two lines a notch, whatever the notch's size.
    aboutScroll_ += delta > 0 ? -2 : 2;
    clampAboutScroll();
    invalidateAboutArea();
}

void LauncherWindow::paintOverlay(platform::Graphics& g, View view)
{
    switch (view) {
    case View::CloseQuestion:
        paintVeiledText(g, *canvas_, layout_, translate(closeQuestionText));
        break;
    case View::Report:
        paintVeiledText(g, *canvas_, layout_, reportText_);
        break;
    case View::BranchQuestion:
        paintVeiledText(g, *canvas_, layout_, branchQuestion_);
        break;
    case View::About:
        paintAboutScreen(g);
        break;
    case View::Main:
    case View::Menu:
        return;
    }
    paintWidgets(g, view);
}

void LauncherWindow::paintAboutScreen(platform::Graphics& g)
{
    const Canvas& c = *canvas_;
    const auto e = static_cast<float>(layout_.iconSize);
    const auto W = static_cast<float>(layout_.width);
    const auto H = static_cast<float>(layout_.height);
    const platform::RectF textBox{e, e, W - 2 * e, H - 3 * e};
    // The frame lies under the veil and shows only faintly through it.
    g.drawRectangle(c.whitePen, textBox);
    g.fillRectangle(c.veilBrush, {0, 0, W, H});

    countAboutLines();
    std::wstring visible;
    for (std::int32_t n = std::max(aboutScroll_ + 1, 1); n <= aboutScroll_ + aboutVisibleLines && n <= aboutLineCount_;
         ++n) {
        visible += aboutLines_[static_cast<std::size_t>(n - 1)];
        visible += L'\n';
    }
    g.drawString(visible, c.smallFont, c.whiteBrush, textBox, platform::StringFormat{});

    const platform::Rect& track = layout_.overlayRect;
    const auto barWidth = static_cast<std::int32_t>(0.01 * layout_.width);
    g.fillRectangle(c.dimWhiteBrush, {static_cast<float>(track.right + barWidth / 2), static_cast<float>(track.top), 1,
                                      static_cast<float>(track.height())});
    g.fillRectangle(c.lightGreyBrush, aboutThumbRect());
}

} // namespace orvendal
