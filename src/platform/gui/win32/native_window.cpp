#include "platform/gui/native_window.h"

#include "platform/gui/video.h"
#include "platform/gui/win32/bitmap_data.h"
#include "platform/text_encoding.h"

#include <windowsx.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

namespace orvendal::platform {

struct NativeWindowData {
    HWND window = nullptr;
    std::deque<WindowEvent> events; // produced by the window procedure, taken by waitEvent
    std::function<bool(std::int32_t, std::int32_t)> isDragPoint;
    std::function<const Bitmap&()> composeFrame;
    const Bitmap* frameToPresent = nullptr; // set by present around its synchronous paint
    InvalidRegion invalid;                  // what the owner invalidated, also while hidden
    HCURSOR cursor = nullptr;
};

namespace {

constexpr const wchar_t* defaultClassName = L"OrvendalWindow";

// The window that requestActivation addresses: the last one created.
std::atomic<HWND> activationTarget{nullptr};

UINT activationMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"Orvendal.Activate");
    return message;
}

std::runtime_error systemFailure(const char* call)
{
    return std::runtime_error(std::string(call) + " failed: " + std::to_string(::GetLastError()));
}

// Where the pointer was for the message being handled, in window pixels:
// the message's recorded screen position (signed 16-bit parts) minus the
// window's screen position.
Point messagePoint(HWND window)
{
    const DWORD position = ::GetMessagePos();
    RECT frame{};
    ::GetWindowRect(window, &frame);
    return {GET_X_LPARAM(position) - frame.left, GET_Y_LPARAM(position) - frame.top};
}

WindowEvent event(WindowEventType type, Point at = {}, std::int32_t wheelDelta = 0)
{
    return {type, at.x, at.y, wheelDelta};
}

// Copies `frame` (the window's size) onto `dc` in one call; the system clips
// it to the part being painted.
void copyToScreen(HDC dc, const Bitmap& frame)
{
    Gdiplus::Bitmap& bitmap = *frame.data().bitmap;
    const INT width = static_cast<INT>(bitmap.GetWidth());
    const INT height = static_cast<INT>(bitmap.GetHeight());
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData pixels{};
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, bitmapPixelFormat, &pixels) != Gdiplus::Ok)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.Stride / 4;
    info.bmiHeader.biHeight = -height; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The frame is opaque: its alpha bytes, which the copy ignores, are all 255.
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                        static_cast<UINT>(height), pixels.Scan0, &info, DIB_RGB_COLORS);
    bitmap.UnlockBits(&pixels);
}

Key keyOf(WPARAM virtualKey)
{
    switch (virtualKey) {
    case VK_TAB:
        return Key::Tab;
    case VK_RETURN:
        return Key::Enter;
    case VK_SPACE:
        return Key::Space;
    case VK_ESCAPE:
        return Key::Escape;
    case VK_PRIOR:
        return Key::PageUp;
    case VK_NEXT:
        return Key::PageDown;
    case VK_UP:
        return Key::Up;
    case VK_DOWN:
        return Key::Down;
    case VK_HOME:
        return Key::Home;
    case VK_END:
        return Key::End;
    default:
        return Key::Other;
    }
}

