/*
 * Decides which version this installation is offered while a newer one is published for a share of
 * installations. The result is a copy of the published data, with the rollout's values moved into
 * the regular fields when it takes part.
 */
#include "patcher/staged_rollout.h"

#include "platform/log.h"

#include <string>

namespace orvendal {

PublishedVersion versionForInstallation(const PublishedVersion& published, std::int32_t installedVersion,
                                        const std::function<int()>& bucket)
{
    if (published.rolloutVersion <= published.gameVersion || published.gameVersion <= 0)
        return published;
    const std::string rollout = "Version " + std::to_string(published.rolloutVersion) + " is published for " +
                                std::to_string(published.rolloutPercent) + "% of installations";
    // An installation already on the rollout version keeps it whatever its bucket, even if the
    // share shrinks; the bucket is then not asked for.
    bool takes = installedVersion >= published.rolloutVersion;
    if (takes) {
        platform::logLine(rollout + "; this one has it already");
    } else {
        const int drawn = bucket();
        // With 25 percent, buckets 0 to 24 take it; raising the share to 50 keeps those and adds
        // 25 to 49.
        takes = drawn < published.rolloutPercent;
        platform::logLine(rollout + "; this one (bucket " + std::to_string(drawn) + ") " +
                          (takes ? "takes it" : "stays on version " + std::to_string(published.gameVersion)));
    }
    if (!takes)
        return published;
    PublishedVersion taken = published;
    // Version and both digests change together, since each digest binds a list of that version.
    taken.gameVersion = published.rolloutVersion;
    taken.fileListDigest = published.rolloutFileListDigest;
    taken.chunkListDigest = published.rolloutChunkListDigest;
    return taken;
}

} // namespace orvendal
