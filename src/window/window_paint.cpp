// The whole frame, bottom to top: background, title strip, progress bars,
// status or info box, the settings menu's box, the main view's widgets (the
// buttons, news panels and menu items) with the focus ring, title, overlay.
// None of these overlap but the bars' glowing markers, which reach under
// Play's picture. Under an overlay only the background, the strip and the
// title lie beneath its veil.

#include "window/launcher_window.h"

#include "window/text_fitting.h"

#include <algorithm>
#include <cmath>

namespace orvendal {
namespace {

platform::RectF rectF(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
}

} // namespace

void LauncherWindow::paint()
{
    Canvas& c = *canvas_;
    platform::Graphics& g = c.backGraphics;
    g.drawCachedBitmap(*c.backgroundImage, 0, 0);
    g.fillRectangle(c.shadeBrush, rectF(0, 0, layout_.width, layout_.titleBarHeight + 1));

    // The veil lets a tenth of what lies below through: texts beneath it
    // (progress labels, news, the status) would show between the overlay's
    // own lines, so the main view's contents are not drawn at all then.
    const bool overlay = views_.overlayShown();
    if (!overlay) {
        for (const ProgressBar* bar : {&fileProgressBar, &totalProgressBar}) {
            bar->drawBar(g, c.panelBrush);
            bar->drawText(g, c.baseFont, c.whiteBrush);
        }
        paintStatusArea(g);
        if (menuOpen())
            paintMenu(g);
        paintWidgets(g, View::Main);
    }
    g.drawString(title_, c.baseFont, c.whiteBrush, platform::PointF{3, -1});
    // Each overlay veils the whole window: only the one that takes input is
    // seen.
    if (overlay)
        paintOverlay(g, inputView());
}

void LauncherWindow::paintMenu(platform::Graphics& g)
{
    const Canvas& c = *canvas_;
    // The separator between the icon column and the labels lies under the
    // menu's fill and shows through it. The items are widgets of the view.
    const std::array<platform::PointF, 7> polygon = menuPolygon();
    const std::int32_t lineX = repairButton.x() + layout_.iconSize;
    g.drawLine(c.dimWhitePen, {lineX, repairButton.y()}, {lineX, static_cast<std::int32_t>(polygon[4].y)});
    if (branchCount_ != 0) {
        // The branches are a group of their own below the other items.
        const std::int32_t top = branchButtons[0].y();
        g.drawLine(c.dimWhitePen, {repairButton.x(), top}, {static_cast<std::int32_t>(polygon[3].x), top});
    }
    g.fillPolygon(c.panelBrush, polygon, platform::FillMode::Alternate);
}

void LauncherWindow::paintStatusArea(platform::Graphics& g)
{
    const Canvas& c = *canvas_;
    const float padding = c.baseFont.pixels() / 3.0f; // drawString's sixth of the font size at either side
    if (!statusText_.empty()) {
        // Covers both progress rows, the text kept to the lines it has room for.
        // A next step takes the foot of the row.
        const platform::Rect& bars = layout_.barsRect;
        const platform::Rect& upper = layout_.fileBar;
        const std::int32_t bottom = nextStep_ == NextStep::None ? bars.bottom : layout_.nextStepButton.rect.top;
        const platform::RectF box = rectF(upper.left, bars.top, upper.width(), bottom - bars.top);
        g.fillRectangle(c.panelBrush, box);
        if (statusText_ != fittedStatusFor_ || box.height != fittedStatusHeight_ || !fittedStatusFont_) {
            // Lines measured one by one in the font the whole text is drawn
            // in, so that each still fits when drawn; a smaller size before
            // any of the text is left out.
            const std::wstring whole = withoutBreaks(statusText_);
            std::optional<platform::Font> fitted;
            fittingFont(c.baseFont, platform::FontStyle::Regular, [&](const platform::Font& size) {
                const platform::Font font = size.forText(statusText_);
                const MeasureText measure = [&](std::wstring_view text) { return g.measureString(text, font).width; };
                const float line = g.measureString(asOneLine(statusText_), font).height;
                const auto lines = static_cast<std::size_t>(std::max(1.0f, std::floor(box.height / line)));
                fittedStatus_.clear();
                for (const std::wstring& text : fitLines(statusText_, box.width - padding, lines, measure))
                    fittedStatus_ += (fittedStatus_.empty() ? L"" : L"\n") + text;
                fitted = font;
                return withoutBreaks(fittedStatus_) == whole;
            });
            fittedStatusFont_ = fitted;
            fittedStatusFor_ = statusText_;
            fittedStatusHeight_ = box.height;
        }
        const platform::StringFormat centredLines{platform::StringAlignment::Center, platform::StringAlignment::Center,
                                                  true};
        g.drawString(fittedStatus_, *fittedStatusFont_, c.whiteBrush, box, centredLines);
    } else if (infoBoxVisible_) {
        const MeasureText measure = [&](std::wstring_view text) { return g.measureString(text, c.baseFont).width; };
        // Occupies the upper progress row.
        const std::int32_t k = playButton.x() - 2 * layout_.margin;
        const auto j = static_cast<std::int32_t>(0.02 * k);
        g.fillRectangle(c.panelBrush, rectF(layout_.margin, layout_.bottomBandTop, k, layout_.barHeight));
        const platform::RectF box = rectF(layout_.margin + j, layout_.bottomBandTop, k - 2 * j, layout_.barHeight);
        const platform::StringFormat leftLine{platform::StringAlignment::Near, platform::StringAlignment::Center, true};
        g.drawString(fitLine(infoText_, box.width - padding, measure), c.baseFont, c.whiteBrush, box, leftLine);
    }
}

} // namespace orvendal
