/*
 * Runs one borderless SDL window. SDL's events come in through waitEvent, which turns each into
 * one WindowEvent for the owner. Drawing goes the other way: invalidate gathers rectangles clipped
 * to the window, and present copies those parts of the back buffer to SDL's window surface.
 * requestActivation posts an event of the type initVideo registered, and waitEvent brings the
 * window forward on reading it. The constructor starts the video system first, since SDL cannot
 * create a window without it.
 */
#include "platform/gui/native_window.h"

#include "platform/gui/sdl/activation_event.h"
#include "platform/gui/sdl/bitmap_data.h"
#include "platform/gui/video.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>

namespace orvendal::platform {

struct NativeWindowData {
    SDL_Window* window = nullptr;
    InvalidRegion invalid;
    // SDL keeps a pointer to this member once setDragArea has run, so it must stay at one address
    // for as long as the window exists.
    std::function<bool(std::int32_t, std::int32_t)> isDragPoint;
};

namespace {

// One notch of the wheel, as the design's wheel deltas count it.
constexpr std::int32_t wheelNotch = 120;

// SDL calls this with the pointer setDragArea gave it. An empty function makes every point an
// ordinary one.
SDL_HitTestResult hitTest(SDL_Window*, const SDL_Point* area, void* data)
{
    auto* isDragPoint = static_cast<std::function<bool(std::int32_t, std::int32_t)>*>(data);
    return (*isDragPoint && (*isDragPoint)(area->x, area->y)) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

WindowEvent pointerEvent(WindowEventType type, std::int32_t x, std::int32_t y)
{
    WindowEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    return event;
}

// Where the pointer of an event at (x, y) of a `width` x `height` window
// really is. Without mouse capture SDL pins a pointer outside the window to
// the window's edge, where Close and Minimise sit: a position on the edge may
// really be outside.
Point pointerAt(SDL_Window* window, std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y)
{
    // In an 800 x 600 window, x from 1 to 798 with y from 1 to 598 is taken as reported; x = 0 or
    // x = 799 is looked up again below.
    if (x > 0 && y > 0 && x < width - 1 && y < height - 1)
        return {x, y};
    int screenX = 0;
    int screenY = 0;
    SDL_GetGlobalMouseState(&screenX, &screenY);
    int originX = 0;
    int originY = 0;
    SDL_GetWindowPosition(window, &originX, &originY);
    // The result may be negative or beyond the window's size, which is how callers see that the
    // pointer is outside: origin (100, 50) and pointer (90, 60) give (-10, 10).
    return {screenX - originX, screenY - originY};
}

// Goes by the key's meaning in the current layout, not its place on the keyboard. Unlisted keys
// become Other, so their presses are still reported.
Key keyOf(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_PAGEUP:
        return Key::PageUp;
    case SDLK_PAGEDOWN:
        return Key::PageDown;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    default:
        return Key::Other;
    }
}

} // namespace

NativeWindow::NativeWindow(const NativeWindowOptions& options)
    : width_(options.width), height_(options.height), data_(std::make_unique<NativeWindowData>())
{
    // Must come before SDL_CreateWindow; for a second window it returns at once.
    initVideo();
    const Uint32 flags = SDL_WINDOW_BORDERLESS | (options.show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    data_->window = SDL_CreateWindow(options.title.c_str(), options.x, options.y, options.width, options.height, flags);
    // The destructor does not run after a throw here, and there is no window to destroy; data_ is
    // freed as a finished member.
    if (!data_->window)
        throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
}

NativeWindow::~NativeWindow()
{
    // The window goes before data_, which is freed after this body: SDL may use the drag function
    // in it until then.
    SDL_DestroyWindow(data_->window);
}

// Handles at most one SDL event per call. Events with no meaning here come back as Other, so an
// empty result means that SDL delivered none in the time given.
std::optional<WindowEvent> NativeWindow::waitEvent(std::int32_t timeoutMs)
{
    SDL_Event e;
    // SDL waits without a limit for a negative timeout (SDL_WaitEvent).
    if (!SDL_WaitEventTimeout(&e, timeoutMs < 0 ? -1 : timeoutMs))
        return std::nullopt;
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        const Point at = pointerAt(data_->window, width_, height_, e.motion.x, e.motion.y);
        return pointerEvent(WindowEventType::MouseMove, at.x, at.y);
    }
    case SDL_MOUSEBUTTONDOWN:
        // Other buttons fall through to Other. A press keeps its reported position, while motion
        // and release go through pointerAt.
        if (e.button.button == SDL_BUTTON_LEFT)
            return pointerEvent(WindowEventType::LeftButtonDown, e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
            // A press begun inside and released outside is no click.
            const Point at = pointerAt(data_->window, width_, height_, e.button.x, e.button.y);
            return pointerEvent(WindowEventType::LeftButtonUp, at.x, at.y);
        }
        break;
    case SDL_MOUSEWHEEL: {
        std::int32_t notches = e.wheel.y;
        // With reversed ("natural") scrolling SDL hands over the negated count; turning it back
        // makes the sign follow the wheel itself, so a flipped -1 becomes +1.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches == 0)
            break; // sideways scrolling is another message altogether
        WindowEvent event = pointerEvent(WindowEventType::MouseWheel, e.wheel.mouseX, e.wheel.mouseY);
        // Two notches towards the user arrive as -2 and leave as -240.
        event.wheelDelta = notches * wheelNotch;
        return event;
    }
    case SDL_KEYDOWN: {
        const Uint16 modifiers = e.key.keysym.mod;
        // A desktop usually takes Alt+F4 itself and asks the window to
        // close; without one (or when it passes the key on) the window does.
        if (e.key.keysym.sym == SDLK_F4 && (modifiers & KMOD_ALT) != 0)
            return pointerEvent(WindowEventType::CloseRequest, 0, 0);
        WindowEvent event = pointerEvent(WindowEventType::KeyDown, 0, 0);
        event.key = keyOf(e.key.keysym.sym);
        // KMOD_SHIFT holds the bits of both Shift keys, so either one sets the flag.
        event.shift = (modifiers & KMOD_SHIFT) != 0;
        event.repeat = e.key.repeat != 0;
        return event;
    }
    // SDL can send this after the close event of its last window, so one close may reach the owner
    // as two CloseRequests.
    case SDL_QUIT:
        return pointerEvent(WindowEventType::CloseRequest, 0, 0);
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return pointerEvent(WindowEventType::CloseRequest, 0, 0);
        case SDL_WINDOWEVENT_EXPOSED:
            return pointerEvent(WindowEventType::Expose, 0, 0);
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return pointerEvent(WindowEventType::FocusGained, 0, 0);
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return pointerEvent(WindowEventType::FocusLost, 0, 0);
        default:
            break;
        }
        break;
    default:
        // The type is registered at run time and so cannot be a case label. Zero means none was
        // registered and must match no event.
        if (e.type != 0 && e.type == activationEventType().load()) {
            // Minimise first so that the window comes to the front even from
            // the task bar.
            minimize();
            restore();
            raise();
            return pointerEvent(WindowEventType::Activation, 0, 0);
        }
        break;
    }
    return pointerEvent(WindowEventType::Other, 0, 0);
}

