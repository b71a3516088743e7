#include "platform/clock.h"

#include <chrono>

namespace orvendal::platform {

std::int64_t wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace orvendal::platform
