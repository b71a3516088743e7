/*
 * Turns the failed entries of an update into a short report and a full list, then holds the
 * calling thread until the player has answered. The answer goes back to the caller as whether to
 * go on, and a refusal is also remembered in the Patcher.
 */
#include "patcher/failed_files_report.h"

#include "settings/paths.h"
#include "settings/translation.h"
#include "patcher/patcher.h"

#include <chrono>
#include <thread>

namespace orvendal {

std::wstring failedFilesReportText(const std::vector<PatchFileEntry>& entries, const std::wstring& header)
{
    std::wstring text = header;
    int failed = 0;
    int named = 0;
    bool damaged = false;
    for (const PatchFileEntry& entry : entries) {
        if (!entry.failed)
            continue;
        ++failed;
        // Checked ahead of the line limit, so a damaged file that is only the fourth to fail still
        // brings the closing line.
        damaged = damaged || entry.errorText == verificationFailed;
        if (named < reportLineLimit) {
            text += L'\n';
            text += fillIn(translate(L"%s (Error: %s)"), {toWide(entry.path), translate(entry.errorText)});
            ++named;
        }
    }
    // The same number of lines before the remainder, however many failed.
    text.append(static_cast<std::size_t>(reportLineLimit - named), L'\n');
    // With five failures, three are named and this line says 2 more; with three or fewer it is
    // left out.
    if (failed > named)
        text += fillIn(translate(L"\n\n... and %s more."), {std::to_wstring(failed - named)});
    if (damaged)
        text += L"\n\n" + std::wstring(translate(damagedOnServerText));
    return text;
}

std::wstring failedFilesList(const std::vector<PatchFileEntry>& entries)
{
    std::wstring list;
    for (const PatchFileEntry& entry : entries)
        if (entry.failed)
            list += fillIn(translate(L"%s (Error: %s)"), {toWide(entry.path), translate(entry.errorText)}) + L"\n";
    return list;
}

bool Patcher::reportFailedFiles(std::vector<PatchFileEntry> entries, const std::wstring& header)
{
    // Nobody is there to answer after a stop.
    if (stopRequested)
        return false;
    // The text must be in place before the window thread sees the flag.
    reportText.set(failedFilesReportText(entries, header));
    reportList.set(failedFilesList(entries));
    reportPending = true;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (reportPending);
    // Read as soon as the flag drops, so whoever clears reportPending must have stored the answer
    // first.
    const bool goOn = reportContinue;
    if (!goOn)
        stopAnswered_ = true;
    return goOn;
}

} // namespace orvendal
