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

} // namespace orvendal::test
