#include "patcher/rollout_bucket.h"

#include "settings/build_settings.h"
#include "patcher/elevated_changes.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/staged_file.h"

#include <cstdio>
#include <random>

namespace orvendal {

namespace {

std::wstring bucketPath(const std::wstring& programDirectory)
{
    return programDirectory + std::wstring(rolloutBucketFileName);
}

// The bucket the file holds: one or two digits, no more; -1 otherwise.
int keptBucket(const std::wstring& programDirectory)
{
    std::string content;
    if (std::FILE* file = platform::openFile(bucketPath(programDirectory), "rb")) {
        char buffer[3];
        content.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    if (content.empty() || content.size() > 2 || content.find_first_not_of("0123456789") != std::string::npos ||
        (content.size() == 2 && content[0] == '0'))
        return -1;
    return std::stoi(content);
}

bool keep(const std::wstring& programDirectory, int bucket)
{
    platform::StagedFile record(bucketPath(programDirectory));
    if (!mayChange(programDirectory, record.target(), LinkAtEnd::Followed) ||
        !mayChange(programDirectory, record.path(), LinkAtEnd::Followed))
        return false;
    std::FILE* file = record.open("wb");
    if (!file)
        return false;
    const std::string text = std::to_string(bucket);
    std::fwrite(text.data(), 1, text.size(), file);
    if (!record.commit())
        return false;
    platform::flushDirectory(programDirectory);
    return true;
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
    if (keep(programDirectory, bucket))
        platform::logLine("Drew rollout bucket " + std::to_string(bucket) + " for this installation");
    else
        platform::logLine("Drew rollout bucket " + std::to_string(bucket) +
                          " for this run; it could not be kept in the program directory");
    return bucket;
}

} // namespace orvendal
