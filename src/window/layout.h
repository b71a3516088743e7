#pragma once
// Where the window opens and where everything in it goes: one value,
// computed once from the display (placement) and the window height (layout).
// Nothing is moved later but the upper bar, which the launcher's own update
// shows in the lower row. Pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/string_format.h"
#include "platform/gui/video.h"

namespace orvendal {

// The most branches the settings menu lists (patcher/branches.h): below the
// other items, each one item high, they still end above the bottom band at
// the smallest window.
inline constexpr std::size_t maxBranchItems = 6;

// The window on its display: size, position and the main loop's pace.
struct WindowPlacement {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    // Hz, 30 to 240: what the display reports, 60 outside that range.
    std::int32_t refreshRate = 60;
    // The main loop's frame timer: 1000 / refreshRate, fraction dropped.
    std::int32_t frameIntervalMs = 16;
    // Half the screen height, at least 480; the width follows at 16:9.
    std::int32_t height = 0;
    // Centred on the display, wherever it lies on the screen (negative when
    // the window is larger than the display).
    std::int32_t posX = 0;
    std::int32_t posY = 0;
};

WindowPlacement placeOnDisplay(const platform::DisplayMetrics& display);

// One widget's place: its picture's rectangle, the extra hit width at its
// left edge, and where its label goes (an empty box: it has none).
struct WidgetPlace {
    platform::Rect rect;
    std::int32_t hitMarginLeft = 0;
    platform::RectF labelBox;
    platform::StringAlignment labelAlignment = platform::StringAlignment::Near;
};

struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float scale = 1.0f; // height / 1080: the factor of every picture
    std::int32_t titleBarHeight = 0;
    std::int32_t iconSize = 0;
    std::int32_t bottomBandHeight = 0;
    std::int32_t bottomBandTop = 0;
    std::int32_t margin = 0;
    std::int32_t textUnit = 0;
    std::int32_t fontPixels = 0;
    std::int32_t barHeight = 0;

    platform::Rect clientRect;
    platform::Rect barsRect;    // both progress rows, with room for the markers
    platform::Rect contentRect; // between the title strip and the bottom band
    platform::Rect overlayRect; // the About text's frame; its right edge is the scroll bar's x

    WidgetPlace closeButton;
    WidgetPlace menuButton; // one pixel lower than its neighbours
    WidgetPlace minimizeButton;
    WidgetPlace playButton;
    std::array<WidgetPlace, 3> newsPanels;
    platform::Rect fileBar;  // the upper row
    platform::Rect totalBar; // the lower row

    // The open settings menu: a pointer whose tip sits just below the gear,
    // on top of a box; 7 points. Without branch items (menuPolygonWith).
    std::array<platform::PointF, 7> menuPolygon;
    WidgetPlace repairButton;
    WidgetPlace aboutButton;
    WidgetPlace pauseButton;
    WidgetPlace speedLimitButton;
    // The branches a channel offers, one item each below the speed limit.
    std::array<WidgetPlace, maxBranchItems> branchButtons;

    // The overlays' answers: arrows at the bottom right with their labels
    // left of them, the others at the bottom left.
    WidgetPlace continueButton;
    WidgetPlace continueAnywayButton;
    WidgetPlace keepUpdatingButton;
    WidgetPlace retryButton;
    WidgetPlace retryElevatedButton;
    WidgetPlace copyListButton;
    WidgetPlace stopButton;
    // The branch question's answers: "No" where the close question keeps
    // updating, "Yes" where it stops.
    WidgetPlace keepBranchButton;
    WidgetPlace switchBranchButton;
    // The next step after a failed run, at the foot of the status row.
    WidgetPlace nextStepButton;
};

// Every position and size, by fixed proportions of `height`.
Layout layoutForHeight(std::int32_t height);

// The menu's outline when it lists `branchItems` branches (at most
// maxBranchItems): menuPolygon, its box longer by one item each.
std::array<platform::PointF, 7> menuPolygonWith(const Layout& layout, std::size_t branchItems);

} // namespace orvendal
