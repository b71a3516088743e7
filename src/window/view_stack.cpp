/*
 * Keeps the open views in a vector that starts with Main, which neither close nor closeAll
 * removes, so top() has an element to read.
 */
#include "window/view_stack.h"

#include <algorithm>

namespace orvendal {

View ViewStack::inputView() const
{
    for (auto at = views_.rbegin(); at != views_.rend(); ++at)
        if (*at != View::Menu)
            return *at;
    return View::Main;
}

bool ViewStack::shows(View view) const
{
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void ViewStack::open(View view)
{
    if (shows(view))
        return;
    // With About on top, a request for the menu is dropped.
    if (view == View::Menu && top() != View::Main)
        return;
    views_.push_back(view);
}

void ViewStack::close(View view)
{
    if (view == View::Main)
        return;
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void ViewStack::closeAll()
{
    views_.assign(1, View::Main);
}

} // namespace orvendal
