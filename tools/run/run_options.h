#pragma once
// Command line of orvendal-run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvendal::run {

struct RunOptions {
    std::string programDirectory;   // --dir, without trailing separators
    std::string baseUrl;            // --server, the URL before "/patch"
    std::vector<std::string> keyFiles; // --key, once or twice
    std::string caFile;             // --ca, may be empty
    std::string launcherPath;       // --launcher, default <dir>/Orvendal.exe
    bool repair = false;            // --repair
    bool answerContinue = false;    // --answer continue|stop
    int filesAtOnce = 0;            // --files-at-once 1..99; 0: the build's setting
    std::int64_t maxRate = 0;       // --max-rate, bytes per second of all downloads together; 0: none
    // --channel; unset: the branch the player chose (DIR/branch.txt), or the
    // build's channel without a choice.
    std::optional<std::string> channel;
};

struct ParsedCommandLine {
    std::optional<RunOptions> options; // set when the line asks for a run
    bool helpRequested = false;
    std::string error;                 // set when the line is unusable
};

// Reads argv[1..]. Exactly one of: options, helpRequested, a non-empty error.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
const char* usageText();

} // namespace orvendal::run
