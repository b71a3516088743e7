#pragma once
// The launcher's top-level window: borderless, centred by its owner, never
// resized. It delivers pointer and window events, collects invalidated
// rectangles and copies them from a back buffer to the screen.
//
// Every member runs on the window thread (the thread that created it), except
// requestActivation, which any thread may call.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/cursor.h"
#include "platform/gui/geometry.h"
#include "platform/gui/invalidator.h"

namespace orvendal::platform {

enum class WindowEventType {
    MouseMove,      // x, y
    LeftButtonDown, // x, y
    LeftButtonUp,   // x, y
    MouseWheel,     // x, y, wheelDelta (> 0: away from the user, i.e. up)
    CloseRequest,   // the user or the system asks the window to close (close
                    // button of the desktop, Alt+F4); the window stays until
                    // its owner hides or destroys it
    Destroyed,      // the system destroyed the window (Windows): the owner
                    // can show nothing more and ends
    Expose,         // the screen lost the window's pixels; repaint everything
    FocusGained,
    FocusLost,
    Activation,     // requestActivation was served: minimised, restored, raised
    KeyDown,        // key, shift, repeat
    Other,          // any other event: it still counts as a message
};

// The keys the launcher answers; every other key is Other.
enum class Key { Other, Tab, Enter, Space, Escape, PageUp, PageDown, Up, Down, Home, End };

struct WindowEvent {
    WindowEventType type = WindowEventType::Other;
    // Window pixels, relative to the window's top-left corner; a pointer
    // event (a release, or a move while the button is held) may lie outside
    // the window.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheelDelta = 0;
    Key key = Key::Other;
    bool shift = false;  // a Shift key is held
    bool repeat = false; // sent again because the key is held down
};

struct NativeWindowOptions {
    std::string title;
    // The system's name for windows of this kind, by which another process
    // can find this window (Windows: the window class). Ignored where the
    // system has no such name.
    std::string className;
    std::int32_t x = 0; // screen position of the top-left corner
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool show = true;
};

// The timeout of a wait that ends only with an event.
inline constexpr std::int32_t waitWithoutLimit = -1;

// The window system's own objects behind a NativeWindow; each implementation
// defines them.
struct NativeWindowData;

class NativeWindow final : public Invalidator {
public:
    // Opens the window (initVideo first). Throws std::runtime_error naming the
    // system's failure when it cannot be created ("SDL_CreateWindow failed: "
    // and SDL's reason; on Windows "RegisterClassExW failed: " or
    // "CreateWindowExW failed: " and the system error code).
    explicit NativeWindow(const NativeWindowOptions& options);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    // Waits at most `timeoutMs` for the next event (waitWithoutLimit: until
    // one comes; 0: only takes one that is there); nullopt when none came.
    std::optional<WindowEvent> waitEvent(std::int32_t timeoutMs);

    // Thread-safe: asks the window thread to minimise, restore and raise the
    // window (in that order); waitEvent serves it and reports Activation.
    // Does nothing while nothing can receive it (before initVideo, or before
    // the first window on Windows).
    static void requestActivation();

    // Invalidation: rectangles are kept until present takes them.
    void invalidate(const Rect& rect, bool erase) override;
    bool hasInvalidRegion() const;
    // Copies the invalidated rectangles of `backBuffer` (the window's size) to
    // the screen in one update and empties the collection.
    void present(const Bitmap& backBuffer);
    // Where the system asks for pixels by itself (Windows paints during a
    // window move or a modal box, outside waitEvent), `composeFrame` draws the
    // whole frame and returns the back buffer to copy. Optional.
    void setFrameComposer(std::function<const Bitmap&()> composeFrame);

    // Where the window's top-left corner is on the screen.
    Point screenPosition() const;

    // Decides which window points start a move of the window when pressed
    // (answered from the owner's current state on every press).
    void setDragArea(std::function<bool(std::int32_t x, std::int32_t y)> isDragPoint);

    // The caption the system shows for the window (task bar, window
    // switcher, screen readers).
    void setTitle(const std::string& title);

    // The picture the desktop shows for the window (task bar, window
    // switcher). Windows shows the executable's icon and ignores it.
    void setIcon(const Bitmap& icon);

    // Puts `text` (UTF-8, lines ending in '\n') on the system's clipboard,
    // where other programs paste it from while this window lives. False
    // when the system refused it.
    bool copyToClipboard(const std::string& text);

    void hide();
    void minimize();
    void restore();
    void raise();
    // Flashes the window's task-bar entry until the window gets the focus.
    void flashUntilFocused();
    void setCursor(const SystemCursor& cursor);

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::unique_ptr<NativeWindowData> data_;
};

} // namespace orvendal::platform
