// The window procedure: pointer input is routed to the widgets of the view
// that takes input (widgetsOf). Input only changes the widgets and the views
// and invalidates; the tick acts on clicks.

#include "window/launcher_window.h"

namespace orvendal {

void LauncherWindow::windowProc(const platform::WindowEvent& event)
{
    using Type = platform::WindowEventType;
    switch (event.type) {
    case Type::MouseMove:
        onPointerMove(event.x, event.y);
        window_->setCursor(currentCursor());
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
        if (!heldKeys_.empty() || clickWaits())
            heldKeys_.push_back({event.key, event.shift, event.repeat});
        else
            onKey({event.key, event.shift, event.repeat});
        break;
    case Type::CloseRequest:
        onCloseRequest();
        break;
    case Type::Destroyed:
        running_ = false;
        break;
    case Type::Expose:
        invalidate(layout_.clientRect, false);
        break;
    case Type::FocusGained:
    case Type::FocusLost:
    case Type::Activation:
    case Type::Other:
        break;
    }
}

void LauncherWindow::onCloseRequest()
{
    if (closeHandler_)
        closeHandler_();
    else
        closeNow();
}

bool LauncherWindow::isCaptionDragPoint(std::int32_t x, std::int32_t y) const
{
    const std::int32_t limit = views_.overlayShown() ? layout_.width : minimizeButton.x();
    return y < layout_.titleBarHeight && x < limit;
}

const platform::SystemCursor& LauncherWindow::currentCursor() const
{
    if (views_.overlayShown())
        return canvas_->arrowCursor;
    for (std::int32_t i = 0; i < newsCount_; ++i)
        if (newsPanels[static_cast<std::size_t>(i)].hovered())
            return canvas_->handCursor;
    return canvas_->arrowCursor;
}

void LauncherWindow::followPointerOutside()
{
    const platform::GlobalPointer pointer = platform::globalPointer();
    const platform::Point origin = window_->screenPosition();
    const std::int32_t px = pointer.x - origin.x;
    const std::int32_t py = pointer.y - origin.y;
    const platform::Rect& client = layout_.clientRect;
    if (px >= client.left && px < client.right && py >= client.top && py < client.bottom)
        return;
    const View view = inputView();
    for (ImageButton* widget : buttonsOf(view))
        widget->onPointerLeft(*this);
    if (view == View::About && thumbDragging_) {
        if (pointer.leftButtonDown)
            scrollAboutTo(py);
        else
            thumbDragging_ = false;
    }
}

void LauncherWindow::onPointerMove(std::int32_t x, std::int32_t y)
{
    const View view = inputView();
    for (ImageButton* widget : buttonsOf(view))
        widget->onMouseMove(*this, x, y);
    if (view == View::About && thumbDragging_)
        scrollAboutTo(y);
}

void LauncherWindow::onPointerDown(std::int32_t x, std::int32_t y)
{
    // The pointer takes over from the keyboard: no focus ring meanwhile.
    setFocus(std::nullopt);
    // A press in the title strip moves the window; the platform's hit test
    // (isCaptionDragPoint) takes those presses before they arrive here.
    const View view = inputView();
    for (ImageButton* widget : buttonsOf(view))
        widget->onMouseDown(*this, x, y);
    if (view == View::About) {
        const platform::RectF thumb = aboutThumbRect();
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        if (thumb.x <= fx && fx < thumb.x + thumb.width && thumb.y <= fy && fy < thumb.y + thumb.height) {
            thumbDragging_ = true;
            thumbGrabOffset_ = static_cast<std::int32_t>(fy - thumb.y);
        }
    }
}

void LauncherWindow::onPointerUp(std::int32_t x, std::int32_t y)
{
    const View view = inputView();
    // A release outside the menu closes it before the widgets hear of it, so
    // that the menu's items take it only while the menu stays open. The
    // gear's own release is no such release: the tick turns it into a toggle.
    // (The main view invalidates its content area on every such release,
    // whether or not the menu was open.)
    if (view == View::Main) {
        const bool onGear = menuButton.clickPending() || (!menuButton.disabled() && menuButton.contains(x, y));
        if (!onGear && !pointInMenu(static_cast<float>(x), static_cast<float>(y))) {
            closeView(View::Menu);
            invalidate(layout_.contentRect, true);
        }
    }
    for (ImageButton* widget : buttonsOf(view))
        widget->onMouseUp(*this, x, y);
    if (view != View::About)
        return;
    if (thumbDragging_) {
        // The end of a drag is never also a click on the track.
        thumbDragging_ = false;
        return;
    }
    const double trackX = layout_.overlayRect.right;
    if (trackX <= x && x < trackX + 0.01 * layout_.width && layout_.overlayRect.top <= y &&
        y < layout_.overlayRect.bottom) {
        thumbGrabOffset_ = 0;
        scrollAboutTo(y);
    }
}

std::array<platform::PointF, 7> LauncherWindow::menuPolygon() const
{
    return menuPolygonWith(layout_, branchCount_);
}

bool LauncherWindow::pointInMenu(float px, float py) const
{
    // Even-odd rule.
    bool inside = false;
    const auto polygon = menuPolygon();
    const std::size_t count = polygon.size();
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const platform::PointF& a = polygon[i];
        const platform::PointF& b = polygon[j];
        if ((a.y > py) != (b.y > py) && px < (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace orvendal
