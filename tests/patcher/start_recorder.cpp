// start-recorder: stands in for a new launcher in the self-update tests, a
// program of the system it was built for. Writes the arguments it was
// started with, one per line in UTF-8, to started-with.txt beside itself, and
// a last line "mark=VALUE" when it was started marked as a self-update's
// (ORVENDAL_STARTED_BY_SELF_UPDATE), then ends. The record appears whole, in
// one rename.

#include "platform/file_system.h"
#include "platform/process.h"
#include "settings/paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace orvendal;
    const std::wstring record = moduleDirectory() + L"\\started-with.txt";
    const std::wstring partial = record + L".tmp";
    std::FILE* file = platform::openFile(partial, "wb");
    if (!file)
        return 1;
    for (const std::string& argument : platform::commandLineArguments(argc, argv))
        std::fprintf(file, "%s\n", argument.c_str());
    if (const char* mark = std::getenv("ORVENDAL_STARTED_BY_SELF_UPDATE"))
        std::fprintf(file, "mark=%s\n", mark);
    if (std::fclose(file) != 0)
        return 1;
    return platform::replaceFile(partial, record) ? 0 : 1;
}
