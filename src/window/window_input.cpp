// The window procedure: pointer input is routed to the widgets of the current
// view (widgetsOf). Input only changes flags and invalidates; the tick acts
// on clicks.

#include "window/launcher_window.h"

#include "platform/log.h"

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
    case Type::KeyDown:
        onKey(event.key, event.shift, event.repeat);
        break;
    case Type::CloseRequest:
        requestClose();
        break;
    case Type::Destroyed:
        running = false;
        break;
    case Type::Expose:
        invalidate(layout.clientRect, false);
        break;
    case Type::FocusGained:
    case Type::FocusLost:
    case Type::Activation:
    case Type::Other:
        break;
    }
}

void LauncherWindow::requestClose()
{
    // Asked already, or the window closes once the stopped run has ended.
    if (closeQuestion || stopping)
        return;
    // Closing mid-run would cut the files in work; a report holds the run
    // with nothing in transfer, and other phases lose nothing.
    const PatcherState state = patcher.state;
    if ((state == PatcherState::CheckingFiles || state == PatcherState::UpdatingFiles) && !patcher.reportPending) {
        platform::logLine("Close asked: Stop the update?");
        closeQuestion = true;
        overlayVisible = true;
        menuOpen = false;
        invalidate(layout.clientRect, true);
        followFocus();
        return;
    }
    // The window goes at once; the main loop ends on `running`.
    window->hide();
    running = false;
}

bool LauncherWindow::isCaptionDragPoint(std::int32_t x, std::int32_t y) const
{
    const std::int32_t limit = overlayVisible ? layout.width : minimizeButton.x();
    return y < layout.titleBarHeight && x < limit;
}

const platform::SystemCursor& LauncherWindow::currentCursor() const
{
    if (overlayVisible)
        return canvas->arrowCursor;
    for (std::int32_t i = 0; i < newsCount; ++i)
        if (newsPanels[static_cast<std::size_t>(i)].hovered())
            return canvas->handCursor;
    return canvas->arrowCursor;
}

void LauncherWindow::onPointerMove(std::int32_t x, std::int32_t y)
{
    for (const ViewWidget& widget : widgetsOf(currentView()))
        widget.button->onMouseMove(*this, x, y);
    if (currentView() == View::About && thumbDragging)
        scrollAboutTo(y);
}

void LauncherWindow::onPointerDown(std::int32_t x, std::int32_t y)
{
    // The pointer takes over from the keyboard: no focus ring meanwhile.
    setFocus(nullptr);
    // A press in the title strip moves the window; the platform's hit test
    // (isCaptionDragPoint) takes those presses before they arrive here.
    for (const ViewWidget& widget : widgetsOf(currentView()))
        widget.button->onMouseDown(*this, x, y);
    if (currentView() == View::About) {
        const platform::RectF thumb = aboutThumbRect();
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        if (thumb.x <= fx && fx < thumb.x + thumb.width && thumb.y <= fy && fy < thumb.y + thumb.height) {
            thumbDragging = true;
            thumbGrabOffset = static_cast<std::int32_t>(fy - thumb.y);
        }
    }
}

void LauncherWindow::onPointerUp(std::int32_t x, std::int32_t y)
{
    const View view = currentView();
    // A release outside the menu closes it before the widgets hear of it, so
    // that the menu's items take it only while the menu stays open. The
    // gear's own release is no such release: the tick turns it into a toggle.
    if (view == View::Main) {
        const bool onGear = menuButton.clickPending() || (!menuButton.disabled() && menuButton.contains(x, y));
        if (!onGear && !pointInMenu(static_cast<float>(x), static_cast<float>(y))) {
            menuOpen = false;
            invalidate(layout.contentRect, true);
        }
    }
    for (const ViewWidget& widget : widgetsOf(view))
        widget.button->onMouseUp(*this, x, y);
    if (view != View::About)
        return;
    if (thumbDragging) {
        // The end of a drag is never also a click on the track.
        thumbDragging = false;
        return;
    }
    const double trackX = layout.overlayRect.right;
    if (trackX <= x && x < trackX + 0.01 * layout.width && layout.overlayRect.top <= y && y < layout.overlayRect.bottom) {
        thumbGrabOffset = 0;
        scrollAboutTo(y);
    }
}

bool LauncherWindow::pointInMenu(float px, float py) const
{
    // Even-odd rule.
    bool inside = false;
    const auto& menuPolygon = layout.menuPolygon;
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
