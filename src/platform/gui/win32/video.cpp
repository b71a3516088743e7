#include "platform/gui/video.h"

#include "platform/gui/win32/gdiplus_session.h"

namespace orvendal::platform {

void initVideo()
{
    ensureComApartment();
    ensureGdiplus();
}

void setDesktopClass(const std::string&)
{
    // The task bar groups by executable and takes the executable's icon.
}

bool hasDisplay()
{
    // Every Windows session has a desktop to show windows and boxes on.
    return true;
}

DisplayMetrics primaryDisplayMetrics()
{
    DisplayMetrics metrics;
    // The primary display's top-left corner is the origin of the screen.
    metrics.screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    metrics.screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // 0 and 1 stand for the hardware's default rate, which the caller's
    // fallback covers.
    if (::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        metrics.refreshRate = static_cast<std::int32_t>(mode.dmDisplayFrequency);
    return metrics;
}

GlobalPointer globalPointer()
{
    POINT position{};
    ::GetCursorPos(&position);
    // The primary button is the right one for users who swapped them.
    const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return {position.x, position.y, (::GetAsyncKeyState(button) & 0x8000) != 0};
}

} // namespace orvendal::platform
