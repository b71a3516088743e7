#include "app/command_line.h"

#include <string_view>

namespace orvendal {

CommandWord recognisedCommandWord(int argc, const char* const* argv)
{
    if (argc != 2 || argv[1] == nullptr)
        return CommandWord::None;
    std::string_view word = argv[1];
    if (word == "-uninstall")
        return CommandWord::Uninstall;
    if (word == "-ignoreinstances")
        return CommandWord::IgnoreInstances;
    return CommandWord::None;
}

} // namespace orvendal
