/*
 * Checks one channel of a published tree by reading it back as launchers would, and gathers what
 * it finds as problems and warnings in a report instead of stopping at the first. Control starts
 * at the signed version document, which gives the version number and the digests its lists are
 * bound to. From there it goes to the signed file list, the optional chunk list, the gzip copies
 * and the stored chunks, then to the news and the branches. The version number and digests are
 * kept in members that the list checks read, so the version document has to be read first. Copies
 * and chunks are checked on several threads, which collect their problems in separate vectors that
 * are joined into the report afterwards.
 */
#include "tree_verifier.h"

#include "settings/build_settings.h"
#include "channel_tree.h"
#include "patcher/branches.h"
#include "platform/text_encoding.h"
#include "checksum_list.h"
#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "expiry.h"
#include "in_order.h"
#include "file_io.h"
#include "launcher_system.h"
#include "platform/file_system.h"
#include "platform/parallel_work.h"
#include "progress.h"
#include "published_path.h"
#include "work_queue.h"
#include "config/ini_reader.h"
#include "transfer/digests.h"
#include "transfer/gunzip_stream.h"
#include "transfer/sha256_stream.h"
#include "transfer/signature.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// Size of the read buffer for gzip copies, 1 MiB. Each copy being checked has its own buffer, so
// memory grows with the number of threads and not with the size of the files.
constexpr std::size_t blockSize = 1u << 20;

// Serves for a single run: the members fill up as the documents are read, and the report is moved
// out at the end. It keeps a reference to the request, which must outlive it.
class Checker {
public:
    explicit Checker(const VerifyRequest& request) : request_(request) {}

    // A version document that is missing or malformed does not end the run. The version checks are
    // skipped when no version above 0 was read, while news and branches are still checked, so one
    // report covers as much as can be looked at.
    VerifyReport run()
    {
        const std::string patch = channelFolder(request_.channel);
        std::optional<std::string> latest = checkSignedDocument(patch + std::string(versionFileName),
                                                                patch + std::string(versionSignatureName), true);
        if (latest)
            checkVersionDocument(patch, *latest);
        if (report_.gameVersion > 0)
            checkFileList(patch + "/" + std::to_string(report_.gameVersion));
        // A staged rollout's version is read by the launchers inside its
        // share, under the digests the rollout names.
        if (report_.gameVersion > 0 && rolloutVersion_ > report_.gameVersion) {
            // checkFileList and the methods below it take the version and its digests from
            // members, so the rollout's values are put in their place for a second pass. With
            // game_version 12 and rollout_version 13, messages of that pass name 13. The version
            // and the file count are put back because the report describes version 12, and
            // checkCopies overwrites the count. The digests stay swapped, which does no harm
            // because the news and branch checks do not read them.
            const std::int32_t stay = report_.gameVersion;
            const std::size_t files = report_.files;
            report_.gameVersion = rolloutVersion_;
            patchInfoChecksum_ = rolloutPatchInfoChecksum_;
            chunkListChecksum_ = rolloutChunkListChecksum_;
            checkFileList(patch + "/" + std::to_string(rolloutVersion_));
            report_.gameVersion = stay;
            report_.files = files;
        }
        checkNews(patch);
        checkBranches(patch);
        // A member is not moved implicitly on return, so without std::move the whole report would
        // be copied. The Checker has no usable report afterwards.
        return std::move(report_);
    }

private:
    void problem(const std::string& file, const std::string& what) { report_.problems.push_back(file + ": " + what); }

    // The channel's version document, as problems name it.
    std::string latestName() const { return channelFolder(request_.channel) + std::string(versionFileName); }

