/*
 * Reads binary data and strings from the resources of the running executable; data comes back as a
 * view of the mapped image, a string as a copy, and a missing one as an empty result.
 */
#include "platform/gui/module_resources.h"

#include <windows.h>

namespace orvendal::platform {

std::span<const unsigned char> findResource(ResourceType type, std::uint16_t id)
{
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), type == ResourceType::Png ? L"PNG" : RT_RCDATA);
    if (!info)
        return {};
    const DWORD size = ::SizeofResource(module, info);
    HGLOBAL loaded = ::LoadResource(module, info);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return {};
    // Resources stay mapped with the executable for the life of the process.
    return {static_cast<const unsigned char*>(bytes), size};
}

std::wstring loadString(std::uint16_t id)
{
    wchar_t text[stringResourceLimit] = {};
    // The count leaves out the terminator; a string too long for the buffer is cut to
    // stringResourceLimit - 1 characters.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, text, stringResourceLimit);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

} // namespace orvendal::platform
