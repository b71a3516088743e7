// The system's entry point on Windows: a GUI program with a wide-character
// entry, which the system hands the command line without the program's own
// path.

#include "platform/program_entry.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    // The window asks to be shown with SW_SHOWDEFAULT, which is the show
    // command given here.
    return orvendal::programMain(commandLine ? commandLine : L"");
}
