/*
 * Creates SDL's hand or arrow cursor and makes it current on request; when SDL cannot create it,
 * activate changes nothing.
 */
#include "platform/gui/cursor.h"

#include <SDL.h>

namespace orvendal::platform {

SystemCursor::SystemCursor(CursorShape shape) : shape_(shape)
{
    SDL_Cursor* cursor =
        SDL_CreateSystemCursor(shape == CursorShape::Hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    // The deleter hands the cursor back to SDL when its last owner goes.
    if (cursor)
        cursor_ = std::shared_ptr<void>(cursor, [](void* c) { SDL_FreeCursor(static_cast<SDL_Cursor*>(c)); });
}

void SystemCursor::activate() const
{
    auto* cursor = static_cast<SDL_Cursor*>(cursor_.get());
    if (cursor && SDL_GetCursor() != cursor)
        SDL_SetCursor(cursor);
}

} // namespace orvendal::platform
