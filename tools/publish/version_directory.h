#pragma once
// A version directory `TREE/patch/V`, assembled in a hidden directory beside
// its final place and moved there in one step, so that the tree never holds
// a partial file set or a list without its files.

#include "failure.h"
#include "file_io.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace orvendal::publish {

// The hidden directory while it is assembled; removed with everything in it
// unless it was moved into place.
class StagingDirectory {
public:
    explicit StagingDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    ~StagingDirectory();
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A new, empty staging directory for `version` in `patchDirectory` (created
// when missing), readable by a static host. OutputProblem on failure.
Result<std::unique_ptr<StagingDirectory>> makeStaging(const std::filesystem::path& patchDirectory,
                                                      std::int32_t version);

// OutputProblem when `versionDirectory` exists and `existing` is Keep.
Status refuseExisting(const std::filesystem::path& versionDirectory, Existing existing);

// Moves the finished `staging` directory to `versionDirectory` without ever
// leaving the version missing: with Replace an existing directory is
// exchanged in one step, and the old one, now at the staging path, goes when
// the staging directory does. OutputProblem when it exists and `existing` is
// Keep, or the move fails.
Status commitVersionDirectory(const std::filesystem::path& staging, const std::filesystem::path& versionDirectory,
                              Existing existing);

} // namespace orvendal::publish
