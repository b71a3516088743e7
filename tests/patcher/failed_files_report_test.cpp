/*
 * Checks the texts made from a list of patch entries, a short report and a full list of the failed
 * files, and how the patcher hands both to a window. The text tests build entries, by helper or by
 * hand, and compare the result with literals. The last test plays the window on a second thread:
 * it takes its expected texts from the same two functions, so it checks the handover through the
 * patcher's shared fields and not the wording.
 */
#include "patcher/failed_files_report.h"
#include "patcher/patcher.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace orvendal {
namespace {

// Failed and good entries interleaved (failed first) while both last, so the
// report must pick the failed ones out in list order. Paths: dir/f<index>.dat.
std::vector<PatchFileEntry> entriesWithFailures(int failed, int ok)
{
    std::vector<PatchFileEntry> entries;
    while (failed > 0 || ok > 0) {
        // Even positions take a failure and odd ones a good entry until one kind runs out, then
        // the other fills the rest: 1 failed and 2 ok give f0 failed, f1 and f2 good.
        bool fail = failed > 0 && (ok == 0 || entries.size() % 2 == 0);
        PatchFileEntry entry;
        entry.path = "dir/f" + std::to_string(entries.size()) + ".dat";
        entry.failed = fail;
        if (fail)
            entry.errorText = L"downloading unsuccessful";
        (fail ? failed : ok) -= 1;
        entries.push_back(entry);
    }
    return entries;
}

TEST(FailedFilesReport, LayoutsKeepTheLineCountBeforeTheRemainder)
{
    const std::wstring header = L"Following files could not be updated:\n";
    const std::wstring f0 = L"\ndir/f0.dat (Error: downloading unsuccessful)";
    const std::wstring f2 = L"\ndir/f2.dat (Error: downloading unsuccessful)";
    const std::wstring f4 = L"\ndir/f4.dat (Error: downloading unsuccessful)";
    struct Case {
        int failed;
        int ok;
        std::wstring text;
    };
    // Up to three failures, a line break stands in for each line not used, so three breaks follow
    // the header's own. Beyond three, the remainder is the count less three: 12 failed gives "9
    // more". With no good entries between them, those failures are f0, f1 and f2.
    const Case cases[] = {
        {0, 0, header + L"\n\n\n"},
        {0, 2, header + L"\n\n\n"},
        {1, 2, header + f0 + L"\n\n"},
        {2, 2, header + f0 + f2 + L"\n"},
        {3, 3, header + f0 + f2 + f4},
        {4, 4, header + f0 + f2 + f4 + L"\n\n... and 1 more."},
        {5, 5, header + f0 + f2 + f4 + L"\n\n... and 2 more."},
        {12, 0, header + L"\ndir/f0.dat (Error: downloading unsuccessful)\ndir/f1.dat (Error: downloading "
                         L"unsuccessful)\ndir/f2.dat (Error: downloading unsuccessful)\n\n... and 9 more."},
    };
    for (const auto& c : cases) {
        auto entries = entriesWithFailures(c.failed, c.ok);
        EXPECT_EQ(failedFilesReportText(entries, header), c.text) << c.failed << " failed, " << c.ok << " ok";
    }
}

// The report names three; the list the player can copy names every one.
TEST(FailedFilesReport, TheListNamesEveryFailedFileWithItsError)
{
    EXPECT_EQ(failedFilesList(entriesWithFailures(0, 2)), L"");
    const std::vector<PatchFileEntry> entries = entriesWithFailures(30, 14);
    const std::wstring list = failedFilesList(entries);
    EXPECT_EQ(std::count(list.begin(), list.end(), L'\n'), 30);
    EXPECT_TRUE(list.starts_with(L"dir/f0.dat (Error: downloading unsuccessful)\ndir/f2.dat (Error: "));
    // The 14 good entries alternate with failures up to f27; the 16 failures left then take f28 to
    // f43.
    EXPECT_TRUE(list.ends_with(L"dir/f43.dat (Error: downloading unsuccessful)\n"));
}

TEST(FailedFilesReport, PathsAreWidenedFromTheCodePage)
{
    PatchFileEntry entry;
    entry.path = "caf\xe9.dat";
    entry.failed = true;
    entry.errorText = L"failed to decompress";
    // The single byte E9 must come out as the one character U+00E9. The two closing breaks stand
    // for the two unused lines.
    EXPECT_EQ(failedFilesReportText({entry}, L"H\n"), L"H\n\ncaf\u00e9.dat (Error: failed to decompress)\n\n");
}

// A file that arrived whole but did not verify was damaged on the server's
// side: the report ends by saying so, after the remainder, whichever line
// names it (or none does).
TEST(FailedFilesReport, AFileThatDidNotVerifyBlamesTheServer)
{
    auto failedWith = [](const char* path, const wchar_t* error) {
        PatchFileEntry entry;
        entry.path = path;
        entry.failed = true;
        entry.errorText = error;
        return entry;
    };
    const std::wstring note = L"\n\nThe update server sent a damaged file. Try again later.";
    struct Case {
        std::vector<PatchFileEntry> entries;
        std::wstring expected;
    };
    // In the second case the unverified file is the fourth, hidden in "1 more", and still brings
    // the note. In the third the error merely mentions verification, which must not bring it.
    const Case cases[] = {
        {{failedWith("a", L"verification failed")}, L"H\n\na (Error: verification failed)\n\n" + note},
        {{failedWith("a", L"downloading unsuccessful"), failedWith("b", L"downloading unsuccessful"),
          failedWith("c", L"downloading unsuccessful"), failedWith("d", L"verification failed")},
         L"H\n\na (Error: downloading unsuccessful)\nb (Error: downloading unsuccessful)"
         L"\nc (Error: downloading unsuccessful)\n\n... and 1 more." + note},
        {{failedWith("a", L"failed to open for verification")}, L"H\n\na (Error: failed to open for verification)\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failedFilesReportText(c.entries, L"H\n"), c.expected);
}

// One patcher serves both rounds, so the second also shows that an earlier "true" does not linger.
TEST(FailedFilesReport, WaitsForTheAnswerAndReturnsIt)
{
    test::TempDir dir;
    PatcherEnvironment environment;
    environment.programDirectory = dir.wide();
    Patcher patcher(environment);
    auto entries = entriesWithFailures(1, 0);

    for (bool answer : {true, false}) {
        std::wstring seenText;
        std::wstring seenList;
        std::thread window([&] {
            while (!patcher.reportPending)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The text is complete by the time the flag is up.
            seenText = patcher.reportText.get();
            seenList = patcher.reportList.get();
            // Holds the answer back for a while: a call that did not wait could return before it
            // is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // The answer is set before the flag drops, so whoever sees the flag down finds the
            // answer there.
            patcher.reportContinue = answer;
            patcher.reportPending = false;
        });
        bool result = patcher.reportFailedFiles(entries, L"Following files could not be checked:\n");
        // Joining comes before the captured texts are read, as the window thread writes them. It
        // would hang if the report were never raised.
        window.join();
        EXPECT_EQ(result, answer);
        EXPECT_EQ(seenText, failedFilesReportText(entries, L"Following files could not be checked:\n"));
        EXPECT_EQ(seenList, failedFilesList(entries));
        EXPECT_FALSE(patcher.reportPending);
    }
}

} // namespace
} // namespace orvendal
