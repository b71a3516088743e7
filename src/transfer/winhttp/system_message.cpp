#include "transfer/winhttp/system_message.h"

#include "platform/text_encoding.h"

#include <cstdio>

namespace orvendal::winhttp {

std::string systemMessage(DWORD code)
{
    // WinHTTP keeps its messages in its own module, the rest of the system in
    // the system's message table.
    wchar_t* text = nullptr;
    DWORD length = 0;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (HMODULE module = ::GetModuleHandleW(L"winhttp.dll"); module && code >= 12000 && code < 13000)
        length = ::FormatMessageW(flags | FORMAT_MESSAGE_FROM_HMODULE, module, code, 0,
                                  reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0)
        length = ::FormatMessageW(flags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
                                  reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = length > 0 && text ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
                                || message.back() == L'.'))
        message.pop_back();

    // HRESULT-style codes (certificate errors) read better in hexadecimal.
    char number[32];
    std::snprintf(number, sizeof number, (code & 0x80000000u) ? "0x%08lX" : "%lu", static_cast<unsigned long>(code));
    if (message.empty())
        return "Error " + std::string(number);
    return platform::toUtf8(message) + " (" + number + ")";
}

} // namespace orvendal::winhttp
