/*
 * Gives a test a tmpfs of limited size and the means to use it up. The constructor mounts it,
 * fill() writes zeros until the kernel takes no more, and the destructor detaches it.
 * FillWhenFileReaches polls a file's size from its own thread and calls fill() once the size is
 * reached; it holds the disk by reference, so the disk must outlive it.
 */
#include "support/small_file_system.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace orvendal::test {

SmallFileSystem::SmallFileSystem(std::uint64_t bytes) : SmallFileSystem(bytes, {}) {}

SmallFileSystem::SmallFileSystem(std::uint64_t bytes, const std::filesystem::path& at)
    : path_(at.empty() ? ownMountPoint_.path() : at)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        throw std::runtime_error("cannot mount a tmpfs at " + path_.string() + ": " + std::strerror(errno));
}

SmallFileSystem::~SmallFileSystem()
{
    // Lazily, so that a file still open in a failed test cannot keep it.
    ::umount2(path_.c_str(), MNT_DETACH);
}

std::wstring SmallFileSystem::wide() const
{
    return widePath(path_);
}

void SmallFileSystem::fill(const std::string& name) const
{
    const int fd = ::open((path_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + (path_ / name).string());
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last partial page too.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

FillWhenFileReaches::FillWhenFileReaches(const SmallFileSystem& disk, std::filesystem::path file, std::uintmax_t bytes)
    : watcher_([this, &disk, file = std::move(file), bytes] {
          while (!stopped_) {
              std::error_code error;
              // On failure file_size returns the largest uintmax_t, which passes the comparison,
              // so a file not yet created is told apart only by `error`.
              if (std::filesystem::file_size(file, error) >= bytes && !error) {
                  disk.fill();
                  filled_ = true;
                  return;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
      })
{
}

void FillWhenFileReaches::stop()
{
    // Set before the join, which would otherwise wait until the file reached its size.
    stopped_ = true;
    if (watcher_.joinable())
        watcher_.join();
}

} // namespace orvendal::test
