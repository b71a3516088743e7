// Keyboard use: a focus that Tab moves through the widgets of the input
// view (the arrows through the open menu's), Enter and Space to click,
// Escape to close, keys to scroll About. Like the pointer, keys only change
// the widgets and the views and invalidate; the tick acts on clicks. A key
// that comes while a click waits for the tick waits as well, so that it
// acts on the view the click leads to, as the player saw it coming.

#include "window/launcher_window.h"

#include <algorithm>

namespace orvendal {
namespace {

// Lines one Page Up or Page Down moves: the box's last lines stay in view.
constexpr std::int32_t aboutPageLines = LauncherWindow::aboutVisibleTail - 1;

} // namespace

std::optional<WidgetId> LauncherWindow::focusedWidget() const
{
    if (!focus_ || widget(*focus_).disabled())
        return std::nullopt;
    const std::vector<WidgetId> widgets = widgetsOf(inputView());
    if (std::find(widgets.begin(), widgets.end(), *focus_) == widgets.end())
        return std::nullopt;
    return focus_;
}

std::optional<platform::RectF> LauncherWindow::focusRing()
{
    const std::optional<WidgetId> focused = focusedWidget();
    if (!focused)
        return std::nullopt;
    return widget(*focused).focusRect(canvas_->backGraphics, *canvas_);
}

void LauncherWindow::setFocus(std::optional<WidgetId> widget)
{
    if (widget == focus_)
        return;
    if (focus_)
        invalidate(button(*focus_).focusArea(), false);
    focus_ = widget;
    if (focus_)
        invalidate(button(*focus_).focusArea(), false);
}

void LauncherWindow::moveFocus(bool backwards)
{
    std::vector<WidgetId> ring;
    for (WidgetId id : widgetsOf(inputView()))
        if (!widget(id).disabled())
            ring.push_back(id);
    if (ring.empty()) {
        setFocus(std::nullopt);
        return;
    }
    const auto at = focus_ ? std::find(ring.begin(), ring.end(), *focus_) : ring.end();
    if (at == ring.end()) {
        setFocus(backwards ? ring.back() : ring.front());
        return;
    }
    const auto index = static_cast<std::size_t>(at - ring.begin());
    const std::size_t next = backwards ? (index + ring.size() - 1) % ring.size() : (index + 1) % ring.size();
    setFocus(ring[next]);
}

void LauncherWindow::moveFocusInMenu(bool down)
{
    // The gear and the items below it, top to bottom; the ends stop.
    std::vector<WidgetId> column{WidgetId::Menu};
    for (WidgetId item : widgetsOf(View::Main))
        if (item >= WidgetId::Repair && item <= WidgetId::Branch6 && !widget(item).disabled())
            column.push_back(item);
    const auto at = focus_ ? std::find(column.begin(), column.end(), *focus_) : column.end();
    if (at == column.end()) {
        setFocus(down ? column[std::min<std::size_t>(1, column.size() - 1)] : column.back());
        return;
    }
    if (down && at + 1 != column.end())
        setFocus(*(at + 1));
    else if (!down && at != column.begin())
        setFocus(*(at - 1));
}

void LauncherWindow::followFocus()
{
    if (!focus_ || focusedWidget())
        return;
    if (inputView() == View::Main) {
        // Back from an overlay or the menu: the step the player most likely
        // takes next.
        if (nextStep_ == NextStep::Repair)
            setFocus(WidgetId::RepairStep);
        else if (nextStep_ == NextStep::RunAgain)
            setFocus(WidgetId::RunAgainStep);
        else if (!playButton.disabled())
            setFocus(WidgetId::Play);
        else
            setFocus(WidgetId::Menu);
        return;
    }
    for (WidgetId id : widgetsOf(inputView()))
        if (!widget(id).disabled()) {
            setFocus(id);
            return;
        }
    setFocus(std::nullopt);
}

void LauncherWindow::scrollAboutBy(std::int32_t lines)
{
    const std::int32_t before = aboutScroll_;
    aboutScroll_ += lines;
    clampAboutScroll();
    if (aboutScroll_ != before)
        invalidateAboutArea();
}

void LauncherWindow::serveHeldKeys()
{
    while (!heldKeys_.empty() && !clickWaits()) {
        const KeyPress key = heldKeys_.front();
        heldKeys_.pop_front();
        onKey(key);
    }
}

void LauncherWindow::onKey(const KeyPress& k)
{
    using platform::Key;
    const View view = inputView();
    switch (k.key) {
    case Key::Tab:
        moveFocus(k.shift);
        return;
    case Key::Enter:
    case Key::Space:
        // Held down, a key clicks once.
        if (k.repeat)
            return;
        if (const std::optional<WidgetId> focused = focusedWidget())
            button(*focused).click();
        else if (k.key == Key::Enter && view == View::Main && !playButton.disabled())
            playButton.click();
        return;
    case Key::Escape:
        if (k.repeat)
            return;
        if (view == View::About)
            continueButton.click();
        else if (view == View::CloseQuestion)
            keepUpdatingButton.click();
        else if (view == View::BranchQuestion)
            keepBranchButton.click();
        else if (view == View::Main && menuOpen())
            closeMenu();
        // The failed-files report waits for one of its answers.
        return;
    case Key::Up:
    case Key::Down:
        if (view == View::Main && menuOpen()) {
            moveFocusInMenu(k.key == Key::Down);
            return;
        }
        if (view == View::About)
            scrollAboutBy(k.key == Key::Up ? -1 : 1);
        return;
    case Key::PageUp:
    case Key::PageDown:
    case Key::Home:
    case Key::End:
        if (view != View::About)
            return;
        if (k.key == Key::PageUp)
            scrollAboutBy(-aboutPageLines);
        else if (k.key == Key::PageDown)
            scrollAboutBy(aboutPageLines);
        else if (k.key == Key::Home)
            scrollAboutBy(-aboutScroll_);
        else
            scrollAboutBy(aboutScrollLimit() - aboutScroll_);
        return;
    case Key::Other:
        return;
    }
}

} // namespace orvendal
