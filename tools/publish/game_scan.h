#pragma once
// Finding the files of a game directory that a release publishes.

#include "failure.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvendal::publish {

struct GameFile {
    std::filesystem::path source; // the file in the game directory
    std::string published;        // its path as the file list publishes it
    std::uint64_t size = 0;
};

// Every regular file under `gameDirectory`, sorted by the bytes of the
// published path. Subdirectories are entered (an empty one publishes
// nothing). Symbolic links and special files are refused rather than
// followed, as are names the launcher must not be given or the code page
// cannot write, and names
// a Windows launcher could not hold apart (windowsNameClashes: "a" beside
// "A", a file named like another one's download copy). All refusals are
// gathered into one InputProblem, one line per name.
Result<std::vector<GameFile>> scanGameDirectory(const std::filesystem::path& gameDirectory, const char* codePage);

} // namespace orvendal::publish
