// The system's entry point on Linux.

#include "platform/program_entry.h"

#include "platform/gui/window_message_box.h"

#include "platform/text_encoding.h"

#include <string>

int main(int argc, char** argv)
{
    // A value here becomes the exit code at once; programMain runs only without one.
    if (auto shown = orvendal::platform::runAsMessageBoxProcess(argc > 0 ? argv[0] : nullptr))
        return *shown;
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) {
        // Blanks go between arguments, so none leads or trails.
        if (i > 1)
            commandLine.push_back(L' ');
        commandLine += orvendal::platform::fromUtf8(argv[i]);
    }
    return orvendal::programMain(commandLine);
}
