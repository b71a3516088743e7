#pragma once
// The launcher's two command-line words. A word counts only when it is the
// whole command line (without the program's own path), compared character
// by character: any other command line (other letter case, surrounding
// blanks, a second word) starts the launcher normally.

#include <string_view>

namespace orvendal {

enum class CommandWord {
    None,            // start normally
    Uninstall,       // "-uninstall": remove the installed files, open no window
    IgnoreInstances, // "-ignoreinstances": skip the single-instance guard
};

// Pure; any thread.
CommandWord recognisedCommandWord(std::wstring_view commandLine);

} // namespace orvendal
