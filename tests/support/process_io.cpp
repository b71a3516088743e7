/*
 * Runs a command and parses the counters that the kernel keeps for its process. The callback given
 * to runCommand takes the text of /proc/PID/io, which is read into a local ProcessIo afterwards.
 * The caller's `io` is set only after five matching lines were found, so it stays untouched when
 * this throws.
 */
#include "support/process_io.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <sstream>
#include <stdexcept>

namespace orvendal::test {

int runCommandCountingIo(const std::vector<std::string>& argv, std::string* output, ProcessIo* io)
{
    std::string counters;
    // The counters go with the process: they are read while it is a zombie.
    const int code = runCommand(argv, output, [&](pid_t pid) { counters = readFile("/proc/" + std::to_string(pid) + "/io"); });
    ProcessIo read;
    int found = 0;
    std::istringstream lines(counters);
    for (std::string name; lines >> name;) {
        std::int64_t value = 0;
        if (!(lines >> value))
            break;
        const struct {
            const char* name;
            std::int64_t* field;
        } fields[] = {{"rchar:", &read.readCalls},
                      {"wchar:", &read.writeCalls},
                      {"read_bytes:", &read.readBytes},
                      {"write_bytes:", &read.writeBytes},
                      {"cancelled_write_bytes:", &read.cancelledWriteBytes}};
        for (const auto& field : fields)
            if (name == field.name) {
                *field.field = value;
                ++found;
            }
    }
    // A counter file that could not be read leaves `counters` empty, so `found` is still 0 here.
    if (found != 5)
        throw std::runtime_error("no I/O counters for " + argv.front() + ": " + counters);
    *io = read;
    return code;
}

} // namespace orvendal::test
