#pragma once
// Which version a staged rollout gives this installation. A version
// document may publish, beside game_version (what installations outside the
// share stay on, and all that an older launcher reads), rollout_version for
// the share of installations rollout_percent names, with its lists bound by
// rollout_patch_info_checksum and rollout_chunk_list_checksum.

#include "patcher/patcher.h"

#include <cstdint>
#include <functional>

namespace orvendal {

// What `published` asks of an installation on `installedVersion`: the
// rollout's version (in place of game_version, with its lists' digests)
// when the installation is on it or beyond already, since a rollout never
// moves one back, or when its bucket (asked of `bucket` only then, 0 to 99)
// is below the percentage; otherwise `published` as it is. A rollout that
// is not above game_version is none. Logs the choice.
PublishedVersion versionForInstallation(const PublishedVersion& published, std::int32_t installedVersion,
                                        const std::function<int()>& bucket);

} // namespace orvendal
