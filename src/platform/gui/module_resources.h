#pragma once
// Files and texts built into the executable (resources/CMakeLists.txt):
// every picture of resources/png under its numeric id, the two typefaces and
// the string table. Linux links them in as data; Windows compiles them as
// the executable's resources.

#include <cstdint>
#include <span>
#include <string>

namespace orvendal::platform {

enum class ResourceType {
    Png,     // "PNG": resources/png/<id>_<name>.png; on Linux also 1, the
             // program icon (Windows carries it as the executable's icon)
    RawData, // fonts: 144 regular, 165 bold
};

// The bytes of resource `id` of `type`; an empty span when there is none.
// The bytes live as long as the process. Thread-safe.
std::span<const unsigned char> findResource(ResourceType type, std::uint16_t id);

// The longest string that loadString returns, in characters.
inline constexpr int stringResourceLimit = 128;

// String `id` of the string table (103: the window title), cut to
// stringResourceLimit characters; empty when there is none. Thread-safe.
std::wstring loadString(std::uint16_t id);

} // namespace orvendal::platform
