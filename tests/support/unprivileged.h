#pragma once
// Running part of a test as an ordinary user. Tests run as root, and
// permission bits do not stop root; what "cannot be opened" means for a user
// is tried here for real.
//
//   int code = runUnprivileged([&] { return std::fopen(path, "wb") ? 0 : 1; });
//   EXPECT_EQ(code, 1);

#include <functional>

namespace orvendal::test {

// Runs `body` in a forked child as user "nobody", group "nogroup", without
// supplementary groups, and returns its result as the child's exit code
// (0-255), or 128 + signal number when the child was killed. The child is a
// copy of the test process with only the calling thread: keep `body` short and
// let it start no threads. Throws std::runtime_error when the child cannot be
// started or cannot drop its privileges.
int runUnprivileged(const std::function<int()>& body);

// For the object's life the calling thread keeps root's identity but loses
// the capabilities that override file permissions (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), and so do the threads it starts meanwhile, for good:
// they meet permission bits as an ordinary user does, while the rest of the
// process is unchanged. For in-process work on threads of its own (a
// patcher run) that must find a file unreadable.
//
//   { FileOverrideDropped scope; window.startPatcher(false); }  // the run cannot open mode-0 files
//
// Throws std::runtime_error when the capabilities cannot be changed.
class FileOverrideDropped {
public:
    FileOverrideDropped();
    // Raises the capabilities again on the calling thread.
    ~FileOverrideDropped();
    FileOverrideDropped(const FileOverrideDropped&) = delete;
    FileOverrideDropped& operator=(const FileOverrideDropped&) = delete;

private:
    unsigned effective_ = 0;
};

} // namespace orvendal::test
