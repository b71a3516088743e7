/*
 * Gives an installation its number for staged rollouts: the kept one if the file holds a valid
 * number, otherwise a fresh draw that is reduced to the range, stored and logged. The file is read
 * on each call, with no copy held in memory.
 */
#include "patcher/rollout_bucket.h"

#include "settings/build_settings.h"
#include "patcher/launcher_file.h"
#include "platform/log.h"

#include <random>

namespace orvendal {

namespace {

// The bucket the file holds: one or two digits, no more; -1 otherwise.
int keptBucket(const std::wstring& programDirectory)
{
    const std::string content = readLauncherFile(programDirectory, rolloutBucketFileName, 2).value_or("");
    // Accepts just what std::to_string writes for 0 to 99: "0", "7" and "42" pass, "07" and "4x"
    // do not. That also means std::stoi below cannot throw.
    if (content.empty() || content.size() > 2 || content.find_first_not_of("0123456789") != std::string::npos ||
        (content.size() == 2 && content[0] == '0'))
        return -1;
    return std::stoi(content);
}

bool keep(const std::wstring& programDirectory, int bucket)
{
    return writeLauncherFile(programDirectory, rolloutBucketFileName, std::to_string(bucket));
}

} // namespace

int rolloutBucket(const std::wstring& programDirectory, const std::function<std::uint32_t()>& draw)
{
    if (const int bucket = keptBucket(programDirectory); bucket >= 0)
        return bucket;
    std::uint32_t bits = 0;
    if (draw) {
        bits = draw();
    } else {
        std::random_device random;
        bits = random();
    }
    // 2^32 is no multiple of 100; what that tilts is below a 40-millionth.
    const int bucket = static_cast<int>(bits % rolloutBuckets);
    // When the write fails the number is still returned, but a later call finds nothing kept and
    // may draw a different one.
    if (keep(programDirectory, bucket))
        platform::logLine("Drew rollout bucket " + std::to_string(bucket) + " for this installation");
    else
        platform::logLine("Drew rollout bucket " + std::to_string(bucket) +
                          " for this run; it could not be kept in the program directory");
    return bucket;
}

} // namespace orvendal
