#pragma once
// What a version document publishes when `version` is asked to roll a
// version out to a share of the installations (--rollout PERCENT), or to
// all of them while a rollout is under way.

#include "failure.h"
#include "published_version.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvendal::publish {

struct RolloutPlan {
    std::int32_t gameVersion = 0;    // game_version: what the others, and older launchers, are on
    std::int32_t rolloutVersion = 0; // 0: no rollout, every installation moves to gameVersion
    std::int32_t percent = 0;
};

// The plan for publishing `version` with `percent` (0 to 100; none: to
// everyone) over `published`, the tree's latest.txt (`latest` for
// messages). A rollout keeps game_version at the version the document
// publishes to everyone and names `version` beside it; 100 and a plain
// publish end it. Refused (InputProblem): a rollout with no verified
// document to keep the others on, of the version everyone has already, or of
// another version than the one under way; and a plain publish below the one
// under way, since the players inside its share have it and would be split
// from the others for good.
Result<RolloutPlan> planRollout(const std::optional<PublishedVersion>& published, std::int32_t version,
                                std::optional<std::int32_t> percent, const std::filesystem::path& latest);

} // namespace orvendal::publish
