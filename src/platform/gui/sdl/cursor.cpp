#include "platform/gui/cursor.h"

#include <SDL.h>

namespace orvendal::platform {

void SystemCursor::Release::operator()(SDL_Cursor* cursor) const
{
    SDL_FreeCursor(cursor);
}

SystemCursor::SystemCursor(CursorShape shape) : shape_(shape)
{
    SDL_Cursor* cursor =
        SDL_CreateSystemCursor(shape == CursorShape::Hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    if (cursor)
        cursor_.reset(cursor, Release{});
}

void SystemCursor::activate() const
{
    if (cursor_ && SDL_GetCursor() != cursor_.get())
        SDL_SetCursor(cursor_.get());
}

} // namespace orvendal::platform
