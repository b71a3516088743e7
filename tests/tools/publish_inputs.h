#pragma once
// What the publisher's tests publish and sign with: the build's demo keys and
// bytes that do not compress, the same for a seed on every run.

#include "support/build_directory.h"

#include <cstdint>
#include <string>

namespace orvendal::test {

// A file of the build's demo key pair ("first.key", "second.pem", ...).
inline std::string demoKey(const char* name)
{
    return (buildDirectory() / "demo-keys" / name).string();
}

// `size` bytes of a linear congruential sequence started from `seed`.
inline std::string pseudoRandom(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace orvendal::test
