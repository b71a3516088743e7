/*
 * Deletes old version folders from a published tree, together with the indexes, chunks and
 * signatures that only they used. The work runs in three stages: verify what stays and gather the
 * digests it needs, list what goes, then delete from that list. The digest sets pool what all
 * channels keep, because the channels share one chunk store, so a chunk needed by a single channel
 * survives for the whole tree. A dry run stops between listing and deleting. Helpers below answer
 * questions about names and paths without following links, which keeps a linked folder or file out
 * of the removal list.
 */
#include "prune.h"

#include "settings/build_settings.h"
#include "chunks/chunk_digest.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "config/ini_reader.h"
#include "file_io.h"
#include "transfer/sha256_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// One channel's folder: `patch/` itself or `patch/channels/NAME/`.
struct Channel {
    fs::path root;
    std::string relative; // "patch" or "patch/channels/NAME", for what is printed
};

// The channel names a launcher can be built with: a-z, 0-9 and '-', at
// most 32. Anything else under channels/ is no channel and stays untouched.
bool isChannelName(const std::string& name)
{
    return !name.empty() && name.size() <= 32 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool isRealDirectory(const fs::path& path)
{
    std::error_code ec;
    // Looks at the entry itself, so a link to a directory is not a directory here. An error also
    // yields false, and such an entry is passed over.
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool isRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

bool isPresent(const fs::path& path)
{
    std::error_code ec;
    // An error other than "not found", such as a denied permission, gives another type and so
    // counts as present. The caller then tries to read the file and fails, instead of going on as
    // if the document did not exist.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The version a folder is named after, as `release` names it: plain
// decimal from 1 up; nullopt for any other name.
std::optional<std::int32_t> versionOfName(const std::string& name)
{
    // The length limit keeps std::stoll from overflowing, and refusing a leading zero gives each
    // version one spelling, so "7" and "07" cannot both be version 7. Ten digits can still exceed
    // the range: "2147483648" passes here and is refused by the INT32_MAX test.
    if (name.empty() || name.size() > 10 || name[0] == '0' ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long value = std::stoll(name);
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The entries of `directory` (none when it is missing), sorted by name so
// that what is printed does not depend on the file system's order.
Result<std::vector<fs::path>> entriesOf(const fs::path& directory)
{
    std::vector<fs::path> entries;
    if (!isRealDirectory(directory))
        return entries;
    std::error_code ec;
    // A failed step ends the loop through `ec`, and the test after it turns a partial listing into
    // a failure. A caller must not take a short list for a whole one: a version folder missing
    // from it would not have its chunks kept.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        return Failure{ExitCode::InputProblem, directory.string() + ": cannot be listed: " + ec.message()};
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A signed document of the tree, refused unless its signature verifies
// under a trusted key.
Result<std::string> verifiedDocument(const fs::path& document, const fs::path& signature,
                                     const std::vector<TrustedKey>& trusted)
{
    Result<std::string> text = readWholeFile(document, maxDocumentBytes);
    if (!text)
        return text.failure();
    Result<std::string> signatureBytes = readWholeFile(signature, 1u << 20);
    if (!signatureBytes)
        return signatureBytes.failure();
    if (!verifiesUnderAny(*text, *signatureBytes, trusted))
        return Failure{ExitCode::InputProblem, signature.string() + ": no trusted key verifies " +
                                                   document.filename().string() +
                                                   "; nothing is removed from a tree that does not verify"};
    // Callers hash and parse this returned text rather than reading the file again, so what they
    // act on is exactly the bytes that were verified.
    return text;
}

std::string digestOf(const std::string& text)
{
    // Files in `signatures/` are named by this digest of the document they sign, which is how a
    // removed list leads to its signatures.
    return sha256Hex(text.data(), text.size());
}

// Every file under `path` (the path itself when it is no directory), links
// not followed, with what it takes on the disk.
struct FileOnDisk {
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    std::uint64_t size = 0;
};

void collectFiles(const fs::path& path, std::vector<FileOnDisk>& files)
{
    struct stat info {};
    // An entry that cannot be examined is left out of the count. Only the reported bytes depend on
    // this, not what gets removed.
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        std::error_code ec;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            collectFiles(it->path(), files);
        return;
    }
    files.push_back({info.st_dev, info.st_ino, info.st_nlink, static_cast<std::uint64_t>(info.st_size)});
}

// The bytes that go with `files`: a file counts once all of its links are
// among them.
std::uint64_t bytesFreedBy(const std::vector<FileOnDisk>& files)
{
    // Keyed by device and inode, so the hard links of one file meet in one entry that counts how
    // many were found. A 500-byte file with two links adds 0 when one link goes (1 < 2) and 500,
    // once, when both go. The stored pointers refer into `files`, which must not change meanwhile.
    std::map<std::pair<dev_t, ino_t>, std::pair<nlink_t, const FileOnDisk*>> seen;
    for (const FileOnDisk& file : files) {
        auto& entry = seen[{file.device, file.inode}];
        ++entry.first;
        entry.second = &file;
    }
    std::uint64_t bytes = 0;
    for (const auto& [key, entry] : seen)
        if (entry.first >= entry.second->links)
            bytes += entry.second->size;
    return bytes;
}

} // namespace

Result<PruneSummary> pruneTree(const PruneRequest& request, const std::vector<TrustedKey>& trusted)
{
    const fs::path patch = request.tree / std::string(patchPath.substr(1));
    if (!isRealDirectory(patch))
        return Failure{ExitCode::InputProblem, patch.string() + ": no such directory (not a published tree)"};

    // The tree's own `patch/` comes first and the named channels follow in name order, which also
    // fixes the order of removal.
    std::vector<Channel> channels{{patch, "patch"}};
    Result<std::vector<fs::path>> channelFolders = entriesOf(patch / "channels");
    if (!channelFolders)
        return channelFolders.failure();
    for (const fs::path& folder : *channelFolders)
        if (isChannelName(folder.filename().string()) && isRealDirectory(folder))
            channels.push_back({folder, "patch/channels/" + folder.filename().string()});

    // Everything is read and checked before the first removal.
    std::set<std::string> keptIndexes;     // hex digests
    std::set<std::string> keptDigests;     // of every document that stays
    std::set<std::string> droppedDigests;  // of the lists of removed versions
    std::vector<std::pair<Channel, std::vector<std::pair<std::int32_t, fs::path>>>> removals;
    for (const Channel& channel : channels) {
        // A set, so a document giving the same number for both keys names one version.
        std::set<std::int32_t> named;
        const fs::path latest = channel.root / std::string(versionFileName.substr(1));
        // A channel without this document names no version, so only its newest `keep` folders
        // stay.
        if (isPresent(latest)) {
            Result<std::string> text =
                verifiedDocument(latest, channel.root / std::string(versionSignatureName.substr(1)), trusted);
            if (!text)
                return text.failure();
            keptDigests.insert(digestOf(*text));
            std::istringstream stream(*text);
            try {
                IniReader reader(stream);
                for (const char* key : {"game_version", "rollout_version"})
                    if (const std::int32_t version = toInt(reader.root().value(key)); version > 0)
                        named.insert(version);
            } catch (const std::runtime_error& error) {
                return Failure{ExitCode::InputProblem, latest.string() + ": cannot be read: " + error.what()};
            }
        }
        // The other signed documents a channel publishes: what the tree is
        // trusted with is all of it.
        for (auto [document, signature] : {std::pair{newsFileName, newsSignatureName},
                                           std::pair<std::string_view, std::string_view>{"/branches.txt", "/branches.sig"}}) {
            // The leading '/' is cut off because fs::path would take "/branches.txt" as absolute
            // and drop `channel.root` from the result.
            const fs::path file = channel.root / std::string(document.substr(1));
            if (!isPresent(file))
                continue;
            Result<std::string> text = verifiedDocument(file, channel.root / std::string(signature.substr(1)), trusted);
            if (!text)
                return text.failure();
            keptDigests.insert(digestOf(*text));
        }

        Result<std::vector<fs::path>> entries = entriesOf(channel.root);
        if (!entries)
            return entries.failure();
        std::vector<std::pair<std::int32_t, fs::path>> versions;
        for (const fs::path& entry : *entries)
            if (std::optional<std::int32_t> version = versionOfName(entry.filename().string());
                version && isRealDirectory(entry))
                versions.emplace_back(*version, entry);
        // Newest first, so the index in the loop below is the number of newer versions and can be
        // compared with `keep`. The order is numeric: 10 comes before 9, which sorting by name
        // would not give.
        std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::int32_t version : named)
            if (std::none_of(versions.begin(), versions.end(), [&](const auto& v) { return v.first == version; }))
                return Failure{ExitCode::InputProblem, latest.string() + ": names version " + std::to_string(version) +
                                                           ", which " + channel.root.string() +
                                                           " does not hold; nothing is removed from a tree that "
                                                           "does not verify"};

        std::vector<std::pair<std::int32_t, fs::path>> removed;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const auto& [version, folder] = versions[i];
            const fs::path list = folder / std::string(fileListName.substr(1));
            const fs::path chunkList = folder / std::string(chunks::chunkListName);
            // The newest places are counted over all folders, named ones included. With keep = 2,
            // folders 9, 8, 7, 6, 5 and 6 named, 9 and 8 stay by position and 6 by name, while 7
            // and 5 go. A keep of 0 leaves only the named versions.
            const bool kept = i < static_cast<std::size_t>(request.keep) || named.count(version) != 0;
            // A removed version is not verified, so a damaged old folder does not block its own
            // removal. A list that cannot be read adds no digest, and signatures stored under it
            // stay.
            if (!kept) {
                // Only their digests matter: the signatures stored under them go too.
                for (const fs::path& document : {list, chunkList})
                    if (Result<std::string> text = readWholeFile(document, maxDocumentBytes))
                        droppedDigests.insert(digestOf(*text));
                removed.push_back(versions[i]);
                continue;
            }
            Result<std::string> text =
                verifiedDocument(list, folder / std::string(fileListSignatureName.substr(1)), trusted);
            if (!text)
                return text.failure();
            keptDigests.insert(digestOf(*text));
            // A version may have no chunk list at all. When just one of the pair exists, the
            // version is not skipped: reading the other fails and stops the run before anything is
            // removed.
            if (!isPresent(chunkList) && !isPresent(folder / std::string(chunks::chunkListSignatureName)))
                continue;
            Result<std::string> chunkText =
                verifiedDocument(chunkList, folder / std::string(chunks::chunkListSignatureName), trusted);
            if (!chunkText)
                return chunkText.failure();
            keptDigests.insert(digestOf(*chunkText));
            chunks::ParsedChunkList parsed = chunks::parseChunkList(*chunkText);
            if (!parsed.problems.empty())
                return Failure{ExitCode::InputProblem, chunkList.string() + ": " + parsed.problems.front() +
                                                           "; nothing is removed from a tree that does not verify"};
            // Gathered over all channels, and only once for an index that several versions name,
            // so it is read a single time below.
            for (const chunks::ChunkListEntry& entry : parsed.entries)
                keptIndexes.insert(chunks::digestHex(entry.index));
        }
        std::reverse(removed.begin(), removed.end()); // oldest first
        removals.emplace_back(channel, std::move(removed));
    }

    // The chunks the kept indexes name; an index that is missing or not the
    // one its name says would leave its chunks unknown.
    std::set<std::string> keptChunks;
    for (const std::string& index : keptIndexes) {
        std::optional<chunks::Digest> digest = chunks::parseDigestHex(index);
        const fs::path file = patch / chunks::indexStorePath(*digest);
        Result<std::string> bytes = readWholeFile(file, chunks::maxIndexBytes);
        if (!bytes)
            return Failure{ExitCode::InputProblem, bytes.failure().message +
                                                       " (a kept version's chunk list names it); nothing is removed "
                                                       "from a tree that does not verify"};
        chunks::ParsedIndex parsed = chunks::parseIndex(*bytes);
        // The name is compared with a hash of the actual bytes, since an altered index could still
        // parse and name fewer chunks, and the chunks it left out would then be deleted. A parse
        // problem takes precedence in the message.
        if (digestOf(*bytes) != index || !parsed.index)
            return Failure{ExitCode::InputProblem, file.string() + ": " +
                                                       (parsed.index ? "not the index its name says"
                                                                     : parsed.problem) +
                                                       "; nothing is removed from a tree that does not verify"};
        for (const chunks::ChunkEntry& chunk : parsed.index->chunks)
            keptChunks.insert(chunks::digestHex(chunk.digest));
    }

    PruneSummary summary;
    std::vector<FileOnDisk> files;
    std::vector<fs::path> storeFiles; // in the order they go
    // The summary is filled while the work is being listed, so a dry run reports the same entries
    // in the same order as a real one.
    for (const auto& [channel, removed] : removals)
        for (const auto& [version, folder] : removed) {
            summary.removed.push_back(channel.relative + "/" + folder.filename().string() + "/");
            ++summary.versions;
            collectFiles(folder, files);
        }

    const fs::path store = patch / "chunks";
    Result<std::vector<fs::path>> indexFiles = entriesOf(store / "index");
    if (!indexFiles)
        return indexFiles.failure();
    for (const fs::path& file : *indexFiles) {
        const std::string name = file.filename().string();
        const std::string suffix = ".index";
        // A candidate is 64 hex digits plus ".index", 70 characters in all, and a regular file.
        // Anything else found here is left alone, as is an index whose digest is kept.
        if (name.size() != 64 + suffix.size() || !name.ends_with(suffix) ||
            !chunks::parseDigestHex(name.substr(0, 64)) || keptIndexes.count(name.substr(0, 64)) != 0 ||
            !isRegularFile(file))
            continue;
        summary.removed.push_back("patch/chunks/index/" + name);
        ++summary.indexes;
        storeFiles.push_back(file);
    }
    Result<std::vector<fs::path>> chunkFolders = entriesOf(store);
    if (!chunkFolders)
        return chunkFolders.failure();
    for (const fs::path& folder : *chunkFolders) {
        const std::string prefix = folder.filename().string();
        // Chunks lie in folders named by two hex digits. The "index" folder beside them fails this
        // test and is not searched for chunks.
        if (prefix.size() != 2 || prefix.find_first_not_of("0123456789abcdef") != std::string::npos ||
            !isRealDirectory(folder))
            continue;
        Result<std::vector<fs::path>> chunkFiles = entriesOf(folder);
        if (!chunkFiles)
            return chunkFiles.failure();
        for (const fs::path& file : *chunkFiles) {
            const std::string name = file.filename().string();
            const std::string suffix = ".chunk";
            // A chunk must also start with its folder's two digits: one beginning "ab" is
            // considered in `ab/` and left alone in any other folder.
            if (name.size() != 64 + suffix.size() || !name.ends_with(suffix) || !name.starts_with(prefix) ||
                !chunks::parseDigestHex(name.substr(0, 64)) || keptChunks.count(name.substr(0, 64)) != 0 ||
                !isRegularFile(file))
                continue;
            summary.removed.push_back("patch/chunks/" + prefix + "/" + name);
            ++summary.chunks;
            storeFiles.push_back(file);
        }
    }
    for (const Channel& channel : channels) {
        Result<std::vector<fs::path>> signatures = entriesOf(channel.root / "signatures");
        if (!signatures)
            return signatures.failure();
        for (const fs::path& file : *signatures) {
            const std::string name = file.filename().string();
            // A signature goes when a removed list has its digest and no kept document does. Two
            // versions with identical lists share a digest, so removing one must not take the
            // signature the other still uses. A digest found in neither set stays too.
            if (name.size() != 64 + 4 || !name.ends_with(".sig") || droppedDigests.count(name.substr(0, 64)) == 0 ||
                keptDigests.count(name.substr(0, 64)) != 0 ||
                !isRegularFile(file))
                continue;
            summary.removed.push_back(channel.relative + "/signatures/" + name);
            ++summary.signatures;
            storeFiles.push_back(file);
        }
    }
    // Added to the files of the version folders before counting, so that a file linked from both
    // places is recognised as leaving entirely.
    for (const fs::path& file : storeFiles)
        collectFiles(file, files);
    summary.bytesFreed = bytesFreedBy(files);
    if (request.dryRun)
        return summary;

    // A folder leaves its place in one step (onto an empty hidden folder of
    // the kind `release` stages in), then goes.
    for (const auto& [channel, removed] : removals)
        for (const auto& [version, folder] : removed) {
            // mkdtemp replaces the X's in place and creates the empty folder. It lies beside the
            // version folder, since rename cannot cross file systems. For version 7 the name
            // starts with ".7.", which versionOfName refuses, so a leftover is not taken for a
            // version by a later run.
            std::string hidden = (channel.root / ("." + std::to_string(version) + ".XXXXXX")).string();
            if (!::mkdtemp(hidden.data()))
                return Failure{ExitCode::OutputProblem, fileError(channel.root, "cannot create a directory in it", errno)};
            if (::rename(folder.c_str(), hidden.c_str()) != 0) {
                // Saved first because rmdir may overwrite errno, and the message should give the
                // reason the rename failed.
                const int err = errno;
                ::rmdir(hidden.c_str());
                return Failure{ExitCode::OutputProblem, fileError(folder, "cannot be moved aside", err)};
            }
            std::error_code ec;
            fs::remove_all(hidden, ec);
            if (ec)
                return Failure{ExitCode::OutputProblem, hidden + ": cannot be removed: " + ec.message()};
        }
    // Indexes come before chunks in this list, so a run that stops partway has not taken chunks
    // while an index due for removal still stands. A file that is already gone counts as removed.
    for (const fs::path& file : storeFiles)
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            return Failure{ExitCode::OutputProblem, fileError(file, "cannot be removed", errno)};
    // Chunk folders the removal emptied; rmdir leaves any other.
    if (Result<std::vector<fs::path>> folders = entriesOf(store))
        for (const fs::path& folder : *folders)
            if (folder.filename().string().size() == 2 && isRealDirectory(folder))
                ::rmdir(folder.c_str());
    return summary;
}

} // namespace orvendal::publish
