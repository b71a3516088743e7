// Keyboard use: a focus that Tab moves through the widgets of the current
// view, Enter and Space to click, Escape to close, keys to scroll About. Like
// the pointer, keys only set flags and invalidate; the tick acts on clicks.

#include "window/launcher_window.h"

#include <algorithm>

namespace orvendal {
namespace {

// Lines one Page Up or Page Down moves: the box's last lines stay in view.
constexpr std::int32_t aboutPageLines = LauncherWindow::aboutVisibleTail - 1;

} // namespace

ImageButton* LauncherWindow::focusedWidget()
{
    if (!focus || focus->disabled())
        return nullptr;
    for (const ViewWidget& widget : widgetsOf(currentView()))
        if (widget.button == focus)
            return focus;
    return nullptr;
}

void LauncherWindow::setFocus(ImageButton* widget)
{
    if (widget == focus)
        return;
    if (focus)
        invalidate(focus->focusArea(), false);
    focus = widget;
    if (focus)
        invalidate(focus->focusArea(), false);
}

void LauncherWindow::moveFocus(bool backwards)
{
    std::vector<ImageButton*> ring;
    for (const ViewWidget& widget : widgetsOf(currentView()))
        if (!widget.button->disabled())
            ring.push_back(widget.button);
    if (ring.empty()) {
        setFocus(nullptr);
        return;
    }
    const auto at = std::find(ring.begin(), ring.end(), focus);
    if (at == ring.end()) {
        setFocus(backwards ? ring.back() : ring.front());
        return;
    }
    const auto index = static_cast<std::size_t>(at - ring.begin());
    const std::size_t next = backwards ? (index + ring.size() - 1) % ring.size() : (index + 1) % ring.size();
    setFocus(ring[next]);
}

void LauncherWindow::followFocus()
{
    if (!focus || focusedWidget())
        return;
    std::vector<ViewWidget> widgets = widgetsOf(currentView());
    if (currentView() == View::Main) {
        // Back from an overlay or a menu item: where those are reached.
        setFocus(&menuButton);
        return;
    }
    for (const ViewWidget& widget : widgets)
        if (!widget.button->disabled()) {
            setFocus(widget.button);
            return;
        }
    setFocus(nullptr);
}

void LauncherWindow::scrollAboutBy(std::int32_t lines)
{
    const std::int32_t before = aboutScroll;
    aboutScroll += lines;
    clampAboutScroll();
    if (aboutScroll != before)
        invalidateAboutArea();
}

void LauncherWindow::onKey(platform::Key key, bool shift, bool repeat)
{
    using platform::Key;
    const View view = currentView();
    switch (key) {
    case Key::Tab:
        moveFocus(shift);
        return;
    case Key::Enter:
    case Key::Space:
        // Held down, a key clicks once.
        if (repeat)
            return;
        if (ImageButton* focused = focusedWidget()) {
            focused->click();
        } else if (key == Key::Enter && view == View::Main && !playButton.disabled()) {
            playButton.click();
        }
        return;
    case Key::Escape:
        if (repeat)
            return;
        if (view == View::About) {
            continueButton.click();
        } else if (view == View::Closing) {
            keepUpdatingButton.click();
        } else if (view == View::Main && menuOpen) {
            menuOpen = false;
            invalidate(layout.contentRect, true);
            followFocus();
        }
        // The failed-files report waits for one of its answers.
        return;
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Home:
    case Key::End:
        if (view != View::About)
            return;
        if (key == Key::Up)
            scrollAboutBy(-1);
        else if (key == Key::Down)
            scrollAboutBy(1);
        else if (key == Key::PageUp)
            scrollAboutBy(-aboutPageLines);
        else if (key == Key::PageDown)
            scrollAboutBy(aboutPageLines);
        else if (key == Key::Home)
            scrollAboutBy(-aboutScroll);
        else
            scrollAboutBy(aboutScrollLimit() - aboutScroll);
        return;
    case Key::Other:
        return;
    }
}

} // namespace orvendal
