// velquin-demo.exe: the demo game's client on Windows. It only records that
// it was started: one line "Velquin started <its command line>" appended to
// velquin-started.log in the directory above its own (the program
// directory), then it ends. A GUI program, so that starting it opens no
// console.

#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    std::wstring log(path, length);
    // <program directory>\system\Velquin.exe -> <program directory>\velquin-started.log
    for (int parts = 0; parts < 2; ++parts) {
        const std::size_t separator = log.find_last_of(L"\\/");
        if (separator == std::wstring::npos)
            return 1;
        log.resize(separator);
    }
    log += L"\\velquin-started.log";

    std::wstring line = L"Velquin started ";
    line += commandLine ? commandLine : L"";
    line += L"\n";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), size, nullptr,
                          nullptr);

    HANDLE file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == utf8.size() ? 0 : 1;
}
