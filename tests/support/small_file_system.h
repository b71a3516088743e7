#pragma once
// A file system of a few bytes of its own (tmpfs, mounted at a fresh
// directory): a disk that is really full, as a player's is. Needs root, as
// the tests run. Linux only.
//
//   SmallFileSystem disk(256 * 1024);
//   ... write into disk.path() until ENOSPC ...

#include "support/temp_dir.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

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

// Fills `disk` from a thread of its own as soon as `file` holds `bytes`, so
// that a download or an unpacking runs into a full disk on its way; stops
// looking when destroyed (or stop()). filled() says whether it did.
class FillWhenFileReaches {
public:
    FillWhenFileReaches(const SmallFileSystem& disk, std::filesystem::path file, std::uintmax_t bytes);
    ~FillWhenFileReaches() { stop(); }
    FillWhenFileReaches(const FillWhenFileReaches&) = delete;
    FillWhenFileReaches& operator=(const FillWhenFileReaches&) = delete;

    void stop();
    bool filled() const { return filled_; }

private:
    std::atomic<bool> stopped_{false};
    std::atomic<bool> filled_{false};
    std::thread watcher_;
};

} // namespace orvendal::test
