#pragma once
// Files linked into the executable at build time (resources/CMakeLists.txt):
// every picture of resources/png under its numeric id, and the two typefaces.

#include <cstdint>
#include <span>

namespace orvendal::platform {

enum class ResourceType {
    Png,     // "PNG": resources/png/<id>_<name>.png
    RawData, // fonts: 144 regular, 165 bold
};

// The bytes of resource `id` of `type`; an empty span when there is none.
// Thread-safe.
std::span<const unsigned char> findResource(ResourceType type, std::uint16_t id);

} // namespace orvendal::platform
