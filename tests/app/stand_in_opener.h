#pragma once
// A stand-in for the desktop's opener (xdg-open), first on PATH for as long
// as the object lives, so that what the launcher hands to the desktop can be
// seen and the desktop's answer chosen.
//
//   StandInOpener opener;
//   opener.answer(3);                       // "no application can open this"
//   ... click Play ...
//   EXPECT_EQ(opener.calls(), (std::vector<std::string>{gamePath}));

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvendal::test {

class StandInOpener {
public:
    // Puts the opener's directory first on PATH; it answers 0 until told otherwise.
    StandInOpener();
    // Restores PATH.
    ~StandInOpener();
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;

    // Later calls end with `status`.
    void answer(int status);
    // Later calls stay at work for five seconds, as an opener that runs the
    // chosen program in the foreground does, then end with 0.
    void stayAtWork();

    // The argument of every call so far, in order.
    std::vector<std::string> calls() const;
    // Waits until there have been `count` calls; false after `timeout`.
    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    TempDir dir_;
    std::string oldPath_;
};

} // namespace orvendal::test
