#pragma once
// The private event type with which other threads wake the window thread.

#include <atomic>
#include <cstdint>

namespace orvendal::platform {

// 0 until initVideo registered the type.
std::atomic<std::uint32_t>& activationEventType();

} // namespace orvendal::platform
