// module-path-recorder.exe: writes the full path of its own executable, as
// the platform layer reports it, in UTF-8 to the file its one argument names.

#include "platform/process.h"
#include "platform/text_encoding.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace orvendal::platform;
    const auto arguments = commandLineArguments(argc, argv);
    if (arguments.size() != 1)
        return 2;
    std::FILE* record = _wfopen(fromUtf8(arguments[0]).c_str(), L"wb");
    if (!record)
        return 1;
    const std::string path = toUtf8(executablePath());
    std::fwrite(path.data(), 1, path.size(), record);
    return std::fclose(record) == 0 ? 0 : 1;
}