// Touches no window itself: the work is left to the thread in waitEvent, which the pushed event
// wakes. Without a registered type it does nothing.
void NativeWindow::requestActivation()
{
    const std::uint32_t type = activationEventType().load();
    if (type == 0)
        return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

void NativeWindow::invalidate(const Rect& rect, bool erase)
{
    // In an 800 x 600 window (-10, -10, 50, 50) becomes (0, 0, 50, 50). A rectangle wholly outside
    // ends up inverted: 900 to 950 across becomes 900 to 800.
    const Rect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                       std::min(rect.bottom, height_)};
    data_->invalid.invalidate(clipped, erase);
}

bool NativeWindow::hasInvalidRegion() const
{
    return !data_->invalid.empty();
}

void NativeWindow::present(const Bitmap& backBuffer)
{
    const std::vector<Rect> rects = data_->invalid.take();
    if (rects.empty())
        return;
    // SDL owns this surface and replaces it when the window's size changes, so it is fetched for
    // each frame and never freed here.
    SDL_Surface* screen = SDL_GetWindowSurface(data_->window);
    if (!screen)
        return;
    cairo_surface_t* source = backBuffer.data().surface;
    // Cairo may still hold back drawing; it has to be finished before the pixels are read
    // directly.
    cairo_surface_flush(source);
    const unsigned char* pixels = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    const int sourceWidth = cairo_image_surface_get_width(source);
    const int sourceHeight = cairo_image_surface_get_height(source);

    std::vector<SDL_Rect> copied;
    if (SDL_MUSTLOCK(screen))
        SDL_LockSurface(screen);
    for (const Rect& r : rects) {
        const int left = std::max(r.left, 0);
        const int top = std::max(r.top, 0);
        // Clipped to both surfaces, as either may be smaller than the rectangle: right = 820 with
        // a source 800 and a screen 790 wide gives 790. Otherwise the copy would run past the
        // rows.
        const int right = std::min({r.right, sourceWidth, screen->w});
        const int bottom = std::min({r.bottom, sourceHeight, screen->h});
        if (right <= left || bottom <= top)
            continue;
        // Strides count bytes and may include padding. With a stride of 3200, left = 10 and top =
        // 2 start at byte 2 * 3200 + 10 * 4 = 6440.
        const unsigned char* from = pixels + static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left) * 4;
        auto* to = static_cast<unsigned char*>(screen->pixels) + static_cast<std::size_t>(top) * screen->pitch +
                   static_cast<std::size_t>(left) * screen->format->BytesPerPixel;
        // cairo's ARGB32 is SDL's ARGB8888 in memory; the window's format is
        // usually XRGB, which makes this a plain copy.
        SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_ARGB8888, from, stride, screen->format->format,
                          to, screen->pitch);
        // SDL_Rect holds a width and height, not the far edges: left 10 and right 60 are stored as
        // x = 10, w = 50.
        copied.push_back({left, top, right - left, bottom - top});
    }
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    // The copied pixels reach the window only with this call, and only within these rectangles.
    if (!copied.empty())
        SDL_UpdateWindowSurfaceRects(data_->window, copied.data(), static_cast<int>(copied.size()));
}

