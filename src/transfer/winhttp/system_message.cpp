#include "transfer/winhttp/system_message.h"

#include "platform/text_encoding.h"

#include <cstdio>

namespace orvendal::winhttp {
namespace {

// For systems without WinHTTP's message texts (Wine has none): the failures
// a transfer meets most, worded after Windows' own texts.
const wchar_t* knownMessage(DWORD code)
{
    switch (code) {
    case 12002:
    case 10060: // a socket's own time-out, as Wine reports it
        return L"The operation timed out";
    case 12007:
        return L"The server name or address could not be resolved";
    case 12029:
        return L"A connection with the server could not be established";
    case 12030:
        return L"The connection with the server was terminated abnormally";
    case 12152:
        return L"The server returned an invalid or unrecognized response";
    case 12157:
        return L"An error occurred in the secure channel support";
    case 12175:
        return L"A security error occurred";
    default:
        return nullptr;
    }
}

} // namespace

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
    if (message.empty())
        if (const wchar_t* known = knownMessage(code))
            message = known;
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
