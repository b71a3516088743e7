/*
 * Walks a game directory and returns its files sorted by published path, or one failure that lists
 * everything refused. The walk classifies each entry and converts its name with publishedPathFor;
 * two further passes over the sorted list look for clashing names and for endings the launcher
 * uses itself. Refusals are collected in `problems` and do not stop the scan, so one run shows
 * them all. The file list is returned only when there are none.
 */
#include "game_scan.h"

#include "published_path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace orvendal::publish {
namespace fs = std::filesystem;

Result<std::vector<GameFile>> scanGameDirectory(const fs::path& gameDirectory, const char* codePage)
{
    std::error_code ec;
    // is_directory follows links, so the game directory itself may be given as a symbolic link,
    // unlike the entries below it.
    if (!fs::is_directory(gameDirectory, ec))
        return Failure{ExitCode::InputProblem, gameDirectory.string() + ": not a directory"};

    std::vector<GameFile> files;
    std::vector<std::string> problems;
    auto refuse = [&](const std::string& relative, const std::string& reason) {
        problems.push_back(displayPath((gameDirectory / relative).string(), "UTF-8") + ": " + reason);
    };

    // Relative directories still to read; a stack rather than recursion, so
    // deep trees cost no stack depth.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string directory = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(gameDirectory / directory, ec);
        if (ec) {
            refuse(directory, "cannot read the directory: " + ec.message());
            continue;
        }
        // A failed increment sets `ec` and ends the loop; the check after it turns that into a
        // refusal, so a partly read directory cannot pass as complete.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            std::string relative = directory.empty() ? name : directory + "/" + name;
            struct stat info {};
            // lstat describes the link and not its target, so a link to a parent directory is
            // refused below and cannot make the walk circle.
            if (::lstat(it->path().c_str(), &info) != 0) {
                refuse(relative, std::string("cannot be examined: ") + std::strerror(errno));
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                pending.push_back(relative);
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                refuse(relative, "symbolic link (links are not followed; put the file itself here)");
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                refuse(relative, "not a regular file");
                continue;
            }
            Result<std::string> published = publishedPathFor(relative, codePage);
            if (!published) {
                refuse(relative, published.failure().message);
                continue;
            }
            files.push_back({it->path(), std::move(*published), static_cast<std::uint64_t>(info.st_size)});
        }
        if (ec)
            refuse(directory, "cannot read the directory: " + ec.message());
    }

    // std::string compares bytes as unsigned values, so the order does not depend on the locale or
    // on the order in which directories were read.
    std::sort(files.begin(), files.end(), [](const GameFile& a, const GameFile& b) { return a.published < b.published; });
    std::vector<std::string> published;
    for (const GameFile& file : files)
        published.push_back(file.published);
    // `published` was filled from `files` after the sort, so clash.index is valid in both.
    // Reordering either one in between would blame the wrong file.
    for (const NameClash& clash : windowsNameClashes(published, codePage))
        problems.push_back(displayPath(files[clash.index].source.string(), "UTF-8") + ": " + clash.reason);

    // The launcher keeps files of its own beside installed ones under these
    // endings, and refuses a list that names one.
    for (const GameFile& file : files) {
        // Lowers only ASCII letters and leaves other bytes alone, so "Map.ORVENDAL-NEW" is caught
        // too.
        std::string lower = file.published;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        // The length test comes first because the subtraction would wrap for a name shorter than
        // the ending, and compare throws when its start lies past the end.
        for (const char* ending : {".orvendal-new", ".orvendal-partial", ".orvendal-resume"})
            if (lower.size() >= std::strlen(ending) && lower.compare(lower.size() - std::strlen(ending), std::string::npos, ending) == 0)
                problems.push_back(displayPath(file.source.string(), "UTF-8") + ": names ending in " + ending +
                                   " are the launcher's own");
    }

    if (!problems.empty()) {
        // Directory order is unspecified and the passes append separately; sorting gives the same
        // message for the same problems.
        std::sort(problems.begin(), problems.end());
        std::string message = "refusing to publish " + std::to_string(problems.size()) + " name(s):";
        for (const std::string& problem : problems)
            message += "\n  " + problem;
        return Failure{ExitCode::InputProblem, message};
    }
    return files;
}

} // namespace orvendal::publish
