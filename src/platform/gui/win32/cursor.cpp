#include "platform/gui/cursor.h"

#include <windows.h>

namespace orvendal::platform {

SystemCursor::SystemCursor(CursorShape shape) : shape_(shape)
{
    // Shared system cursors: loaded once by the system, never destroyed.
    HCURSOR cursor = ::LoadCursorW(nullptr, shape == CursorShape::Hand ? IDC_HAND : IDC_ARROW);
    if (cursor)
        cursor_ = std::shared_ptr<void>(cursor, [](void*) {});
}

void SystemCursor::activate() const
{
    if (cursor_ && ::GetCursor() != static_cast<HCURSOR>(cursor_.get()))
        ::SetCursor(static_cast<HCURSOR>(cursor_.get()));
}

} // namespace orvendal::platform
