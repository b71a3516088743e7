#include "platform/text_encoding.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace orvendal::platform {
namespace {

// "WINDOWS-1252", "CP1252", "1252" and "UTF-8" name Windows code pages; 0
// for a name without a number.
UINT codePageNumber(const char* name)
{
    if (_stricmp(name, "UTF-8") == 0 || _stricmp(name, "UTF8") == 0)
        return CP_UTF8;
    const char* digits = name;
    if (_strnicmp(name, "WINDOWS-", 8) == 0)
        digits = name + 8;
    else if (_strnicmp(name, "CP", 2) == 0)
        digits = name + 2;
    char* end = nullptr;
    unsigned long number = std::strtoul(digits, &end, 10);
    // "CP1252" leaves "1252" and gives 1252, while "LATIN1" has no leading digits and "1252x" has
    // text after them, so both give 0. A number too large for strtoul comes back as its maximum
    // and fails the range check.
    if (end == digits || *end != '\0' || number == 0 || number > 65535)
        return 0;
    return static_cast<UINT>(number);
}

std::wstring decode(std::string_view bytes, UINT codePage)
{
    // Without a NUL, find gives npos and substr keeps all the bytes. Empty input returns early
    // because the system call treats a length of zero as an error.
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty())
        return {};
    int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return wide;
}

} // namespace

bool isAnsiAvailable(const AnsiCodePage& codePage)
{
    return codePage.windowsIdentifier != 0 && ::IsValidCodePage(codePage.windowsIdentifier);
}

std::wstring decodeAnsi(std::string_view bytes, const AnsiCodePage& codePage)
{
    // Never CP_ACP: the names were written in the deployment's code page,
    // whatever the player's system uses. A code page the system lacks
    // converts nothing.
    return codePage.windowsIdentifier == 0 ? std::wstring() : decode(bytes, codePage.windowsIdentifier);
}

std::wstring decodeCodePage(std::string_view bytes, const char* codePage)
{
    UINT number = codePageNumber(codePage);
    return number == 0 ? std::wstring() : decode(bytes, number);
}

std::optional<std::string> encodeCodePage(std::wstring_view text, const char* codePage)
{
    UINT number = codePageNumber(codePage);
    if (number == 0)
        return std::nullopt;
    if (text.empty())
        return std::string();
    // A character the code page lacks must not turn into a look-alike.
    BOOL usedDefault = FALSE;
    // For UTF-8 the system call rejects both the best-fit flag and the used-default pointer, so
    // the strict flag takes their place and makes an unpaired surrogate fail.
    const bool utf8 = number == CP_UTF8;
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL* defaultUsed = utf8 ? nullptr : &usedDefault;
    int length = ::WideCharToMultiByte(number, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, defaultUsed);
    // Tested before the buffer is made, so text that cannot be represented never yields partial
    // bytes.
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(number, flags, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                          defaultUsed);
    return bytes;
}

} // namespace orvendal::platform
