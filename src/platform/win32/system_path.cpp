/*
 * Turns a path into the long-path form in three steps: Windows makes it full, device results are
 * refused, and the prefix for a drive or a network share is put in front. The order matters, since
 * the long-path form switches off the system's own resolving of ".", ".." and slashes.
 */
#include "platform/win32/system_path.h"

#include <windows.h>

namespace orvendal::platform {
namespace {

constexpr std::wstring_view longPathPrefix = L"\\\\?\\";
constexpr std::wstring_view devicePrefix = L"\\\\.\\";
constexpr std::wstring_view uncPrefix = L"\\\\";

bool startsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<std::wstring> systemPath(std::wstring_view path)
{
    if (startsWith(path, longPathPrefix))
        return std::wstring(path);
    const std::wstring given(path);
    std::wstring full(given.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        // Too small a buffer: the length asked for counts the terminator.
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        // If 300 units are asked for, the next call has room for 299 and the terminator. Looping
        // covers a current directory that grows between calls.
        full.resize(length);
    }
    // Device names come back in the device namespace.
    if (startsWith(full, devicePrefix) || startsWith(full, longPathPrefix))
        return std::nullopt;
    // "\\server\share\a" loses its two leading backslashes and becomes "\\?\UNC\server\share\a".
    // The device check comes first because those prefixes also begin with two backslashes.
    if (startsWith(full, uncPrefix))
        return std::wstring(longPathPrefix) + L"UNC\\" + full.substr(uncPrefix.size());
    return std::wstring(longPathPrefix) + full;
}

} // namespace orvendal::platform
