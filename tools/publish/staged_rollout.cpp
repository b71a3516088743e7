/*
 * Decides which version everyone gets and which one a share of the installations gets, from what
 * is published now and what the command asks for. No percentage, or 100, publishes to everyone;
 * another value, 0 included, keeps the published version as the base and offers the new one beside
 * it. Requests that conflict with a rollout under way come back as an InputProblem.
 */
#include "staged_rollout.h"

#include <string>

namespace orvendal::publish {

Result<RolloutPlan> planRollout(const std::optional<PublishedVersion>& published, std::int32_t version,
                                std::optional<std::int32_t> percent, const std::filesystem::path& latest)
{
    // Launchers read a rollout only above game_version, so one at or below
    // it is over.
    const std::int32_t underWay =
        published && published->rolloutVersion > published->gameVersion ? published->rolloutVersion : 0;
    const std::string where = latest.string();
    if (!percent || *percent == 100) {
        // With 10 published and 12 rolling out, 11 is refused, while 12 finishes the rollout and
        // 13 replaces it. A nonzero underWay implies that published holds a value.
        if (underWay != 0 && version < underWay)
            return Failure{ExitCode::InputProblem,
                           "--game-version " + std::to_string(version) + " is below version " +
                               std::to_string(underWay) + ", which " + where + " rolls out to " +
                               std::to_string(published->rolloutPercent) +
                               "% of the installations: those have it and would ignore it. Halt the rollout with "
                               "--game-version " + std::to_string(underWay) +
                               " --rollout 0, or go back with rollback to a version above it"};
        return RolloutPlan{version, 0, 0};
    }
    if (!published || !published->verified || published->gameVersion <= 0)
        return Failure{ExitCode::InputProblem,
                       "--rollout needs a version that " + where +
                           " publishes to everyone, signed by a trusted key, for the other installations to stay "
                           "on; publish the first version without --rollout"};
    // A rollout under way can only change its percentage: with 10 published and 12 rolling out, 12
    // at 50 gives {10, 12, 50}, and 13 is refused.
    if (underWay != 0 && version != underWay)
        return Failure{ExitCode::InputProblem,
                       where + " rolls out version " + std::to_string(underWay) + " to " +
                           std::to_string(published->rolloutPercent) + "% of the installations: finish it with "
                           "--game-version " + std::to_string(underWay) + " --rollout 100 (or without --rollout) "
                           "before rolling out another version"};
    // A version that matches a rollout under way is above gameVersion already, so this refuses
    // only when none is under way.
    if (version <= published->gameVersion)
        return Failure{ExitCode::InputProblem, "--game-version " + std::to_string(version) + " is what " + where +
                                                   " publishes to everyone already; a rollout names a newer one"};
    return RolloutPlan{published->gameVersion, version, *percent};
}

} // namespace orvendal::publish
