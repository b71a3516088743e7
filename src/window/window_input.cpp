// The window procedure: pointer input is routed to the widgets of the current
// view. Input only changes flags and invalidates; the tick acts on clicks.

#include "window/launcher_window.h"

namespace orvendal {

void LauncherWindow::windowProc(const platform::WindowEvent& event)
{
    using Type = platform::WindowEventType;
    switch (event.type) {
    case Type::MouseMove:
        onPointerMove(event.x, event.y);
        window->setCursor(currentCursor());
        break;
    case Type::LeftButtonDown:
        onPointerDown(event.x, event.y);
        break;
    case Type::LeftButtonUp:
        onPointerUp(event.x, event.y);
        break;
    case Type::MouseWheel:
        onWheel(event.wheelDelta);
        break;
    case Type::CloseRequest:
        // The window goes at once; the main loop ends on `running`.
        window->hide();
        running = false;
        break;
    case Type::Expose:
        invalidate(clientRect, false);
        break;
    case Type::FocusGained:
    case Type::FocusLost:
    case Type::Activation:
    case Type::Other:
        break;
    }
}

bool LauncherWindow::isCaptionDragPoint(std::int32_t x, std::int32_t y) const
{
    const std::int32_t limit = overlayVisible ? width : minimizeButton.x;
    return y < titleBarHeight && x < limit;
}

const platform::SystemCursor& LauncherWindow::currentCursor() const
{
    if (overlayVisible)
        return canvas->arrowCursor;
    for (std::int32_t i = 0; i < newsCount; ++i)
        if (newsPanels[static_cast<std::size_t>(i)].hovered)
            return canvas->handCursor;
    return canvas->arrowCursor;
}

void LauncherWindow::onPointerMove(std::int32_t x, std::int32_t y)
{
    if (overlayVisible && aboutMode) {
        continueButton.onMouseMove(*this, x, y);
        if (thumbDragging)
            scrollAboutTo(y);
        return;
    }
    if (overlayVisible && messageMode) {
        for (ImageButton* button : {&continueAnywayButton, &retryButton, &retryElevatedButton})
            button->onMouseMove(*this, x, y);
        return;
    }
    if (overlayVisible)
        return;
    for (ImageButton* button : {&closeButton, &menuButton, &minimizeButton, &playButton})
        button->onMouseMove(*this, x, y);
    for (NewsPanel& panel : newsPanels)
        panel.onMouseMove(*this, x, y);
    if (menuOpen) {
        repairButton.onMouseMove(*this, x, y);
        aboutButton.onMouseMove(*this, x, y);
    }
}

void LauncherWindow::onPointerDown(std::int32_t x, std::int32_t y)
{
    // A press in the title strip moves the window; the platform's hit test
    // (isCaptionDragPoint) takes those presses before they arrive here.
    if (overlayVisible && aboutMode) {
        continueButton.onMouseDown(*this, x, y);
        const platform::RectF thumb = aboutThumbRect();
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        if (thumb.x <= fx && fx < thumb.x + thumb.width && thumb.y <= fy && fy < thumb.y + thumb.height) {
            thumbDragging = true;
            thumbGrabOffset = static_cast<std::int32_t>(fy - thumb.y);
        }
        return;
    }
    if (overlayVisible && messageMode) {
        for (ImageButton* button : {&continueAnywayButton, &retryButton, &retryElevatedButton})
            button->onMouseDown(*this, x, y);
        return;
    }
    if (overlayVisible)
        return;
    for (ImageButton* button : {&closeButton, &menuButton, &minimizeButton, &playButton})
        button->onMouseDown(*this, x, y);
    for (NewsPanel& panel : newsPanels)
        panel.onMouseDown(*this, x, y);
    if (menuOpen) {
        repairButton.onMouseDown(*this, x, y);
        aboutButton.onMouseDown(*this, x, y);
    }
}

void LauncherWindow::onPointerUp(std::int32_t x, std::int32_t y)
{
    if (overlayVisible && aboutMode) {
        continueButton.onMouseUp(*this, x, y);
        if (thumbDragging) {
            // The end of a drag is never also a click on the track.
            thumbDragging = false;
            return;
        }
        const double trackX = overlayRect.right;
        if (trackX <= x && x < trackX + 0.01 * width && overlayRect.top <= y && y < overlayRect.bottom) {
            thumbGrabOffset = 0;
            scrollAboutTo(y);
        }
        return;
    }
    if (overlayVisible && messageMode) {
        for (ImageButton* button : {&continueAnywayButton, &retryButton, &retryElevatedButton})
            button->onMouseUp(*this, x, y);
        return;
    }
    if (overlayVisible)
        return;
    for (ImageButton* button : {&closeButton, &menuButton, &minimizeButton, &playButton})
        button->onMouseUp(*this, x, y);
    for (NewsPanel& panel : newsPanels)
        panel.onMouseUp(*this, x, y);
    // A release outside the menu closes it, except the gear's own release,
    // which the tick turns into a toggle.
    if (!menuButton.clicked && !pointInMenu(static_cast<float>(x), static_cast<float>(y))) {
        menuOpen = false;
        invalidate(contentRect, true);
    }
    if (menuOpen) {
        repairButton.onMouseUp(*this, x, y);
        aboutButton.onMouseUp(*this, x, y);
    }
}

bool LauncherWindow::pointInMenu(float px, float py) const
{
    // Even-odd rule.
    bool inside = false;
    const std::size_t count = menuPolygon.size();
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const platform::PointF& a = menuPolygon[i];
        const platform::PointF& b = menuPolygon[j];
        if ((a.y > py) != (b.y > py) && px < (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace orvendal
