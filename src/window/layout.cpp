/*
 * Turns a display into the window's size and position, and a window height into the rectangle of
 * every widget. Both steps derive the width from the height by the same truncated product, so a
 * layout made for a placement's height is exactly as wide as that window. The layout is built in
 * sequence: icon size, bottom band and margin come first, and the widgets, menu and answers are
 * measured from them. Nothing is kept between calls.
 */
#include "window/layout.h"

#include <algorithm>

namespace orvendal {
namespace {

constexpr double aspectRatio = 1.7777777777777777;
constexpr std::int32_t minimumWindowHeight = 480;

// Drops the fraction toward zero, so -0.5 becomes 0 and a negative offset moves right or down, not
// left or up.
template <typename T>
std::int32_t truncated(T value)
{
    return static_cast<std::int32_t>(value);
}

// Rect holds edges, not sizes, so the width and height are added to the corner here.
platform::Rect box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    return {x, y, x + width, y + height};
}

WidgetPlace at(const platform::Rect& rect, std::int32_t hitMarginLeft = 0)
{
    return {rect, hitMarginLeft, {}, platform::StringAlignment::Near};
}

} // namespace

WindowPlacement placeOnDisplay(const platform::DisplayMetrics& display)
{
    WindowPlacement p;
    p.refreshRate = display.refreshRate;
    // This also protects the division below: a reported rate of 0 becomes 60. The rates let
    // through give intervals from 33 ms (30 Hz) down to 4 ms (240 Hz).
    if (p.refreshRate < 30 || p.refreshRate > 240)
        p.refreshRate = 60;
    p.frameIntervalMs = 1000 / p.refreshRate;
    p.screenWidth = display.screenWidth;
    p.screenHeight = display.screenHeight;
    // A 1366 x 768 display would give 384, so the minimum of 480 holds; the width is then 853 and
    // the corner lands at (256, 144).
    p.height = std::max(truncated(0.5 * p.screenHeight), minimumWindowHeight);
    const std::int32_t width = truncated(p.height * aspectRatio);
    // Centred on the primary display, wherever it lies on the screen.
    p.posX = display.screenX + truncated(0.5 * (p.screenWidth - width));
    p.posY = display.screenY + truncated(0.5 * (p.screenHeight - p.height));
    return p;
}

