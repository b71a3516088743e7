// The whole frame, bottom to top: background, title strip, progress bars,
// status or info box, the settings menu's box, the main view's widgets (the
// buttons, news panels and menu items) with the focus ring, title, overlay.
// None of these overlap but the bars' glowing markers, which reach under
// Play's picture.

#include "window/launcher_window.h"

namespace orvendal {
namespace {

platform::RectF rectF(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
}

} // namespace

void LauncherWindow::paint()
{
    Canvas& c = *canvas;
    platform::Graphics& g = c.backGraphics;
    g.drawCachedBitmap(*c.backgroundImage, 0, 0);
    g.fillRectangle(c.shadeBrush, rectF(0, 0, width, titleBarHeight + 1));

    for (const ProgressBar* bar : {&fileProgressBar, &totalProgressBar}) {
        bar->drawBar(g, c.panelBrush);
        bar->drawText(g, c.baseFont, c.whiteBrush);
    }
    paintStatusArea(g);
    if (menuOpen)
        paintMenu(g);
    paintWidgets(g, View::Main);
    g.drawString(title, c.baseFont, c.whiteBrush, platform::PointF{3, -1});
    if (overlayVisible)
        paintOverlay(g);
}

void LauncherWindow::paintMenu(platform::Graphics& g)
{
    const Canvas& c = *canvas;
    // The separator between the icon column and the labels lies under the
    // menu's fill and shows through it. The items are widgets of the view.
    const std::int32_t lineX = repairButton.x + iconSize;
    g.drawLine(c.dimWhitePen, {lineX, repairButton.y}, {lineX, static_cast<std::int32_t>(menuPolygon[4].y)});
    g.fillPolygon(c.panelBrush, menuPolygon, platform::FillMode::Alternate);
}

void LauncherWindow::paintStatusArea(platform::Graphics& g)
{
    const Canvas& c = *canvas;
    if (!statusText.empty()) {
        // Covers both progress rows.
        const platform::RectF box = rectF(fileProgressBar.left, barsRect.top, fileProgressBar.right - fileProgressBar.left,
                                          barsRect.bottom - barsRect.top);
        g.fillRectangle(c.panelBrush, box);
        g.drawString(statusText, c.baseFont, c.whiteBrush, box, c.centreFormat);
    } else if (infoBoxVisible) {
        // Occupies the upper progress row.
        const std::int32_t k = playButton.x - 2 * margin;
        const auto j = static_cast<std::int32_t>(0.02 * k);
        g.fillRectangle(c.panelBrush, rectF(margin, bottomBandTop, k, barHeight));
        g.drawString(infoText, c.baseFont, c.whiteBrush, rectF(margin + j, bottomBandTop, k - 2 * j, barHeight),
                     c.leftMiddleFormat);
    }
}

} // namespace orvendal
