/*
 * Matches the entire command line against two exact words; "-uninstall " with a trailing blank
 * matches neither and gives None.
 */
#include "app/command_line.h"

namespace orvendal {

CommandWord recognisedCommandWord(std::wstring_view commandLine)
{
    if (commandLine == L"-uninstall")
        return CommandWord::Uninstall;
    if (commandLine == L"-ignoreinstances")
        return CommandWord::IgnoreInstances;
    return CommandWord::None;
}

} // namespace orvendal
