// run-limited: starts a program as a normal Windows user's process runs,
// with the limited token that the system links to an elevated one, waits for
// it and exits with its exit code.
//
//   run-limited.exe PROGRAM [ARGUMENTS...]
//
// Wine starts every process elevated, with such a linked token; a program
// started here reports itself not elevated, so that what a normal user meets
// (refused writes, the offer to restart elevated) can be tested. The rest of
// this command line is handed on as it stands, and so are standard input,
// output and error. The program ends with this one (a job object), so that a
// test that kills run-limited leaves nothing behind; what the program starts
// is not bound to it (an elevated start, which Windows makes through a
// service of its own, never is). Exit 125, with a line on standard error,
// when it cannot be started so.

#include <cstdio>
#include <windows.h>

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "run-limited: %s (system error %lu)\n", what, static_cast<unsigned long>(::GetLastError()));
    return 125;
}

// This process's command line after its own name, as the system gave it.
wchar_t* commandTail()
{
    wchar_t* at = ::GetCommandLineW();
    // The program name ends at the closing quote, or else at the first blank;
    // backslashes mean nothing in it.
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"')
            ++at;
        if (*at)
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            ++at;
    }
    while (*at == L' ' || *at == L'\t')
        ++at;
    return at;
}

// A standard handle the child can inherit; null when there is none.
HANDLE inheritable(DWORD which)
{
    HANDLE handle = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool isElevated(HANDLE token)
{
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

} // namespace

int wmain()
{
    wchar_t* command = commandTail();
    if (*command == L'\0') {
        std::fprintf(stderr, "usage: run-limited.exe PROGRAM [ARGUMENTS...]\n");
        return 125;
    }

    HANDLE own = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own))
        return fail("cannot open this process's token");
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!::GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size))
        return fail("this process's token has no linked token");
    HANDLE limited = nullptr;
    if (!::DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                            &limited))
        return fail("cannot make a primary token of the linked token");
    // A test that believes it runs as a normal user must not run elevated.
    if (isElevated(limited)) {
        std::fprintf(stderr, "run-limited: the linked token is elevated too\n");
        return 125;
    }

    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!job || !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return fail("cannot make a job object");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessAsUserW(limited, nullptr, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                nullptr, &startup, &process))
        return fail("cannot start the program with the limited token");
    ::AssignProcessToJobObject(job, process.hProcess);
    ::ResumeThread(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 125;
    ::GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
