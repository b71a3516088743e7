/*
 * Truncates the steady clock's time since its epoch to whole milliseconds.
 */
#include "platform/clock.h"

#include <chrono>

namespace orvendal::platform {

std::int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace orvendal::platform
