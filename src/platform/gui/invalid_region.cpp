#include "platform/gui/invalidator.h"

#include <algorithm>
#include <utility>

namespace orvendal::platform {

void InvalidRegion::invalidate(const Rect& rect, bool /*erase*/)
{
    if (rect.empty())
        return;
    // A rectangle already covered adds nothing; the tick re-marks the same
    // bars many times a second.
    const bool covered = std::any_of(rects_.begin(), rects_.end(), [&](const Rect& r) {
        return r.left <= rect.left && r.top <= rect.top && r.right >= rect.right && r.bottom >= rect.bottom;
    });
    if (!covered)
        rects_.push_back(rect);
}

std::vector<Rect> InvalidRegion::take()
{
    return std::exchange(rects_, {});
}

} // namespace orvendal::platform
