#pragma once
// Window-pixel geometry: origin at the window's top-left corner, x to the
// right, y downwards.

#include <cstdint>

namespace orvendal::platform {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct PointF {
    float x = 0;
    float y = 0;
};

// An integer rectangle given by its edges; right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct SizeF {
    float width = 0;
    float height = 0;
};

// A rectangle given by its top-left corner and size, in single precision.
struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

} // namespace orvendal::platform
