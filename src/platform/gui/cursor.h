#pragma once
// The system's pointer shapes. Window thread only, after initVideo.

#include <memory>

namespace orvendal::platform {

enum class CursorShape { Arrow, Hand };

class SystemCursor {
public:
    // When the system has no cursors (an offscreen video driver), the object
    // is empty and activate does nothing.
    explicit SystemCursor(CursorShape shape);

    CursorShape shape() const { return shape_; }
    // Makes this the pointer's shape.
    void activate() const;
    // The system's cursor object; null when empty.
    void* handle() const { return cursor_.get(); }

private:
    CursorShape shape_;
    std::shared_ptr<void> cursor_;
};

} // namespace orvendal::platform