// The window procedure: turns the messages the launcher cares about into
// events for waitEvent, paints, sets the cursor and starts window moves.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = reinterpret_cast<NativeWindowData*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!data)
        return ::DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case WM_CLOSE:
        // Alt+F4 and the task bar's Close: the owner decides (it may ask
        // first), so the window is not destroyed here.
        data->events.push_back(event(WindowEventType::CloseRequest));
        return 0;
    case WM_KEYDOWN: {
        WindowEvent key = event(WindowEventType::KeyDown);
        key.key = keyOf(wParam);
        key.shift = ::GetKeyState(VK_SHIFT) < 0;
        key.repeat = (lParam & (1 << 30)) != 0; // the key was already down
        data->events.push_back(key);
        return 0;
    }
    case WM_DESTROY:
        data->events.push_back(event(WindowEventType::Destroyed));
        data->window = nullptr;
        ::PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        const Bitmap* frame = data->frameToPresent;
        if (!frame && data->composeFrame)
            frame = &data->composeFrame();
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(window, &paint);
        if (frame)
            copyToScreen(dc, *frame);
        ::EndPaint(window, &paint);
        // A frame is always drawn whole: nothing the owner marked is left.
        data->invalid.take();
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the frame covers everything; erasing would only flicker
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && data->cursor) {
            ::SetCursor(data->cursor);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        data->events.push_back(event(WindowEventType::MouseMove, messagePoint(window)));
        return 0;
    case WM_LBUTTONDOWN: {
        const Point at = messagePoint(window);
        if (data->isDragPoint && data->isDragPoint(at.x, at.y)) {
            // The system moves the window with the pointer until the button
            // is released; the call returns after the move. The press still
            // reaches the owner afterwards, which finds nothing there.
            ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(::GetMessagePos()));
        }
        data->events.push_back(event(WindowEventType::LeftButtonDown, at));
        return 0;
    }
    case WM_LBUTTONUP:
        data->events.push_back(event(WindowEventType::LeftButtonUp, messagePoint(window)));
        return 0;
    case WM_MOUSEWHEEL:
        data->events.push_back(
            event(WindowEventType::MouseWheel, messagePoint(window), GET_WHEEL_DELTA_WPARAM(wParam)));
        return 0;
    case WM_SETFOCUS:
        data->events.push_back(event(WindowEventType::FocusGained));
        break;
    case WM_KILLFOCUS:
        data->events.push_back(event(WindowEventType::FocusLost));
        break;
    default:
        if (message == activationMessage()) {
            // Minimise first so that the window comes to the front even from
            // the task bar.
            ::ShowWindow(window, SW_MINIMIZE);
            ::ShowWindow(window, SW_RESTORE);
            ::SetForegroundWindow(window);
            data->events.push_back(event(WindowEventType::Activation));
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

NativeWindow::NativeWindow(const NativeWindowOptions& options)
    : width_(options.width), height_(options.height), data_(std::make_unique<NativeWindowData>())
{
    initVideo();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const std::wstring className = options.className.empty() ? defaultClassName : fromUtf8(options.className);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className.c_str();
    // A process that opens a second window (tests do) finds its class there.
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw systemFailure("RegisterClassExW");

    const std::wstring title = fromUtf8(options.title);
    // No border, no caption bar, no system menu; minimisable from the task bar.
    HWND window = ::CreateWindowExW(0, className.c_str(), title.c_str(), WS_POPUP | WS_MINIMIZEBOX, options.x,
                                    options.y, options.width, options.height, nullptr, nullptr, instance, nullptr);
    if (!window)
        throw systemFailure("CreateWindowExW");
    data_->window = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data_.get()));
    ::SetWindowRgn(window, ::CreateRectRgn(0, 0, options.width, options.height), FALSE);
    activationTarget.store(window);
    if (options.show)
        ::ShowWindow(window, SW_SHOWDEFAULT);
}

NativeWindow::~NativeWindow()
{
    HWND window = data_->window;
    if (!window)
        return;
    HWND expected = window;
    activationTarget.compare_exchange_strong(expected, nullptr);
    // Destroyed by its owner, not closed by the user: no quit message.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

std::optional<WindowEvent> NativeWindow::waitEvent(std::int32_t timeoutMs)
{
    auto takeEvent = [this]() -> std::optional<WindowEvent> {
        if (data_->events.empty())
            return std::nullopt;
        WindowEvent next = data_->events.front();
        data_->events.pop_front();
        return next;
    };
    if (auto pending = takeEvent())
        return pending;

    MSG message{};
    if (timeoutMs < 0) {
        // No timer: the thread sleeps until a message comes.
        if (::GetMessageW(&message, nullptr, 0, 0) == -1)
            return std::nullopt;
    } else if (timeoutMs == 0) {
        if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return std::nullopt;
    } else {
        // A thread timer made for this wait: the wait ends with the first
        // message, or with the timer when none came for a whole interval.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, static_cast<UINT>(timeoutMs), nullptr);
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        ::KillTimer(nullptr, timer);
        if (got == -1)
            return std::nullopt;
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            return std::nullopt;
    }
    if (message.message == WM_QUIT)
        return event(WindowEventType::Destroyed);
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    if (auto produced = takeEvent())
        return produced;
    return event(WindowEventType::Other);
}

void NativeWindow::requestActivation()
{
    if (HWND window = activationTarget.load())
        ::PostMessageW(window, activationMessage(), 0, 0);
}

void NativeWindow::invalidate(const Rect& rect, bool erase)
{
    const Rect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                       std::min(rect.bottom, height_)};
    if (clipped.empty() || !data_->window)
        return;
    data_->invalid.invalidate(clipped, erase);
    const RECT area{clipped.left, clipped.top, clipped.right, clipped.bottom};
    ::InvalidateRect(data_->window, &area, erase ? TRUE : FALSE);
}