// The examples below use height 480, where W is 853, e 26, g 124 and m 12.
Layout layoutForHeight(std::int32_t height)
{
    Layout l;
    const std::int32_t H = height;
    const std::int32_t W = truncated(H * aspectRatio);
    l.height = H;
    l.width = W;
    // The divisor is a double because an integer division would give 0 for any height below 1080.
    l.scale = static_cast<float>(H / 1080.0);
    l.clientRect = {0, 0, W, H};
    l.textUnit = truncated(0.03 * H);
    // Multiplies before dividing, since 96 / 72 alone is 1 in integers: a text unit of 14 gives 18
    // pixels.
    l.fontPixels = l.textUnit * 96 / 72;
    l.titleBarHeight = l.iconSize = truncated(0.056 * H);
    const std::int32_t e = l.iconSize;

    l.closeButton = at(box(W - e, 0, e, e));
    l.menuButton = at(box(W - 2 * e, 1, e, e));
    l.minimizeButton = at(box(W - 3 * e, 0, e, e));

    l.bottomBandHeight = truncated(0.26 * H);
    l.bottomBandTop = H - l.bottomBandHeight;
    l.margin = truncated(0.1 * l.bottomBandHeight);
    const std::int32_t g = l.bottomBandHeight;
    const std::int32_t m = l.margin;

    const std::int32_t playHeight = g - m;
    const std::int32_t playWidth = truncated(playHeight * aspectRatio);
    // The bars end one margin left of this x, so a wider Play button shortens them.
    const std::int32_t playX = W - playWidth - m;
    l.playButton = at(box(playX, H - g, playWidth, playHeight));

    // What the title strip, the band and four margins leave is split in three: 282 / 3 = 94. The
    // panels then start at 40, 146 and 252, and the last ends at 346, above the band at 356.
    const std::int32_t panelHeight = (H - 4 * m - g - e) / 3;
    const std::int32_t panelWidth = truncated(panelHeight * 3.26923076923);
    for (std::int32_t i = 0; i < 3; ++i)
        l.newsPanels[static_cast<std::size_t>(i)] = at(box(m, m + i * (panelHeight + m) + e + 2, panelWidth, panelHeight));

    l.barHeight = (g - 2 * m) / 2;
    l.totalBar = {m, H - m - l.barHeight, playX - m, H - m};
    l.fileBar = {m, H - g, playX - m, H - g + l.barHeight};
    // A quarter of the bar height is added on both sides: 12.5 here, so barsRect runs from 0 to
    // 642 around bars from 12 to 630.
    const double q = 0.25 * (l.fileBar.bottom - l.fileBar.top);
    l.barsRect = {truncated(l.fileBar.left - q), l.fileBar.top, truncated(l.totalBar.right + q), l.totalBar.bottom};
    l.contentRect = {0, e, W, H - g};

    // The settings menu: a pointer whose tip sits just below the gear, on top
    // of a box from Q to R and from O to P.
    const std::int32_t half = e / 2;
    const auto L = static_cast<float>(l.menuButton.rect.left + 1 + half);
    const auto M = static_cast<float>(e / 3 + e);
    const float N = L + static_cast<float>(half);
    const float O = M + static_cast<float>(half);
    const auto R = static_cast<float>(W - m);
    // The box is four items high, one for each fixed entry. A further fixed entry must raise this
    // 4 and the 4 that offsets the branch items.
    const float P = O + static_cast<float>(4 * e);
    const auto Q = static_cast<float>(R - 0.25 * W);
    l.menuPolygon = {{{L, M}, {N, O}, {R, O}, {R, P}, {Q, P}, {Q, O}, {N - static_cast<float>(e), O}}};
    l.repairButton = at(box(truncated(Q), truncated(O), truncated(R - Q), e));
    l.aboutButton = at(box(truncated(Q), truncated(O + static_cast<float>(e)), truncated(R - Q), e));
    l.pauseButton = at(box(truncated(Q), truncated(O + static_cast<float>(2 * e)), truncated(R - Q), e));
    l.speedLimitButton = at(box(truncated(Q), truncated(O + static_cast<float>(3 * e)), truncated(R - Q), e));
    // The labels start a little right of the separator after the icon
    // column and are cut at the menu's right edge.
    const float labelX = static_cast<float>(l.repairButton.rect.left + e) + 0.08f * static_cast<float>(e);
    // Branch items continue where the box without branches ends: the first starts at 151 and the
    // sixth ends at 307.
    for (std::size_t i = 0; i < maxBranchItems; ++i)
        l.branchButtons[i] =
            at(box(truncated(Q), truncated(O + static_cast<float>((4 + static_cast<std::int32_t>(i)) * e)),
                   truncated(R - Q), e));
    for (WidgetPlace* item : {&l.repairButton, &l.aboutButton, &l.pauseButton, &l.speedLimitButton})
        item->labelBox = {labelX, static_cast<float>(item->rect.top), R - labelX, static_cast<float>(e)};
    for (WidgetPlace& item : l.branchButtons)
        item.labelBox = {labelX, static_cast<float>(item.rect.top), R - labelX, static_cast<float>(e)};

    l.overlayRect = {e, e, W - e, H - 2 * e};

    // The arrows' labels end at the arrow; their hit margins make them
    // clickable.
    const platform::Rect arrow = box(truncated(W - e - 0.75 * e), truncated(0.5 * e + H - 2 * e), e, e);
    l.continueButton = at(arrow, truncated(0.1 * W));
    l.continueAnywayButton = at(arrow, truncated(0.18 * W));
    l.keepUpdatingButton = at(arrow, truncated(0.18 * W));
    l.keepBranchButton = at(arrow, truncated(0.1 * W));
    for (WidgetPlace* answer : {&l.continueButton, &l.continueAnywayButton, &l.keepUpdatingButton, &l.keepBranchButton}) {
        // The box spans from the window's left edge to the arrow, and Far alignment pushes the
        // text against the arrow.
        answer->labelBox = {0, static_cast<float>(arrow.top), static_cast<float>(arrow.left), static_cast<float>(e)};
        answer->labelAlignment = platform::StringAlignment::Far;
    }
    // The retry labels start right of the icon, inside the buttons' wide
    // rectangles.
    const std::int32_t wide = truncated(0.4 * W + e);
    l.retryButton = at(box(truncated(0.8 * e), truncated(H - 1.5 * e), wide, e));
    // These copies are taken before any label box is set, so the loop below has to name them as
    // well.
    l.stopButton = l.retryButton;
    l.switchBranchButton = l.retryButton;
    l.retryElevatedButton = at(box(truncated(0.8 * e), truncated(H - 2.7 * e), wide, e));
    l.copyListButton = at(box(truncated(0.8 * e), truncated(H - 3.9 * e), wide, e));
    for (WidgetPlace* answer :
         {&l.retryButton, &l.stopButton, &l.switchBranchButton, &l.retryElevatedButton, &l.copyListButton})
        answer->labelBox = {1.8f * static_cast<float>(e), static_cast<float>(answer->rect.top),
                            0.5f * static_cast<float>(W), static_cast<float>(e)};

    // The next step sits at the foot of the status row, its message above it.
    const platform::Rect step = box(l.fileBar.left, l.totalBar.bottom - e, wide, e);
    l.nextStepButton = at(step);
    l.nextStepButton.labelBox = {static_cast<float>(step.left + e), static_cast<float>(step.top),
                                 static_cast<float>(l.fileBar.right - step.left - e), static_cast<float>(e)};
    return l;
}

std::array<platform::PointF, 7> menuPolygonWith(const Layout& layout, std::size_t branchItems)
{
    std::array<platform::PointF, 7> polygon = layout.menuPolygon;
    // Points 3 and 4 are the box's bottom corners.
    const float longer = static_cast<float>(std::min(branchItems, maxBranchItems)) * static_cast<float>(layout.iconSize);
    polygon[3].y += longer;
    polygon[4].y += longer;
    return polygon;
}

} // namespace orvendal
