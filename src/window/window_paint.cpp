// The whole frame, bottom to top: background, title strip, title-strip
// buttons and Play, news panels, settings menu, progress bars, status or
// info box, title, overlay.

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

    closeButton.draw(g);
    menuButton.draw(g);
    minimizeButton.draw(g);
    playButton.draw(g);
    for (std::int32_t i = 0; i < newsCount; ++i)
        newsPanels[static_cast<std::size_t>(i)].drawPanel(g, c);
    if (menuOpen)
        paintMenu(g);

    for (const ProgressBar* bar : {&fileProgressBar, &totalProgressBar}) {
        bar->drawBar(g, c.panelBrush);
        bar->drawText(g, c.baseFont, c.whiteBrush);
    }
    paintStatusArea(g);
    g.drawString(title, c.baseFont, c.whiteBrush, platform::PointF{3, -1});
    if (overlayVisible)
        paintOverlay(g);
}

void LauncherWindow::paintMenu(platform::Graphics& g)
{
    const Canvas& c = *canvas;
    const std::int32_t e = iconSize;
    // The separator between the icon column and the labels lies under the
    // menu's fill and shows through it.
    const std::int32_t lineX = repairButton.x + e;
    g.drawLine(c.dimWhitePen, {lineX, repairButton.y}, {lineX, static_cast<std::int32_t>(menuPolygon[4].y)});
    g.fillPolygon(c.panelBrush, menuPolygon, platform::FillMode::Alternate);

    const float labelX = static_cast<float>(repairButton.x + e) + 0.08f * static_cast<float>(e);
    const float labelWidth = menuPolygon[2].x - labelX;
    auto label = [&](const ImageButton& item, const wchar_t* text) {
        item.draw(g);
        g.drawString(text, c.baseFont, c.dimWhiteBrush,
                     {labelX, static_cast<float>(item.y), labelWidth, static_cast<float>(e)}, c.leftMiddleFormat);
    };
    label(repairButton, repairButton.disabled && patcher.repairMode ? L"Repairing..." : L"Repair installation");
    label(aboutButton, L"About");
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