bool NativeWindow::hasInvalidRegion() const
{
    // The system keeps no region for a hidden window; the owner's marks count.
    return !data_->invalid.empty() || (data_->window && ::GetUpdateRect(data_->window, nullptr, FALSE));
}

void NativeWindow::present(const Bitmap& backBuffer)
{
    data_->invalid.take();
    if (!data_->window)
        return;
    // Paints synchronously, with `backBuffer` as the frame, whatever the
    // system has marked.
    data_->frameToPresent = &backBuffer;
    ::UpdateWindow(data_->window);
    data_->frameToPresent = nullptr;
}

void NativeWindow::setFrameComposer(std::function<const Bitmap&()> composeFrame)
{
    data_->composeFrame = std::move(composeFrame);
}

Point NativeWindow::screenPosition() const
{
    RECT frame{};
    if (data_->window)
        ::GetWindowRect(data_->window, &frame);
    return {frame.left, frame.top};
}

void NativeWindow::setDragArea(std::function<bool(std::int32_t x, std::int32_t y)> isDragPoint)
{
    data_->isDragPoint = std::move(isDragPoint);
}

void NativeWindow::setTitle(const std::string& title)
{
    if (data_->window)
        ::SetWindowTextW(data_->window, fromUtf8(title).c_str());
}

void NativeWindow::setIcon(const Bitmap&)
{
}

bool NativeWindow::copyToClipboard(const std::string& text)
{
    // Windows programs paste lines that end in CR LF.
    std::wstring wide;
    for (wchar_t c : fromUtf8(text)) {
        if (c == L'\n')
            wide += L'\r';
        wide += c;
    }
    if (!data_->window || !::OpenClipboard(data_->window))
        return false;
    bool copied = false;
    if (::EmptyClipboard()) {
        const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* target = ::GlobalLock(memory)) {
                std::memcpy(target, wide.c_str(), bytes);
                ::GlobalUnlock(memory);
                // The clipboard owns the memory once it took it.
                copied = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            }
            if (!copied)
                ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
    return copied;
}

void NativeWindow::hide()
{
    if (data_->window)
        ::ShowWindow(data_->window, SW_HIDE);
}

void NativeWindow::minimize()
{
    if (data_->window)
        ::ShowWindow(data_->window, SW_MINIMIZE);
}

void NativeWindow::restore()
{
    if (data_->window)
        ::ShowWindow(data_->window, SW_RESTORE);
}

void NativeWindow::raise()
{
    if (data_->window)
        ::SetForegroundWindow(data_->window);
}

void NativeWindow::flashUntilFocused()
{
    if (!data_->window)
        return;
    // Caption and task-bar button, at the default rate, until the window
    // comes to the foreground.
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = data_->window;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);
}

void NativeWindow::setCursor(const SystemCursor& cursor)
{
    data_->cursor = static_cast<HCURSOR>(cursor.handle());
    // The cursor follows at once; WM_SETCURSOR keeps it while the pointer
    // stays over the window.
    cursor.activate();
}

} // namespace orvendal::platform