    // The document's bytes when it can be read; missing and unreadable files
    // are problems unless the document is optional and absent.
    std::optional<std::string> readDocument(const std::string& relative, bool required)
    {
        fs::path path = request_.tree / relative;
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone does not count as
        // absent. It goes on to the read, as does a path whose status cannot be determined, and a
        // failure there is reported with its reason.
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
            if (required)
                problem(relative, "missing");
            return std::nullopt;
        }
        Result<std::string> content = readWholeFile(path, maxDocumentBytes);
        if (!content) {
            problem(relative, "cannot be read (" + content.failure().message + ")");
            return std::nullopt;
        }
        return std::move(*content);
    }

    // One matching key is enough, so a tree can be checked against several keys at once. With no
    // keys in the request nothing verifies, and each signed document that is read becomes a
    // problem.
    bool signedByAnyKey(const std::string& document, const std::string& signature) const
    {
        for (const std::string& key : request_.publicKeys) {
            if (verifyWithKey(document, signature, key))
                return true;
        }
        return false;
    }

    // Reads a document and its signature and checks one against the other;
    // returns the document, signed or not, so that its content is checked too.
    std::optional<std::string> checkSignedDocument(const std::string& document, const std::string& signature,
                                                   bool required)
    {
        std::optional<std::string> text = readDocument(document, required);
        // A document that was read needs its signature even where the document itself is optional.
        std::optional<std::string> sig = readDocument(signature, required || text.has_value());
        // When either of the two could not be read, readDocument has dealt with that already, so a
        // missing signature does not also show up as one that fails to verify.
        if (text && sig && !signedByAnyKey(*text, *sig))
            problem(document, "its signature " + signature + " does not verify it under any given key");
        return text;
    }

    // Fills the members that the list checks depend on. A malformed document returns before
    // setting them; a bad single value is reported and the remaining keys are still looked at.
    void checkVersionDocument(const std::string& patch, const std::string& text)
    {
        const std::string name = patch + std::string(versionFileName);
        std::istringstream stream(text);
        // IniReader parses in its constructor and throws on bad input. The optional lets it be
        // built inside the try block and still live after it, which `root` needs because it refers
        // into the reader.
        std::optional<IniReader> reader;
        try {
            reader.emplace(stream);
        } catch (const std::runtime_error& error) {
            problem(name, std::string("malformed: ") + error.what());
            return;
        }
        const IniSection& root = reader->root();
        report_.gameVersion = toInt(root.value("game_version"));
        if (report_.gameVersion <= 0)
            problem(name, "game_version is missing or not above 0");
        patchInfoChecksum_ = boundDigest(root, name, "patch_info_checksum");
        chunkListChecksum_ = boundDigest(root, name, "chunk_list_checksum");
        rolloutVersion_ = toInt(root.value("rollout_version"));
        // A rollout counts only when its version is above game_version, the same test that run
        // makes. With game_version 12, a rollout_version of 0 or 12 means no rollout and its
        // digests are not read; with 13 they are.
        if (rolloutVersion_ > report_.gameVersion) {
            rolloutPatchInfoChecksum_ = boundDigest(root, name, "rollout_patch_info_checksum");
            rolloutChunkListChecksum_ = boundDigest(root, name, "rollout_chunk_list_checksum");
        }
        // Tests for the key and not for an empty patchInfoChecksum_: a key with a malformed value
        // also leaves the member empty, but boundDigest has reported that as a problem already.
        if (!root.values.contains("patch_info_checksum"))
            report_.warnings.push_back(name + ": names no patch_info_checksum, so a mirror can serve another "
                                              "version's signed file list under this version; publish it again with "
                                              "'orvendal-publish version'");
        if (root.values.contains("expires"))
            checkExpiry(name, root.value("expires"));
        // A launcher is published when launchers of this build would fetch
        // it, or when its digest is (launchers built below it fetch it).
        if (toInt(root.value("launcher_version")) > launcherVersion || !root.value("launcher_checksum").empty())
            checkLauncher(patch, root.value("launcher_checksum"), toInt(root.value("launcher_size")));
    }

    // The digest a key of the version document binds a list to; empty when
    // the key is absent, or is no digest (a problem: launchers would take no
    // list under it).
    std::string boundDigest(const IniSection& root, const std::string& name, const std::string& key)
    {
        // An empty result tells the list checks to skip the comparison. A malformed digest gives
        // the same result after its problem is noted, so it does not cause a second complaint that
        // the list fails to match it.
        if (!root.values.contains(key))
            return {};
        const std::string value = root.value(key);
        // Upper-case digits are refused too, because the value is later compared as text with the
        // digest computed from the list.
        if (value.size() != 64 || value.find_first_not_of("0123456789abcdef") != std::string::npos) {
            problem(name, key + " '" + value + "' is not 64 lower-case hexadecimal digits");
            return {};
        }
        return value;
    }

    // Launchers refuse the document once its expiry has passed, or when they
    // cannot read it.
    void checkExpiry(const std::string& name, const std::string& expires)
    {
        // A time that cannot be parsed is a problem, while one that has passed or is near is only
        // a warning: the tree is well formed and needs a refresh.
        std::optional<Rfc3339Time> time = parseRfc3339(expires);
        if (!time) {
            problem(name, "expires '" + expires + "' is not an RFC 3339 time in UTC like 2027-01-11T00:00:00Z; "
                                                  "launchers refuse the document");
            return;
        }
        if (!time->utc)
            report_.warnings.push_back(name + ": expires '" + expires + "' is not in UTC; launchers read it, but "
                                              "the document's times are written with Z (as refresh writes them)");
        const std::int64_t* at = &time->seconds;
        constexpr std::int64_t day = 86400;
        // The moment of expiry itself counts as expired. With now at 1000000, an expiry of 1000000
        // is reported as past, 1086399 is 86399 seconds ahead and gets the warning for less than a
        // day, and 1086400 gets none.
        if (*at <= request_.now)
            report_.warnings.push_back(name + ": expired at " + expires + ", " + describeSpan(request_.now - *at) +
                                       " ago: launchers refuse it and end as when no server can be reached; run "
                                       "'orvendal-publish refresh'");
        else if (*at - request_.now < day)
            report_.warnings.push_back(name + ": expires at " + expires + ", in " + describeSpan(*at - request_.now) +
                                       "; run 'orvendal-publish refresh' before then");
    }

    // Digest, size and kind are checked independently, so one wrong executable can give up to
    // three problems. Only a file whose size cannot be read ends the check early.
    void checkLauncher(const std::string& patch, const std::string& checksum, std::int32_t size)
    {
        const std::string name = patch + std::string(launcherDownloadName);
        fs::path path = request_.tree / name;
        std::error_code ec;
        std::uintmax_t actualSize = fs::file_size(path, ec);
        if (ec) {
            problem(name, "missing or unreadable, although latest.txt publishes a launcher");
            return;
        }
        // The launcher accepts its new executable on this digest alone.
        std::string digest = fileSha256Hex(platform::widePath(path.string()));
        if (digest != checksum)
            problem(name, "SHA-256 " + digest + " differs from launcher_checksum '" + checksum + "'");
        // Widening a negative launcher_size gives a huge unsigned number, -1 becoming 2^64 - 1, so
        // it cannot match a real file and is reported like other wrong sizes.
        if (actualSize != static_cast<std::uintmax_t>(size))
            problem(name, std::to_string(actualSize) + " bytes, launcher_size says " + std::to_string(size));
        // Launchers swap in only an executable for their own system.
        Result<platform::ExecutableKind> kind = executableKindOf(path);
        if (!kind)
            problem(name, kind.failure().message);
        else if (*kind == platform::ExecutableKind::Unknown)
            problem(name, "not an executable for Linux x86-64 (ELF) or Windows x64 (PE): launchers cannot start it");
        else if (request_.system && *kind != *request_.system)
            problem(name, std::string("a ") + platform::executableKindName(*kind) + " launcher, but --system says " +
                              platform::executableKindName(*request_.system));
    }

    // Checks one version's directory, using whatever version and digests the members hold at the
    // time. Without a readable file list nothing below it can be judged, so the chunk list and the
    // files are skipped as well. A bad signature or a wrong digest does not stop it, and the
    // content is still examined.
    void checkFileList(const std::string& versionDirectory)
    {
        const std::string listName = versionDirectory + std::string(fileListName);
        std::optional<std::string> list =
            checkSignedDocument(listName, versionDirectory + std::string(fileListSignatureName), true);
        if (!list)
            return;
        if (!patchInfoChecksum_.empty()) {
            const std::string digest = sha256Hex(list->data(), list->size());
            if (digest != patchInfoChecksum_)
                problem(listName, "SHA-256 " + digest + " is not the patch_info_checksum " + patchInfoChecksum_ +
                                      " of " + latestName() + ": launchers refuse this list for version " +
                                      std::to_string(report_.gameVersion));
        }
        if (list->empty()) {
            problem(listName, "empty (the launcher takes it for a corrupted list)");
            return;
        }
        std::vector<ChecksumLine> entries;
        std::set<std::string> seen;
        std::size_t lineNumber = 0;
        std::size_t start = 0;
        // Walks the list one text line at a time without copying it. A final line without a
        // newline is still read, and a closing newline adds no empty line: for "a\nb\n" the start
        // goes 0, 2, 4, and 4 is the size, so the loop ends after two lines.
        while (start < list->size()) {
            std::size_t end = list->find('\n', start);
            std::string_view line = std::string_view(*list).substr(start, end == std::string::npos ? end : end - start);
            start = end == std::string::npos ? list->size() : end + 1;
            ++lineNumber;
            Result<ChecksumLine> entry = parseChecksumLine(line, request_.codePage);
            if (!entry) {
                problem(listName, "line " + std::to_string(lineNumber) + ": " + entry.failure().message);
                continue;
            }
            // The first occurrence of a path stays and later ones are dropped. Paths in `entries`
            // are therefore unique, which the lookup by path in readChunkList relies on.
            if (!seen.insert(entry->path).second) {
                problem(listName, "line " + std::to_string(lineNumber) + ": duplicate path " +
                                      displayPath(entry->path, request_.codePage));
                continue;
            }
            // Malformed and duplicate lines do not get here, so an index into `entries` can be
            // lower than the position in the text. The later checks use this index.
            entries.push_back(std::move(*entry));
        }
        // Any of these makes the Windows launcher take the list for corrupted.
        std::vector<std::string> paths;
        for (const ChecksumLine& entry : entries)
            paths.push_back(entry.path);
        // The clash gives an index into `paths`, which was built in the same order as `entries`.
        for (const NameClash& clash : windowsNameClashes(paths, request_.codePage))
            problem(listName, displayPath(paths[clash.index], request_.codePage) + ": " + clash.reason);
        // These four steps depend on their order. readChunkList pairs chunk data with entries,
        // checkChunksOnly marks the files without a gzip copy, checkCopies stores the digest of
        // each unpacked copy that has chunk data, and checkChunks compares against both. Pointers
        // into `entries` and `indexed` are handed along the way, so neither vector may grow or be
        // reordered from here on.
        std::vector<Indexed> indexed = readChunkList(versionDirectory, entries);
        checkChunksOnly(listName, entries, indexed);
        checkCopies(versionDirectory + "/files/", entries, indexed);
        checkChunks(indexed);
    }

    // A file of the chunk list with what its gzip copy unpacked to.
    struct Indexed {
        chunks::ChunkListEntry entry;
        std::size_t line = 0;     // of the file list's entries
        std::string unpackedSha;  // of the gzip copy's content, once checked
        // Published without a gzip copy: the chunks must give the file list's
        // size and CRC-32, which they alone install.
        const ChecksumLine* chunksOnly = nullptr;
    };

    // A file listed with gzip size 0 has no copy: launchers that read chunk
    // data install it from its chunks, and its SHA-256 field repeats the
    // chunk list's digest of the file.
    void checkChunksOnly(const std::string& listName, const std::vector<ChecksumLine>& entries,
                         std::vector<Indexed>& indexed)
    {
        // Maps an entry's index to its chunk data. The pointers stay valid because `indexed` keeps
        // its size while the map is in use.
        std::map<std::size_t, Indexed*> byLine;
        for (Indexed& file : indexed)
            byLine[file.line] = &file;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].gzipSize != 0)
                continue;
            const std::string shown = displayPath(entries[i].path, request_.codePage);
            auto found = byLine.find(i);
            if (found == byLine.end()) {
                problem(listName, shown + ": no gzip copy (gzip size 0) and no chunk data: no launcher can install it");
                continue;
            }
            // Makes checkIndexedFile compute a CRC-32 over the rebuilt file and compare it with
            // this entry, since checkCopies skips a file without a copy.
            found->second->chunksOnly = &entries[i];
            if (entries[i].sha256 != chunks::digestHex(found->second->entry.sha256))
                problem(listName, shown + ": the SHA-256 of a file without a gzip copy is not the chunk list's");
        }
    }

    // The chunk list's well-formed lines that name a listed file of the same
    // size; the rest are problems. Nothing when the version has no chunk data.
    std::vector<Indexed> readChunkList(const std::string& versionDirectory, const std::vector<ChecksumLine>& entries)
    {
        const std::string name = versionDirectory + "/" + std::string(chunks::chunkListName);
        const std::string signature = versionDirectory + "/" + std::string(chunks::chunkListSignatureName);
        std::error_code ec;
        // Chunk data counts as absent only when list and signature are both missing. If just one
        // is there, the signed check runs and reports the other as missing.
        if (fs::symlink_status(request_.tree / name, ec).type() == fs::file_type::not_found &&
            fs::symlink_status(request_.tree / signature, ec).type() == fs::file_type::not_found) {
            if (!chunkListChecksum_.empty())
                problem(name, "missing, although " + latestName() + " names its chunk_list_checksum");
            return {};
        }
        std::optional<std::string> text = checkSignedDocument(name, signature, true);
        if (!text)
            return {};
        if (!chunkListChecksum_.empty()) {
            const std::string digest = sha256Hex(text->data(), text->size());
            if (digest != chunkListChecksum_)
                problem(name, "SHA-256 " + digest + " is not the chunk_list_checksum " + chunkListChecksum_ +
                                  " of " + latestName() + ": launchers fetch whole gzip copies instead of chunks");
        } else if (!patchInfoChecksum_.empty()) {
            // Warned of only when the file list is bound by a digest and the chunk list is not. A
            // mismatch above is a problem, yet the list is still parsed and compared with the file
            // list.
            report_.warnings.push_back(name + ": " + latestName() + " names no chunk_list_checksum, so a mirror can "
                                              "serve another version's signed chunk list under this version");
        }
        // Lines that fail to parse are reported, and the entries that did parse are still checked.
        chunks::ParsedChunkList list = chunks::parseChunkList(*text);
        for (const std::string& reason : list.problems)
            problem(name, reason);
        std::map<std::string, std::size_t> listed;
        for (std::size_t i = 0; i < entries.size(); ++i)
            listed[entries[i].path] = i;
        std::vector<Indexed> indexed;
        // Entries are taken by reference so that a matching one can be moved out; the name for
        // messages is made before that. An entry that does not match gets no chunk check, and if
        // its file also has no gzip copy, checkChunksOnly reports that file as having no chunk
        // data.
        for (chunks::ChunkListEntry& entry : list.entries) {
            auto found = listed.find(entry.path);
            const std::string shown = displayPath(entry.path, request_.codePage);
            if (found == listed.end())
                problem(name, shown + ": not in the file list");
            else if (static_cast<std::uint64_t>(entries[found->second].size) != entry.size)
                problem(name, shown + ": " + std::to_string(entry.size) + " bytes, the file list says " +
                                  std::to_string(entries[found->second].size));
            else
                indexed.push_back({std::move(entry), found->second, {}});
        }
        return indexed;
    }

    // Checks the gzip copies in parallel. Progress is measured in compressed bytes, both in the
    // total here and in what checkCopy adds while reading.
    void checkCopies(const std::string& filesDirectory, const std::vector<ChecksumLine>& entries,
                     std::vector<Indexed>& indexed)
    {
        // Where a copy's content digest goes, by entry index. It stays null for files without
        // chunk data, which spares them the second hash. Each worker writes only through its own
        // entry's pointer, so no lock is needed.
        std::vector<std::string*> unpackedSha(entries.size(), nullptr);
        for (Indexed& file : indexed)
            unpackedSha[file.line] = &file.unpackedSha;
        report_.files = entries.size();
        std::uint64_t total = 0;
        for (const ChecksumLine& entry : entries)
            total += static_cast<std::uint64_t>(entry.gzipSize);
        // One slot per entry, written by the worker that checks it. Joining the slots afterwards
        // gives the problems in list order, however the threads were scheduled.
        std::vector<std::vector<std::string>> found(entries.size());
        ProgressLine progress("verifying", entries.size(), total);
        platform::forEachIndex(
            entries.size(), request_.threads,
            [&](std::size_t i) {
                // A file without a gzip copy has nothing to open here, but it still counts as done
                // so that the progress reaches the full number of files.
                if (entries[i].gzipSize > 0)
                    found[i] = checkCopy(filesDirectory, entries[i], progress.bytesDone, unpackedSha[i]);
                ++progress.filesDone;
                return true;
            },
            [&] { progress.show(); }, std::chrono::milliseconds(250));
        progress.finish();
        for (const std::vector<std::string>& problems : found)
            report_.problems.insert(report_.problems.end(), problems.begin(), problems.end());
    }

    // Runs on worker threads: touches nothing but its arguments.
    // `unpackedSha`, when given, receives the SHA-256 of the unpacked copy.
    // The copy is unpacked by the launcher's own rules (GunzipStream).
    std::vector<std::string> checkCopy(const std::string& filesDirectory, const ChecksumLine& entry,
                                       std::atomic<std::uint64_t>& bytesDone, std::string* unpackedSha) const
    {
        std::vector<std::string> problems;
        const std::string name = filesDirectory + displayPath(entry.path, request_.codePage) + ".gz";
        auto note = [&](const std::string& what) { problems.push_back(name + ": " + what); };
        // The file is opened by the path exactly as the list holds it, while `name` above carries
        // the display form, which is for messages only.
        const fs::path path = request_.tree / (filesDirectory + entry.path + ".gz");

        // O_NONBLOCK keeps the open from hanging if the path is a FIFO with no writer; it makes no
        // difference for a regular file. O_CLOEXEC keeps the descriptor out of programs started
        // meanwhile.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            note(errno == ENOENT ? std::string("missing") : std::string("cannot open: ") + std::strerror(errno));
            return problems;
        }
        // One pass over the file feeds both hashes: `sha` covers the compressed bytes, which the
        // file list signs for, and `unpacked` the content, which the chunk list describes.
        Sha256Stream sha;
        Sha256Stream unpacked;
        std::uint32_t crc = 0;
        std::uint64_t unpackedSize = 0;
        GunzipStream gunzip(
            [&](const unsigned char* data, std::size_t size) {
                crc = crc32Update(crc, data, size);
                if (unpackedSha)
                    unpacked.update(data, size);
                unpackedSize += size;
                return true;
            });
        std::vector<unsigned char> buffer(blockSize);
        std::uint64_t size = 0;
        bool readFailed = false;
        for (;;) {
            ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0) {
                    note(std::string("read failed: ") + std::strerror(errno));
                    readFailed = true;
                }
                break;
            }
            sha.update(buffer.data(), static_cast<std::size_t>(got));
            // Once the unpacker wants no more input, because it is finished or has failed, the
            // remaining bytes are still hashed and counted. Size and SHA-256 thus cover the whole
            // file and not just its gzip stream.
            if (gunzip.needsMore())
                gunzip.feed(buffer.data(), static_cast<std::size_t>(got));
            size += static_cast<std::uint64_t>(got);
            bytesDone += static_cast<std::uint64_t>(got);
        }
        ::close(fd);
        if (size != static_cast<std::uint64_t>(entry.gzipSize))
            note(std::to_string(size) + " bytes, the list says " + std::to_string(entry.gzipSize));
        if (sha.finishHex() != entry.sha256)
            note("SHA-256 differs from the list");
        // A stream cut off by a read error says nothing about whether the published copy unpacks,
        // so no verdict on that is added.
        if (readFailed)
            return problems;
        if (gunzip.finish() != UnpackResult::Done) {
            note("does not unpack: its gzip stream is corrupt or cut short");
            return problems;
        }
        // Set only when the copy unpacked to its end. Otherwise the string stays empty, which
        // checkIndexedFile takes as having nothing to compare with.
        if (unpackedSha)
            *unpackedSha = unpacked.finishHex();
        // The CRC-32 is looked at only when the size agrees; content of another length would
        // almost surely differ in it too, and one cause would be reported twice.
        if (unpackedSize != static_cast<std::uint64_t>(entry.size))
            note("unpacks to " + std::to_string(unpackedSize) + " bytes, the list says " + std::to_string(entry.size));
        else if (crc32Text(crc) != entry.crc32)
            note("unpacks to CRC-32 " + crc32Text(crc) + ", the list says " + entry.crc32);
        return problems;
    }

    // Every index and chunk of the chunk list: present, named by its digest,
    // within the caps, and the chunks rebuild the file the gzip copy holds.
    void checkChunks(const std::vector<Indexed>& indexed)
    {
        // Progress counts unpacked bytes here, matching the chunk sizes that checkIndexedFile
        // adds.
        std::uint64_t total = 0;
        for (const Indexed& file : indexed)
            total += file.entry.size;
        std::vector<std::vector<std::string>> found(indexed.size());
        ProgressLine progress("verifying chunks", indexed.size(), total);
        // A file's chunks are read and opened on every thread, while the one
        // checking the file takes them in order for its digests.
        WorkQueue queue(std::uint64_t{16 + 4 * request_.threads} << 20);
        queue.run(
            indexed.size(), request_.threads,
            [&](std::size_t i) {
                found[i] = checkIndexedFile(queue, indexed[i], progress.bytesDone);
                ++progress.filesDone;
                return true;
            },
            [&] { progress.show(); });
        progress.finish();
        for (const std::vector<std::string>& problems : found)
            report_.problems.insert(report_.problems.end(), problems.begin(), problems.end());
    }

    // A job of `queue`: touches nothing but its arguments.
    std::vector<std::string> checkIndexedFile(WorkQueue& queue, const Indexed& file,
                                              std::atomic<std::uint64_t>& bytesDone) const
    {
        // A store without a chunk would otherwise give a line for each.
        constexpr std::size_t shownChunkProblems = 5;
        std::vector<std::string> problems;
        // Every channel's chunk data lies in the one store of patch/.
        const std::string store(patchPath.substr(1));
        const std::string indexName = store + "/" + chunks::indexStorePath(file.entry.index);
        const std::string shown = displayPath(file.entry.path, request_.codePage);
        std::optional<std::string> bytes = readStored(indexName, chunks::maxIndexBytes, problems);
        if (!bytes)
            return problems;
        // The index is compared with its name before it is parsed, so only bytes with the digest
        // named in the signed chunk list are interpreted. A hash that could not be computed is
        // treated as a mismatch.
        std::optional<chunks::Digest> digest = chunks::sha256Of(bytes->data(), bytes->size());
        if (!digest || *digest != file.entry.index) {
            problems.push_back(indexName + ": SHA-256 differs from its name");
            return problems;
        }
        if (bytes->size() != file.entry.indexSize)
            problems.push_back(indexName + ": " + std::to_string(bytes->size()) + " bytes, the chunk list says " +
                               std::to_string(file.entry.indexSize));
        chunks::ParsedIndex parsed = chunks::parseIndex(*bytes);
        if (!parsed.index) {
            problems.push_back(indexName + ": " + parsed.problem);
            return problems;
        }
        // An index for a file of another size cannot rebuild this one, so its chunks are not read.
        // The size in the chunk list was matched with the file list earlier, which ties all three
        // together.
        if (parsed.index->fileSize != file.entry.size) {
            problems.push_back(indexName + ": describes " + std::to_string(parsed.index->fileSize) + " bytes, " +
                               shown + " has " + std::to_string(file.entry.size));
            return problems;
        }
        struct Opened {
            std::optional<std::string> data;
            std::vector<std::string> found; // when there is no data
        };
        // Chunks go out in batches of about a MiB: one chunk is too little
        // work to hand to another thread.
        struct Batch {
            std::vector<Opened> chunks;
            std::uint64_t held = 0;
        };
        Sha256Stream rebuilt;
        std::uint32_t crc = 0;
        std::size_t chunkProblems = 0;
        // Joins the batches into one running hash, which comes out right only if they arrive in
        // file order. The callback takes no lock for the hash, the counter or `problems`, so it
        // relies on InOrder to call it for one batch at a time, by ascending number.
        InOrder<Batch> inOrder([&](Batch& batch) {
            for (Opened& chunk : batch.chunks) {
                if (chunk.data) {
                    rebuilt.update(chunk.data->data(), chunk.data->size());
                    if (file.chunksOnly)
                        crc = crc32Update(crc, chunk.data->data(), chunk.data->size());
                } else if (chunkProblems++ < shownChunkProblems) {
                    problems.insert(problems.end(), chunk.found.begin(), chunk.found.end());
                }
            }
            // The chunk data is freed before its bytes are given back to the queue, so that the
            // amount is not released while the memory is still in use.
            batch.chunks.clear();
            queue.giveBack(batch.held);
        });
        WorkQueue::Group group;
        const std::vector<chunks::ChunkEntry>& entries = parsed.index->chunks;
        constexpr std::size_t batchChunks = 16;
        // Batches are numbered from 0 without gaps. With 40 chunks, batch 0 takes 0 to 15, batch 1
        // takes 16 to 31 and batch 2 the last eight, 32 to 39.
        for (std::size_t first = 0, number = 0; first < entries.size(); first += batchChunks, ++number) {
            const std::size_t end = std::min(entries.size(), first + batchChunks);
            // What the stored and the opened chunks hold while they wait.
            std::uint64_t held = 0;
            for (std::size_t i = first; i < end; ++i)
                held += std::uint64_t{entries[i].size} + entries[i].compressedSize;
            // The loop's own values are captured by copy, since they change or end before the job
            // runs. The rest is captured by reference, so this method must not return before the
            // group has finished.
            queue.submit(group, held, [&, first, end, number, held] {
                Batch batch;
                batch.held = held;
                for (std::size_t i = first; i < end; ++i) {
                    const chunks::ChunkEntry& chunk = entries[i];
                    const std::string name = store + "/" + chunks::chunkStorePath(chunk.digest);
                    // The slot is added before the chunk is read, so a chunk that fails keeps its
                    // place in the batch and carries its own problems. Writing them there keeps
                    // the job away from `problems`, which the ordered callback fills.
                    Opened& opened = batch.chunks.emplace_back();
                    std::optional<std::string> stored = readStored(name, chunks::maxCompressedChunkSize, opened.found);
                    if (stored) {
                        chunks::OpenedChunk unpacked = chunks::openChunk(*stored, chunk);
                        opened.data = std::move(unpacked.data);
                        if (!opened.data)
                            opened.found.push_back(name + ": " + unpacked.problem);
                    }
                    // Counted for a failed chunk as well, so that progress does not fall short.
                    bytesDone += chunk.size;
                }
                // A batch is handed over even when its chunks all failed: a gap in the numbers
                // would hold up the batches after it, and its bytes would not be given back.
                inOrder.hand(number, std::move(batch));
            });
        }
        // Only after this wait are the hash, the CRC-32 and the problem counter complete, and the
        // locals used by the jobs no longer needed by them.
        queue.wait(group);
        // The counter includes the chunks whose problems were not listed: 8 bad chunks give the
        // problems of the first 5 and then one line about 3 more.
        if (chunkProblems > shownChunkProblems)
            problems.push_back(indexName + ": " + std::to_string(chunkProblems - shownChunkProblems) +
                               " more chunks of " + shown + " missing or wrong");
        // Bad chunks were left out of the hash, so it is bound to differ, and comparing it would
        // only repeat what has been reported.
        if (chunkProblems > 0)
            return problems;
        const std::string sha = chunks::digestHex(file.entry.sha256);
        if (rebuilt.finishHex() != sha)
            problems.push_back(indexName + ": the chunks rebuild " + shown + " with another SHA-256 than the chunk list's");
        if (file.chunksOnly && crc32Text(crc) != file.chunksOnly->crc32)
            problems.push_back(indexName + ": the chunks rebuild " + shown + " with CRC-32 " + crc32Text(crc) +
                               ", the file list says " + file.chunksOnly->crc32);
        // Ties the two ways of installing a file together: its chunks and its gzip copy must give
        // the same content. The version in the message is the one being checked, which during a
        // rollout pass is the rollout's.
        if (!file.unpackedSha.empty() && file.unpackedSha != sha)
            problems.push_back(channelFolder(request_.channel) + "/" + std::to_string(report_.gameVersion) + "/" +
                               std::string(chunks::chunkListName) +
                               ": " + shown + ": the SHA-256 differs from the gzip copy's content");
        return problems;
    }

    // A file of the store, read whole up to `limit` bytes; a missing or
    // unreadable file or one over the limit is a problem.
    std::optional<std::string> readStored(const std::string& relative, std::uint64_t limit,
                                          std::vector<std::string>& problems) const
    {
        // Does the work of readDocument for worker threads: problems go to the caller's vector and
        // not to the shared report.
        const fs::path path = request_.tree / relative;
        std::error_code ec;
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
            problems.push_back(relative + ": missing");
            return std::nullopt;
        }
        Result<std::string> content = readWholeFile(path, limit);
        if (!content) {
            problems.push_back(relative + ": cannot be read (" + content.failure().message + ")");
            return std::nullopt;
        }
        return std::move(*content);
    }

    // News with only one of its two files is a problem, since the signed check requires both. With
    // neither, the channel can still be installed from, so that is only a warning.
    void checkNews(const std::string& patch)
    {
        const std::string news = patch + std::string(newsFileName);
        const std::string signature = patch + std::string(newsSignatureName);
        std::error_code ec;
        bool hasNews = fs::symlink_status(request_.tree / news, ec).type() != fs::file_type::not_found;
        bool hasSignature = fs::symlink_status(request_.tree / signature, ec).type() != fs::file_type::not_found;
        if (hasNews || hasSignature)
            checkSignedDocument(news, signature, true);
        else
            report_.warnings.push_back(news + ": missing; the launcher shows a download error on every start without it");
    }

    // The branches a channel offers, when it offers any: signed, and every
    // branch a channel of the tree that publishes a version document.
    void checkBranches(const std::string& patch)
    {
        const std::string name = patch + std::string(branchesFileName);
        const std::string signature = patch + std::string(branchesSignatureName);
        std::error_code ec;
        // Offering branches is optional, so when both files are absent nothing is reported, not
        // even a warning. One without the other goes on to the signed check.
        if (fs::symlink_status(request_.tree / name, ec).type() == fs::file_type::not_found &&
            fs::symlink_status(request_.tree / signature, ec).type() == fs::file_type::not_found)
            return;
        std::optional<std::string> text = checkSignedDocument(name, signature, true);
        if (!text)
            return;
        const std::vector<Branch> branches = parseBranches(platform::decodeCodePage(*text, request_.codePage));
        // This also holds for a list that yields no branches at all, so an empty document is
        // reported here.
        if (std::none_of(branches.begin(), branches.end(),
                         [&](const Branch& branch) { return branch.channel == request_.channel; }))
            problem(name, "does not list the channel it is published in; the launcher marks none as in use");
        for (const Branch& branch : branches) {
            const std::string latest = channelFolder(branch.channel) + std::string(versionFileName);
            // Only the presence of the other channel's version document is looked at; its
            // signature and content are not checked in this run.
            if (fs::symlink_status(request_.tree / latest, ec).type() == fs::file_type::not_found)
                problem(name, "offers " + channelLabel(branch.channel) + ", which publishes no version document (" +
                                  latest + "): players who switch to it could not update");
        }
    }

    // Not a copy, so the request has to stay alive and unchanged while the worker threads read it.
    const VerifyRequest& request_;
    VerifyReport report_;
    // What the version document binds the version's lists to; empty when it does not.
    std::string patchInfoChecksum_;
    std::string chunkListChecksum_;
    // Kept apart from the version in the report because the ordinary version is checked first; run
    // switches to this one and its two digests afterwards.
    std::int32_t rolloutVersion_ = 0;
    std::string rolloutPatchInfoChecksum_;
    std::string rolloutChunkListChecksum_;
};

} // namespace

VerifyReport verifyTree(const VerifyRequest& request)
{
    // The Checker is a temporary and the report is moved out of it, so two calls share no state
    // through it.
    return Checker(request).run();
}

} // namespace orvendal::publish
