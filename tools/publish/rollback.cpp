/*
 * Republishes an old release under a higher version number without compressing anything again. The
 * version numbers are checked first, then the old file list and chunk list are read, verified and
 * checked against each other, and only then is a staging directory made. Stored copies are hashed
 * and linked or copied into it in parallel, both lists are signed again with their text unchanged,
 * and the directory is committed last. A failure before that leaves the target version directory
 * as it was.
 */
#include "rollback.h"

#include "channel_tree.h"
#include "settings/build_settings.h"
#include "checksum_list.h"
#include "chunks/chunk_list.h"
#include "platform/file_system.h"
#include "platform/parallel_work.h"
#include "progress.h"
#include "published_version.h"
#include "signed_document.h"
#include "transfer/digests.h"
#include "version_directory.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// The stored copy, checked against its line, at `target`: a hard link when
// the file system allows, a copy otherwise. True when linked.
Result<bool> reuseCopy(const fs::path& source, const fs::path& target, const ChecksumLine& line)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(source, ec);
    // file_size follows a symbolic link and symlink_status does not, so a link standing in for the
    // stored copy is refused even when its target has the right size.
    if (ec || !fs::is_regular_file(fs::symlink_status(source, ec)))
        return Failure{ExitCode::InputProblem, source.string() + ": missing (the release cannot be rolled back to)"};
    // The size is compared first; a copy of the wrong length is refused without reading it through
    // for the hash.
    if (size != static_cast<std::uintmax_t>(line.gzipSize) ||
        fileSha256Hex(platform::widePath(source.string())) != line.sha256)
        return Failure{ExitCode::InputProblem,
                       source.string() + ": differs from the list (size or SHA-256); run verify on the tree"};
    // Linked names share one file, so changing a published copy in place would change it in both
    // releases. Any failure of link, such as a target on another file system, falls through to the
    // copy, whose own error is the one reported.
    if (::link(source.c_str(), target.c_str()) == 0)
        return true;
    fs::copy_file(source, target, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, target.string() + ": cannot copy " + source.string() + ": " + ec.message()};
    return false;
}

// The old release's chunk list when it has one, checked as its file list is
// (signed by a trusted key, every line well-formed) and against it (every
// file listed with its size, every index in the shared store); nullopt
// when the release has no chunk data.
Result<std::optional<std::string>> chunkListToKeep(const fs::path& oldDirectory, const fs::path& storeDirectory,
                                                   const std::vector<ChecksumLine>& lines,
                                                   const std::vector<TrustedKey>& trusted)
{
    const fs::path listFile = oldDirectory / std::string(chunks::chunkListName);
    const fs::path signatureFile = oldDirectory / std::string(chunks::chunkListSignatureName);
    std::error_code ec;
    // Only a release with neither half counts as having no chunk data. When just one half is gone,
    // the read of the missing one below fails, so a damaged release is not republished as if it
    // never had chunks.
    if (fs::symlink_status(listFile, ec).type() == fs::file_type::not_found &&
        fs::symlink_status(signatureFile, ec).type() == fs::file_type::not_found)
        return std::optional<std::string>();
    Result<std::string> list = readWholeFile(listFile, maxDocumentBytes);
    if (!list)
        return list.failure();
    Result<std::string> signature = readWholeFile(signatureFile, 1u << 20);
    if (!signature)
        return signature.failure();
    // Verified before parsing, so the text of a list that no given key signed does not reach the
    // parser.
    if (!verifiesUnderAny(*list, *signature, trusted))
        return Failure{ExitCode::InputProblem, listFile.string() + ": no trusted key verifies its signature"};
    chunks::ParsedChunkList parsed = chunks::parseChunkList(*list);
    if (!parsed.problems.empty())
        return Failure{ExitCode::InputProblem, listFile.string() + ": " + parsed.problems.front()};
    std::map<std::string, std::int64_t> sizes;
    for (const ChecksumLine& line : lines)
        sizes[line.path] = line.size;
    // Each entry must match a line of the file list in both path and size, since the two lists are
    // published together and describe the same files. An entry for a path the file list lacks is
    // refused as well.
    for (const chunks::ChunkListEntry& entry : parsed.entries) {
        auto listed = sizes.find(entry.path);
        if (listed == sizes.end() || static_cast<std::uint64_t>(listed->second) != entry.size)
            return Failure{ExitCode::InputProblem, listFile.string() + ": " + entry.path +
                                                       ": not in the file list with that size"};
        // Indexes are looked up in the store shared by the whole tree, not under the old release's
        // directory.
        const fs::path index = storeDirectory / chunks::indexStorePath(entry.index);
        if (!fs::is_regular_file(index, ec))
            return Failure{ExitCode::InputProblem, index.string() + ": missing from the chunk store"};
    }
    // The text is handed back as read, so the bytes signed for the new version are the bytes
    // checked here.
    return std::optional<std::string>(std::move(*list));
}

} // namespace

