#pragma once
// Small file lists for the local file check.

#include "patcher/patcher.h"
#include "support/temp_dir.h"

#include <string>

namespace orvendal::test {

// One line of a file list; the SHA-256 field is never looked at by the check.
inline std::string listLine(const std::string& path, std::int64_t size, std::int64_t compressed, const std::string& crc)
{
    return path + "\t" + std::to_string(size) + "\t" + std::to_string(compressed) + "\t" + crc + "\t"
        + std::string(64, 'a') + "\n";
}

inline PatcherEnvironment environmentIn(const TempDir& dir)
{
    PatcherEnvironment environment;
    environment.programDirectory = dir.wide();
    return environment;
}

} // namespace orvendal::test
