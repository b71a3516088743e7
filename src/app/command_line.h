#pragma once
// The launcher's two command-line words. A word counts only when it is the
// whole command line: a single argument equal to it byte for byte. Any other
// command line (other letter case, surrounding blanks, a second word) starts
// the launcher normally.

namespace orvendal {

enum class CommandWord {
    None,            // start normally
    Uninstall,       // "-uninstall": remove the installed files, open no window
    IgnoreInstances, // "-ignoreinstances": skip the single-instance guard
};

// `argv[0]` is the program itself and is not part of the command line.
// Pure; any thread.
CommandWord recognisedCommandWord(int argc, const char* const* argv);

} // namespace orvendal
