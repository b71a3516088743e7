#include "platform/gui/win32/gdiplus_session.h"

#include <mutex>
#include <stdexcept>

namespace orvendal::platform {

void ensureGdiplus()
{
    static std::once_flag started;
    std::call_once(started, [] {
        Gdiplus::GdiplusStartupInput input; // version 1, no callback, background thread
        ULONG_PTR token = 0;
        const Gdiplus::Status status = Gdiplus::GdiplusStartup(&token, &input, nullptr);
        if (status != Gdiplus::Ok)
            throw std::runtime_error("GdiplusStartup failed: " + std::to_string(static_cast<int>(status)));
    });
}

void ensureComApartment()
{
    thread_local bool joined = false;
    if (joined)
        return;
    // S_FALSE (already joined) and a thread that joined another apartment
    // model both leave COM usable here.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    joined = true;
}

} // namespace orvendal::platform
