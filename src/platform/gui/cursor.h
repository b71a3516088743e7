#pragma once
// The system's pointer shapes. Window thread only, after initVideo.

#include <memory>

using SDL_Cursor = struct SDL_Cursor;

namespace orvendal::platform {

enum class CursorShape { Arrow, Hand };

class SystemCursor {
public:
    // When the driver has no cursors (offscreen), the object is empty and
    // activate does nothing.
    explicit SystemCursor(CursorShape shape);

    CursorShape shape() const { return shape_; }
    // Makes this the pointer's shape.
    void activate() const;

private:
    struct Release {
        void operator()(SDL_Cursor* cursor) const;
    };
    CursorShape shape_;
    std::shared_ptr<SDL_Cursor> cursor_;
};

} // namespace orvendal::platform
