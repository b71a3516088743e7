/*
 * Starts programs and documents through the Windows shell and answers questions about the running
 * process: its path, its arguments and whether it is elevated. Narrow strings are UTF-8 and are
 * widened just before the system call; wide ones pass through unchanged. Argument lists first
 * become the single parameter string that the shell takes, through quotedArguments. The functions
 * keep no state between calls.
 */
#include "platform/process.h"

#include "platform/text_encoding.h"
#include "platform/win32/quoted_argument.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <windows.h>
#include <shellapi.h>

namespace orvendal::platform {
namespace {

constexpr DWORD modulePathStep = MAX_PATH;

// ShellExecute's result is an HINSTANCE-sized number above 32 on success.
bool shellAccepted(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace

std::wstring executablePath()
{
    std::wstring buffer(modulePathStep, L'\0');
    for (;;) {
        // On a buffer that is too small the call returns the buffer's size, not the length needed,
        // so the size grows by steps: a path of 259 characters fits the first 260, one of 260 is
        // read again with 520.
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A name that filled the whole buffer may have been cut.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() + modulePathStep);
    }
}

std::vector<std::string> commandLineArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words)
        return arguments;
    // Word 0 is the program itself. A lone surrogate in a word becomes U+FFFD in toUtf8.
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(words[i]));
    ::LocalFree(words);
    return arguments;
}

bool startDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::wstring parameters = quotedArguments(arguments);
    const std::wstring file = fromUtf8(program);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC has the call finish its work before it returns, so the calling thread may end right
    // after; NO_UI keeps the system from showing an error box, which leaves the result as the only
    // sign of failure.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWDEFAULT;
    return ::ShellExecuteExW(&info) != 0;
}

bool shellStart(std::wstring_view path, std::wstring_view parameters)
{
    const std::wstring file(path);
    const std::wstring words(parameters);
    return shellAccepted(::ShellExecuteW(nullptr, nullptr, file.c_str(), words.empty() ? nullptr : words.c_str(),
                                         nullptr, SW_SHOWDEFAULT));
}

bool shellStart(std::wstring_view path, const std::vector<std::string>& arguments)
{
    return shellStart(path, quotedArguments(arguments));
}

bool openWithDefaultHandler(const std::string& target)
{
    const std::wstring wide = fromUtf8(target);
    return shellAccepted(::ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
}

void setStartedProgramsVariable(const std::string& name, const std::optional<std::string>& value)
{
    const std::wstring wideName = fromUtf8(name);
    // No value removes the variable, whereas an empty one sets it to empty text.
    const std::wstring wideValue = value ? fromUtf8(*value) : std::wstring();
    ::SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
}

bool isExecutableFile(const std::string& path)
{
    const std::wstring wide = fromUtf8(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Looking for separators too keeps a dot in a directory's name from counting: in
    // "C:\tools.exe\run" the last hit is the backslash, so there is no extension.
    std::size_t dot = wide.find_last_of(L".\\/");
    if (dot == std::wstring::npos || wide[dot] != L'.')
        return false;
    std::wstring extension = wide.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension == L".exe" || extension == L".com" || extension == L".bat" || extension == L".cmd";
}

bool isElevated()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    bool elevated = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)
        && elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    return elevated;
}

void exitProcess(int code)
{
    // _Exit runs no destructors or atexit handlers and need not write out buffered streams, so
    // they are flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace orvendal::platform
