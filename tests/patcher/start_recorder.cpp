// start-recorder.exe: stands in for a new launcher in the Windows self-update
// tests. Writes the arguments it was started with, one per line in UTF-8,
// to started-with.txt beside itself, and ends.

#include "platform/process.h"
#include "settings/paths.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace orvendal;
    std::FILE* record = _wfopen((moduleDirectory() + L"\\started-with.txt").c_str(), L"wb");
    if (!record)
        return 1;
    for (const std::string& argument : platform::commandLineArguments(argc, argv))
        std::fprintf(record, "%s\n", argument.c_str());
    return std::fclose(record) == 0 ? 0 : 1;
}
