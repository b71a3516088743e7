#pragma once
// Collecting the parts of a window that must be repainted. Widgets mark their
// own rectangles through an Invalidator; painting later redraws the whole
// frame and copies only the collected rectangles to the screen.

#include <vector>

#include "platform/gui/geometry.h"

namespace orvendal::platform {

// Something that accepts "repaint this rectangle". Window thread only.
class Invalidator {
public:
    // `erase` mirrors the caller's intent; painting always redraws the whole
    // back buffer, so it never changes what is shown.
    virtual void invalidate(const Rect& rect, bool erase) = 0;

protected:
    ~Invalidator() = default;
};

// The plain collection: keeps every non-empty rectangle until taken.
class InvalidRegion final : public Invalidator {
public:
    void invalidate(const Rect& rect, bool erase) override;

    bool empty() const { return rects_.empty(); }
    const std::vector<Rect>& rects() const { return rects_; }
    // Returns the collected rectangles and leaves the region empty.
    std::vector<Rect> take();

private:
    std::vector<Rect> rects_;
};

} // namespace orvendal::platform
