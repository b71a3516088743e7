#pragma once
// A file system of a few bytes of its own (tmpfs, mounted at a fresh
// directory): a disk that is really full, as a player's is. Needs root, as
// the tests run. Linux only.
//
//   SmallFileSystem disk(256 * 1024);
//   ... write into disk.path() until ENOSPC ...

#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvendal::test {

class SmallFileSystem {
public:
    // Mounts `bytes` of tmpfs (rounded up to whole pages by the kernel).
    // Throws std::runtime_error when it cannot.
    explicit SmallFileSystem(std::uint64_t bytes);
    // The same mounted over the (empty) directory `at`, until destroyed.
    SmallFileSystem(std::uint64_t bytes, const std::filesystem::path& at);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::wstring wide() const;
    // Fills what is left with a file of its own (`name`), so that the next
    // write finds the disk full.
    void fill(const std::string& name = "filler") const;

private:
    TempDir ownMountPoint_;
    std::filesystem::path path_;
};

} // namespace orvendal::test
