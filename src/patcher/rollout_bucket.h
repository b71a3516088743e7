#pragma once
// The installation's bucket in a staged rollout: a number from 0 to 99 drawn
// at random once and kept in a small file in the program directory
// (rolloutBucketFileName), so that the installation stays on the same side
// of every share a rollout is published for. Written like the settings
// file: whole, beside itself, put in place in one rename; its whole content
// is the number in decimal. None of these functions reports an error: a
// file that cannot be read or holds anything but such a number is drawn
// anew, one that cannot be written leaves the number drawn to this run
// (logged). Elevated, nothing is written through a link that leads out of
// the program directory. Patcher thread.

#include <cstdint>
#include <functional>
#include <string>

namespace orvendal {

inline constexpr int rolloutBuckets = 100;

// The kept bucket; when there is none, one drawn from `draw` (any 32 random
// bits a call; the system's random source when empty) and kept.
int rolloutBucket(const std::wstring& programDirectory, const std::function<std::uint32_t()>& draw = {});

} // namespace orvendal