Result<RollbackSummary> republishRelease(const RollbackRequest& request, const SigningKey& key,
                                         const std::vector<TrustedKey>& trusted)
{
    const fs::path patchDirectory = channelDirectory(request.tree, request.channel);
    const fs::path oldDirectory = patchDirectory / std::to_string(request.from);
    const fs::path newDirectory = patchDirectory / std::to_string(request.as);
    if (request.as <= request.from)
        return Failure{ExitCode::Usage, "--as " + std::to_string(request.as) + " is not above --to " +
                                            std::to_string(request.from) +
                                            ": installed launchers only move to a higher version"};
    // A document that cannot be read holds launchers at no version.
    Result<std::optional<PublishedVersion>> document = readPublishedVersion(patchDirectory, trusted);
    // Two tests: the outer one says that reading worked, the inner one that a version was found.
    // Either one failing gives 0, which any positive version number passes.
    const std::int32_t published = document && *document ? (*document)->gameVersion : 0;
    // With 15 published, going back to release 12 as 13 passes the check above but stops here; 16
    // is the lowest number accepted.
    if (request.as <= published)
        return Failure{ExitCode::Usage, "--as " + std::to_string(request.as) +
                                            " is not above the published game_version " + std::to_string(published) +
                                            ": installed launchers would ignore it"};
    if (Status problem = refuseExisting(newDirectory, request.existing))
        return *problem;

    const fs::path listFile = oldDirectory / std::string(fileListName.substr(1));
    Result<std::string> list = readWholeFile(listFile, maxDocumentBytes);
    if (!list)
        return list.failure();
    Result<std::string> signature = readWholeFile(oldDirectory / std::string(fileListSignatureName.substr(1)), 1u << 20);
    if (!signature)
        return signature.failure();
    if (!verifiesUnderAny(*list, *signature, trusted))
        return Failure{ExitCode::InputProblem, listFile.string() + ": no trusted key verifies its signature"};
    std::vector<ChecksumLine> lines;
    std::size_t number = 0;
    // rest is a view into the list text, which therefore has to stay unmoved and unchanged during
    // the loop. Lines are counted from 1 for the messages.
    for (std::string_view rest = *list; !rest.empty();) {
        ++number;
        const std::size_t end = rest.find('\n');
        // The last line needs its line end too: a list cut off in the middle of a line is refused
        // instead of losing or shortening an entry.
        if (end == std::string_view::npos)
            return Failure{ExitCode::InputProblem, listFile.string() + ": line " + std::to_string(number) +
                                                       " has no line end"};
        Result<ChecksumLine> line = parseChecksumLine(rest.substr(0, end), request.codePage);
        if (!line)
            return Failure{ExitCode::InputProblem, listFile.string() + ": line " + std::to_string(number) + ": " +
                                                       line.failure().message};
        lines.push_back(std::move(*line));
        rest.remove_prefix(end + 1);
    }
    if (lines.empty())
        return Failure{ExitCode::InputProblem, listFile.string() + ": lists no file"};
    Result<std::optional<std::string>> chunkList = chunkListToKeep(oldDirectory, storeDirectory(request.tree), lines, trusted);
    if (!chunkList)
        return chunkList.failure();
    // A file published without a gzip copy reaches players only through its
    // chunk data.
    std::set<std::string> indexed;
    // chunkListToKeep returns the text alone, so it is parsed a second time here for the paths; it
    // has already refused a list with parse problems.
    if (*chunkList) {
        for (const chunks::ChunkListEntry& entry : chunks::parseChunkList(**chunkList).entries)
            indexed.insert(entry.path);
    }
    for (const ChecksumLine& line : lines) {
        if (line.gzipSize == 0 && !indexed.contains(line.path))
            return Failure{ExitCode::InputProblem, listFile.string() + ": " + line.path +
                                                       " has no gzip copy (gzip size 0) and no chunk data: launchers "
                                                       "could not install it"};
    }

    // All checks that need nothing but the two lists are done by now; what remains is to compare
    // the stored copies themselves.
    Result<std::unique_ptr<StagingDirectory>> staging = makeStaging(patchDirectory, request.as);
    if (!staging)
        return staging.failure();
    // Starts with the files directory so that it exists even when each file goes by chunk data.
    // Lines with gzip size 0 need no directory, as nothing is written for them.
    std::set<fs::path> parents{(*staging)->path() / "files"};
    for (const ChecksumLine& line : lines) {
        if (line.gzipSize > 0)
            parents.insert(((*staging)->path() / "files" / line.path).parent_path());
    }
    for (const fs::path& parent : parents) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return Failure{ExitCode::OutputProblem, parent.string() + ": cannot create: " + ec.message()};
    }
    RollbackSummary summary;
    summary.files = lines.size();
    for (const ChecksumLine& line : lines)
        summary.gzipBytes += static_cast<std::uint64_t>(line.gzipSize);
    std::vector<std::optional<Failure>> failures(lines.size());
    // A vector of char and not of bool: the bool form packs several flags into one byte, and
    // workers setting neighbouring flags at once would race.
    std::vector<char> linked(lines.size(), 0);
    ProgressLine progress("checking stored copies", lines.size(), summary.gzipBytes);
    platform::forEachIndex(
        lines.size(), platform::hardwareThreads(),
        [&](std::size_t i) {
            // Published as chunks only: its chunks are in the shared store.
            if (lines[i].gzipSize == 0) {
                ++progress.filesDone;
                return true;
            }
            const std::string name = lines[i].path + ".gz";
            // The line's path is the same below the old and the new files directory, so copies
            // keep their place in the tree.
            Result<bool> reused = reuseCopy(oldDirectory / "files" / name, (*staging)->path() / "files" / name, lines[i]);
            progress.bytesDone += static_cast<std::uint64_t>(lines[i].gzipSize);
            ++progress.filesDone;
            if (!reused) {
                // The failure is kept in this item's own slot, which needs no lock; the loop after
                // the run returns the first one in list order.
                failures[i] = reused.failure();
                return false;
            }
            linked[i] = *reused ? 1 : 0;
            return true;
        },
        [&] { progress.show(); }, std::chrono::milliseconds(250));
    progress.finish();
    for (const std::optional<Failure>& failure : failures)
        if (failure)
            return *failure;
    for (char l : linked)
        summary.linked += static_cast<std::size_t>(l);

    // The same list, signed again: the key may have been rotated since.
    if (Status problem = writeSignedDocument((*staging)->path() / std::string(fileListName.substr(1)),
                                             (*staging)->path() / std::string(fileListSignatureName.substr(1)), *list, key,
                                             digestSignaturesOf(patchDirectory)))
        return *problem;
    // The chunk data goes along: its indexes and chunks are in the shared store.
    if (*chunkList) {
        if (Status problem = writeSignedDocument((*staging)->path() / std::string(chunks::chunkListName),
                                                 (*staging)->path() / std::string(chunks::chunkListSignatureName),
                                                 **chunkList, key, digestSignaturesOf(patchDirectory)))
            return *problem;
    }
    // Comes after both lists are signed, so the directory moved into place already holds its
    // copies, lists and signatures.
    if (Status problem = commitVersionDirectory((*staging)->path(), newDirectory, request.existing))
        return *problem;
    return summary;
}

} // namespace orvendal::publish
