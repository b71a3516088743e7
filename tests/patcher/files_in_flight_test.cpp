// Which file the window follows while a phase works on several at once, and
// how the files are handed to threads.

#include "patcher/files_in_flight.h"

#include "patcher/patcher.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orvendal {
namespace {

TEST(FilesInFlight, TheWindowFollowsTheEarliestUnfinishedFile)
{
    enum Action { Start, Progress, Finish };
    struct Step {
        Action action;
        std::size_t index;
        std::int32_t value; // maximum for Start, bytes for Progress
        // Shown after publish():
        const wchar_t* name;
        std::int32_t progress;
        std::int32_t maximum;
    };
    const wchar_t* names[] = {L"a", L"b", L"c", L"d"};
    const Step steps[] = {
        {Start, 0, 10, L"a", 0, 10},
        {Start, 1, 20, L"a", 0, 10},
        {Progress, 1, 15, L"a", 0, 10},   // a later file moving changes nothing
        {Progress, 0, 7, L"a", 7, 10},
        {Finish, 1, 0, L"a", 7, 10},      // nor does a later file ending
        {Finish, 0, 0, L"a", 7, 10},      // the next one has not started yet: keep the last
        {Start, 2, 30, L"c", 0, 30},      // b is done, so c is the earliest unfinished
        {Start, 3, 40, L"c", 0, 30},
        {Progress, 3, 40, L"c", 0, 30},
        {Finish, 3, 0, L"c", 0, 30},
        {Progress, 2, 12, L"c", 12, 30},
        {Finish, 2, 0, L"d", 40, 40},     // all done: the last file, as a plain loop leaves it
    };
    Patcher patcher(PatcherEnvironment{});
    FilesInFlight files(patcher, 4, true);
    std::vector<FileProgress> progress(4);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.action) {
        case Start: progress[step.index] = files.start(step.index, names[step.index], step.value); break;
        case Progress: progress[step.index].bytes->store(step.value); break;
        case Finish: files.finish(step.index); break;
        }
        EXPECT_EQ(files.finished(step.index), step.action == Finish);
        files.publish();
        EXPECT_EQ(patcher.currentFile.get(), step.name);
        EXPECT_EQ(patcher.fileProgress, step.progress);
        EXPECT_EQ(patcher.fileProgressMax, step.maximum);
    }
}

TEST(FilesInFlight, OneAtATimeWritesThePatchersFieldsDirectly)
{
    Patcher patcher(PatcherEnvironment{});
    patcher.fileProgress = 55;
    FilesInFlight files(patcher, 2, false);
    FileProgress first = files.start(0, L"first", 100);
    EXPECT_EQ(first.bytes, &patcher.fileProgress);
    EXPECT_EQ(first.maximum, &patcher.fileProgressMax);
    EXPECT_EQ(patcher.fileProgress, 0);
    EXPECT_EQ(patcher.fileProgressMax, 100);
    EXPECT_EQ(patcher.currentFile.get(), L"first");
}

TEST(ForEachConcurrently, EveryItemOnceInOrderOfHandingOut)
{
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        constexpr std::size_t count = 500;
        std::mutex mutex;
        std::vector<std::size_t> begun;
        std::set<std::thread::id> workers;
        int meanwhile = 0;
        forEachConcurrently(
            count, threads,
            [&](std::size_t i) {
                std::lock_guard lock(mutex);
                begun.push_back(i);
                workers.insert(std::this_thread::get_id());
            },
            [&] { ++meanwhile; });
        ASSERT_EQ(begun.size(), count);
        std::set<std::size_t> distinct(begun.begin(), begun.end());
        EXPECT_EQ(distinct.size(), count);
        if (threads == 1) {
            // On the calling thread, strictly in order.
            EXPECT_TRUE(std::is_sorted(begun.begin(), begun.end()));
            EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()});
            EXPECT_EQ(meanwhile, 0);
        } else {
            EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
            EXPECT_LE(workers.size(), static_cast<std::size_t>(threads));
            EXPECT_GE(meanwhile, 2); // at least once while waiting and once at the end
        }
    }
}

} // namespace
} // namespace orvendal