Point NativeWindow::screenPosition() const
{
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(data_->window, &x, &y);
    return {x, y};
}

void NativeWindow::setFrameComposer(std::function<const Bitmap&()>)
{
    // SDL asks for pixels only through events (Expose), which the owner
    // answers by invalidating: nothing to compose here.
}

void NativeWindow::setDragArea(std::function<bool(std::int32_t x, std::int32_t y)> isDragPoint)
{
    // Assigned in place, so the pointer SDL may already hold stays valid and sees the new function
    // at once.
    data_->isDragPoint = std::move(isDragPoint);
    // Drivers without hit tests (offscreen) simply never start a move.
    SDL_SetWindowHitTest(data_->window, hitTest, &data_->isDragPoint);
}

void NativeWindow::setTitle(const std::string& title)
{
    SDL_SetWindowTitle(data_->window, title.c_str());
}

void NativeWindow::setIcon(const Bitmap& icon)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, icon.width(), icon.height(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    // The desktop wants straight alpha; the bitmap keeps premultiplied.
    for (std::int32_t y = 0; y < icon.height(); ++y) {
        // The pitch counts bytes, so the row's address is worked out on a byte pointer before the
        // cast to pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (std::int32_t x = 0; x < icon.width(); ++x)
            row[x] = icon.pixel(x, y);
    }
    SDL_SetWindowIcon(data_->window, surface);
    // SDL_SetWindowIcon makes its own copy, so the surface can go now.
    SDL_FreeSurface(surface);
}

bool NativeWindow::copyToClipboard(const std::string& text)
{
    // SDL reads up to the first NUL, so a text with one inside is cut there.
    return SDL_SetClipboardText(text.c_str()) == 0;
}

void NativeWindow::hide()
{
    SDL_HideWindow(data_->window);
}

void NativeWindow::minimize()
{
    SDL_MinimizeWindow(data_->window);
}

void NativeWindow::restore()
{
    SDL_RestoreWindow(data_->window);
}

void NativeWindow::raise()
{
    SDL_RaiseWindow(data_->window);
}

void NativeWindow::flashUntilFocused()
{
    // The result is ignored: where the desktop cannot flash a window, nothing happens.
    SDL_FlashWindow(data_->window, SDL_FLASH_UNTIL_FOCUSED);
}

void NativeWindow::setCursor(const SystemCursor& cursor)
{
    cursor.activate();
}

} // namespace orvendal::platform
