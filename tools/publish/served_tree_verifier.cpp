/*
 * Checks a published tree as a web host serves it, fetching over HTTP what a launcher would fetch.
 * The path starts at the version document, whose game_version names the folder to check; its file
 * list leads to the gzip copies, and its chunk list to the indexes and a sample of their chunks.
 * Problems found by parallel workers are gathered per item and merged in list order, while cache
 * header mismatches are collected per kind of file and added at the end. A failed check is
 * recorded and the run goes on wherever there is still something to check.
 */
#include "served_tree_verifier.h"

#include "settings/build_settings.h"
#include "checksum_list.h"
#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "config/ini_reader.h"
#include "expiry.h"
#include "patcher/published_path.h"
#include "platform/parallel_work.h"
#include "published_path.h"
#include "transfer/digests.h"
#include "transfer/http_transfer.h"
#include "transfer/sha256_stream.h"
#include "transfer/signature.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace orvendal::publish {
namespace {

// Limits in seconds for the lifetime a shared cache may give a file, both inclusive: short-lived
// files may have at most the first, lasting ones need at least the second (one day) unless they
// are marked immutable.
constexpr std::int64_t shortLifetimeSeconds = 60;
constexpr std::int64_t longLifetimeSeconds = 86400;

// What the README's table asks caches to do with each kind of file.
enum class Kind { VersionDocument, News, VersionFolder, ChunkStore, DigestSignatures };
// Must equal the number of enumerators above: it sizes the array of cache notes, which is indexed
// by the enumerator's value. A new kind also needs a name in kindName.
constexpr std::size_t kindCount = 5;

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::VersionDocument:
        return "latest.* and latest_launcher.exe";
    case Kind::News:
        return "news.*";
    case Kind::VersionFolder:
        return "version folders";
    case Kind::ChunkStore:
        return "the chunk store";
    case Kind::DigestSignatures:
        return "the signatures by digest";
    }
    return "";
}

// Decides two things: which limit cacheMismatch applies, and whether run reports a mismatch as a
// problem or as a warning.
bool isShortLived(Kind kind)
{
    return kind == Kind::VersionDocument || kind == Kind::News;
}

// The directives of a Cache-Control value, names in lower case, values as
// given (without quotes).
std::map<std::string, std::string> cacheDirectives(const std::string& value)
{
    std::map<std::string, std::string> directives;
    std::istringstream items(value);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t first = item.find_first_not_of(" \t");
        // A blank item, as between the commas of "public,,immutable", is skipped.
        if (first == std::string::npos)
            continue;
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        // For example, the item S-MaxAge="60" is stored as s-maxage with the value 60, and an item
        // without an equals sign, such as public, with an empty value.
        const std::size_t equals = item.find('=');
        std::string name = item.substr(0, equals);
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char above 127 can have.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string argument = equals == std::string::npos ? std::string() : item.substr(equals + 1);
        if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
            argument = argument.substr(1, argument.size() - 2);
        // emplace keeps the first of a repeated directive: "max-age=60, max-age=5" counts as 60.
        directives.emplace(std::move(name), std::move(argument));
    }
    return directives;
}

// The lifetime a shared cache gives a response: s-maxage before max-age;
// nullopt when neither is a number.
std::optional<std::int64_t> sharedLifetime(const std::map<std::string, std::string>& directives)
{
    // The first name present decides. An s-maxage that is no number gives nullopt even when a good
    // max-age stands beside it.
    for (const char* name : {"s-maxage", "max-age"}) {
        auto found = directives.find(name);
        if (found == directives.end())
            continue;
        const std::string& text = found->second;
        // Twelve digits at most keep std::stoll far from overflow, and allowing digits alone rules
        // out signs, so the lifetime is never negative.
        if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

// Why `cacheControl` does not keep a file of `kind` as the README asks;
// empty when it does.
std::string cacheMismatch(Kind kind, const std::string& cacheControl)
{
    const std::map<std::string, std::string> directives = cacheDirectives(cacheControl);
    const std::optional<std::int64_t> lifetime = sharedLifetime(directives);
    // no-store and private count like no-cache here: with any of the three, a shared cache does
    // not hand out a kept copy without asking the origin.
    const bool revalidated = directives.contains("no-cache") || directives.contains("no-store") ||
                             directives.contains("private");
    const std::string shown = cacheControl.empty() ? "no Cache-Control" : "Cache-Control \"" + cacheControl + "\"";
    if (isShortLived(kind)) {
        // max-age=60 passes and max-age=61 does not. A missing header has no lifetime and so fails
        // too, as a cache may then choose one by itself.
        if (revalidated || (lifetime && *lifetime <= shortLifetimeSeconds))
            return {};
        return shown + ": a cache may keep it longer than a minute, and launchers behind it miss a release or a "
                       "refresh for that long (serve it with \"no-cache\" or a max-age of 60 at most)";
    }
    // "max-age=86400" passes, and so does "max-age=3600, immutable"; "no-cache, immutable" fails
    // because the file would be asked for again on each use.
    if (!revalidated && (directives.contains("immutable") || (lifetime && *lifetime >= longLifetimeSeconds)))
        return {};
    return shown + ": never changed once published, yet caches ask the origin for it again (serve it with "
                   "\"public, max-age=31536000, immutable\")";
}

std::string decimal(std::uint64_t value)
{
    return std::to_string(value);
}

// The text a failed transfer would have shown in its box, on one line and
// without the URL, which the problem names already.
std::string failureText(const TransferResult& result)
{
    std::string text = result.failure.empty() ? result.localProblem : result.failure;
    // Drops everything up to the first blank line, so a text of a URL line, a blank line and "Not
    // found" becomes "Not found". Without a blank line nothing is left.
    if (text.starts_with("URL: ")) {
        const std::size_t end = text.find("\n\n");
        text = end == std::string::npos ? std::string() : text.substr(end + 2);
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Counts a body's bytes and nothing else: a gzip copy is checked by the
// SHA-256 the transfer takes while it arrives.
class DiscardBody final : public BodyObserver {
public:
    void bodyBytes(std::int64_t, const char*, std::size_t) override {}
};

// Where the problems of one item of parallel work go, so that the report
// lists them in the order of the lists, whichever item finished first.
thread_local std::vector<std::string>* itemProblems = nullptr;

// Good for one run: run moves the report out at its end. The request is held by reference and has
// to outlive the checker.
class ServedChecker {
public:
    explicit ServedChecker(const ServedVerifyRequest& request) : request_(request)
    {
        transfer_.extraCaBundle = request.extraCaBundle;
        // transfer_ points at a member of the same object. The mutex member keeps the class from
        // being copied or moved, so the pointer stays right.
        transfer_.session = &session_;
        // The leading slash is cut because urlOf puts one between the host and the path. For
        // channel beta, tree_ becomes patch/channels/beta while patch_ stays patch.
        patch_ = std::string(patchPath.substr(1));
        tree_ = request.channel ? patch_ + "/channels/" + *request.channel : patch_;
    }

    VerifyReport run()
    {
        std::optional<std::string> latest = fetchSignedDocument(tree_ + std::string(versionFileName),
                                                                tree_ + std::string(versionSignatureName),
                                                                Kind::VersionDocument, true);
        // The document is checked even when its signature did not verify, so one run shows its
        // other problems as well.
        if (latest)
            checkVersionDocument(*latest);
        // The folder to check comes from the document just read; a game_version of 0 or below was
        // reported there and names no folder.
        if (report_.gameVersion > 0)
            checkVersion(tree_ + "/" + std::to_string(report_.gameVersion));
        fetchSignedDocument(tree_ + std::string(newsFileName), tree_ + std::string(newsSignatureName), Kind::News,
                            false);
        // Runs after all the parallel work, so the notes are read without the lock. Three
        // mismatches in version folders give one line with the first and "(and 2 more of version
        // folders)". Short-lived files go to the problems, since launchers would miss a release;
        // the rest only cost extra requests and go to the warnings.
        for (std::size_t i = 0; i < kindCount; ++i) {
            const CacheNote& note = cacheNotes_[i];
            if (note.first.empty())
                continue;
            std::string line = note.first;
            if (note.more > 0)
                line += " (and " + std::to_string(note.more) + " more of " + kindName(static_cast<Kind>(i)) + ")";
            (isShortLived(static_cast<Kind>(i)) ? report_.problems : report_.warnings).push_back(line);
        }
        return std::move(report_);
    }

private:
    struct Fetched {
        TransferResult result;
        std::string body;
    };

    void problem(const std::string& path, const std::string& what)
    {
        // Inside inOrder the pointer leads to the list of the current item, which no other thread
        // touches. Outside it the problem goes straight into the report, under the lock.
        if (itemProblems) {
            itemProblems->push_back(path + ": " + what);
            return;
        }
        std::lock_guard lock(mutex_);
        report_.problems.push_back(path + ": " + what);
    }

    // `work` for every index below `count` on the request's threads; the
    // problems of each item are reported in index order.
    void inOrder(std::size_t count, const std::function<void(std::size_t)>& work)
    {
        // Sized before the workers start and not resized afterwards, because they hold pointers to
        // its elements.
        std::vector<std::vector<std::string>> found(count);
        platform::forEachIndex(
            count, request_.threads,
            [&](std::size_t i) {
                itemProblems = &found[i];
                work(i);
                // Reset after each item: the thread may go on to other work, and a pointer left
                // behind would dangle once found is gone.
                itemProblems = nullptr;
                // Returns true even when the item had problems, so one bad file does not keep the
                // others from being checked.
                return true;
            },
            [] {}, std::chrono::milliseconds(250));
        for (const std::vector<std::string>& problems : found)
            report_.problems.insert(report_.problems.end(), problems.begin(), problems.end());
    }

    // Joins without encoding, which suits paths built from fixed names, version numbers, channel
    // names and digests. The paths of game files go through encodeUrlPath in checkCopies instead.
    std::string urlOf(const std::string& path) const { return request_.url + "/" + path; }

    // A cache header seen on `path`: the first that differs from the table
    // is reported for its kind, the others only counted.
    void noteCacheControl(Kind kind, const std::string& path, const std::string& cacheControl)
    {
        // Worked out before taking the lock, which workers share; it is then held just long enough
        // to update the note.
        const std::string mismatch = cacheMismatch(kind, cacheControl);
        if (mismatch.empty())
            return;
        std::lock_guard lock(mutex_);
        CacheNote& note = cacheNotes_[static_cast<std::size_t>(kind)];
        if (note.first.empty())
            note.first = path + ": " + mismatch;
        else
            ++note.more;
    }

    TransferRequest quiet(std::string* cacheControl, std::int64_t maxBytes = -1) const
    {
        // Transfers show no boxes: every failure comes back as a value.
        TransferRequest fetch;
        fetch.cacheControl = cacheControl;
        fetch.maxBytes = maxBytes;
        return fetch;
    }

    // Documents fetched at once, each with the cache header of its kind
    // noted when it arrived.
    std::vector<Fetched> fetchDocuments(const std::vector<std::string>& paths, Kind kind,
                                        std::int64_t maxBytes = -1)
    {
        // Both vectors get their full size here because each fetch keeps pointers into them;
        // growing them later would leave those pointers dangling.
        std::vector<Fetched> fetched(paths.size());
        std::vector<std::string> cacheControls(paths.size());
        std::vector<DocumentFetch> fetches;
        for (std::size_t i = 0; i < paths.size(); ++i)
            fetches.push_back({urlOf(paths[i]), &fetched[i].body, quiet(&cacheControls[i], maxBytes)});
        std::vector<TransferResult> results = getRemoteTextFiles(fetches, transfer_);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            fetched[i].result = std::move(results[i]);
            // A transfer that failed is left out, as its header says nothing about how the file
            // itself is kept.
            if (fetched[i].result)
                noteCacheControl(kind, paths[i], cacheControls[i]);
        }
        return fetched;
    }

    // With no keys given nothing verifies, so each signature that arrives is then reported.
    bool signedByAnyKey(const std::string& document, const std::string& signature) const
    {
        return std::any_of(request_.publicKeys.begin(), request_.publicKeys.end(),
                           [&](const std::string& key) { return verifyWithKey(document, signature, key); });
    }

    // A document and its signature as the host serves them; the document,
    // signed or not, when it arrived. An optional pair of which neither is
    // served is no problem.
    std::optional<std::string> fetchSignedDocument(const std::string& document, const std::string& signature,
                                                   Kind kind, bool required)
    {
        std::vector<Fetched> pair = fetchDocuments({document, signature}, kind);
        // One half served alone is not excused: the missing one is reported below, for an optional
        // pair too.
        if (!required && !pair[0].result && !pair[1].result)
            return std::nullopt;
        if (!pair[0].result)
            problem(document, "not served (" + failureText(pair[0].result) + ")");
        if (!pair[1].result)
            problem(signature, "not served (" + failureText(pair[1].result) + ")");
        if (!pair[0].result)
            return std::nullopt;
        // A signature that arrived leads to one of two checks: mixedPair when it does not fit the
        // document, checkDigestSignature when it does. A missing one was reported above and leads
        // to neither.
        if (pair[1].result && !signedByAnyKey(pair[0].body, pair[1].body))
            mixedPair(document, signature, pair[0].body);
        else if (pair[1].result)
            checkDigestSignature(document, pair[0].body);
        return std::move(pair[0].body);
    }

    // The signature under the document's digest of a sound pair: what
    // launchers take when a cache mixes this pair with another publish's.
    void checkDigestSignature(const std::string& document, const std::string& text)
    {
        const std::string byDigest = digestSignatureOf(text);
        std::vector<Fetched> fetched = fetchDocuments({byDigest}, Kind::DigestSignatures);
        if (!fetched[0].result) {
            // problem() writes to the problems alone, so warnings take the lock themselves. A
            // missing file is just a warning because the pair itself verified; one that is served
            // but does not verify is a problem.
            std::lock_guard lock(mutex_);
            report_.warnings.push_back(byDigest + ": not served (" + failureText(fetched[0].result) + "): a cache "
                                       "that mixes the pair of " + document + " with another publish's makes "
                                       "launchers refuse it (upload patch/signatures/ with the content)");
        } else if (!signedByAnyKey(text, fetched[0].body)) {
            problem(byDigest, "does not verify " + document + " under any given key");
        }
    }

    // The name follows from the document's bytes alone, so a cache that still serves an old
    // document leads to the signature made for that old document and not to a newer one.
    std::string digestSignatureOf(const std::string& text) const
    {
        return tree_ + std::string(digestSignaturesFolder) + "/" + sha256Hex(text.data(), text.size()) +
               std::string(digestSignatureExtension);
    }

    // A document beside a signature that does not verify it: launchers that
    // ask for the signature under its digest take it all the same; older
    // ones refuse it until the cache holds both halves of one publish.
    void mixedPair(const std::string& document, const std::string& signature, const std::string& text)
    {
        const std::string stale = "the signature " + signature +
                                  " served beside it does not verify it under any given key (a stale pair: the "
                                  "host, or a cache on the way, serves the two halves of different publishes)";
        const std::string byDigest = digestSignatureOf(text);
        std::vector<Fetched> fetched = fetchDocuments({byDigest}, Kind::DigestSignatures);
        // The signature by digest decides how serious the mix is: when it verifies, launchers have
        // a way to the document and a warning is enough; otherwise the mix is a problem, whose
        // text tells a missing signature from a wrong one.
        if (fetched[0].result && signedByAnyKey(text, fetched[0].body)) {
            std::lock_guard lock(mutex_);
            report_.warnings.push_back(document + ": " + stale + "; launchers take it by " + byDigest +
                                       ", launchers older than those that ask for it do not");
            return;
        }
        problem(document, stale + ", and " + byDigest +
                              (fetched[0].result ? " does not verify it either" : " is not served"));
    }

    void checkVersionDocument(const std::string& text)
    {
        const std::string name = tree_ + std::string(versionFileName);
        std::istringstream stream(text);
        // Held in an optional because the constructor throws on malformed text: the catch covers
        // construction alone, and the reader lives on after the try block.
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
        patchInfoChecksum_ = root.value("patch_info_checksum");
        // Kept as an optional, so a key that is present but empty still binds the chunk list, and
        // no digest can equal it. patch_info_checksum is a plain string, where empty and missing
        // both mean unbound.
        if (root.values.contains("chunk_list_checksum"))
            chunkListChecksum_ = root.value("chunk_list_checksum");
        if (root.values.contains("expires")) {
            // A document that expires exactly at the request's now already counts as expired.
            std::optional<Rfc3339Time> at = parseRfc3339(root.value("expires"));
            if (!at)
                problem(name, "expires '" + root.value("expires") + "' is no RFC 3339 time: launchers refuse it");
            else if (at->seconds <= request_.now)
                problem(name, "expired at " + root.value("expires") +
                                  ": launchers refuse it (is the host or a cache serving an old document?)");
        }
        // Either sign is enough to check the launcher: a version above the one built into this
        // tool, or a checksum, which is published along with a launcher.
        if (toInt(root.value("launcher_version")) > launcherVersion || !root.value("launcher_checksum").empty())
            checkLauncher(root.value("launcher_checksum"), toInt64(root.value("launcher_size")));
    }

    void checkLauncher(const std::string& checksum, std::int64_t size)
    {
        const std::string name = tree_ + std::string(launcherDownloadName);
        DiscardBody discard;
        std::string cacheControl;
        TransferRequest fetch = quiet(&cacheControl);
        // The digest is taken while the body streams through the discarding observer, so the
        // launcher is not held in memory as a whole.
        fetch.sha256 = true;
        fetch.observer = &discard;
        const TransferResult result = downloadToObserver(urlOf(name), fetch, transfer_);
        if (!result) {
            problem(name, "not served (" + failureText(result) + "), although latest.txt publishes a launcher");
            return;
        }
        noteCacheControl(Kind::VersionDocument, name, cacheControl);
        // Digest and size are tested separately, so a launcher cut short in transit can show up
        // with two problems.
        if (result.sha256 != checksum)
            problem(name, "SHA-256 " + result.sha256 + " differs from launcher_checksum '" + checksum + "'");
        if (result.bodyBytes != size)
            problem(name, std::to_string(result.bodyBytes) + " bytes, launcher_size says " + std::to_string(size));
    }

    // Why `text` is not the list `boundTo` names; empty when it is (or when
    // nothing binds it).
    static std::string boundMismatch(const std::string& text, const std::optional<std::string>& boundTo,
                                     const char* key)
    {
        // No value means that latest.txt names no digest for this list, which is accepted; a value
        // has to match exactly.
        if (!boundTo)
            return {};
        const std::string digest = sha256Hex(text.data(), text.size());
        if (digest == *boundTo)
            return {};
        return "SHA-256 " + digest + " is not the " + key + " " + *boundTo +
               " that latest.txt names (a list of another publish: launchers refuse it)";
    }

    void checkVersion(const std::string& version)
    {
        const std::string listName = version + std::string(fileListName);
        std::optional<std::string> list = fetchSignedDocument(
            listName, version + std::string(fileListSignatureName), Kind::VersionFolder, true);
        if (!list)
            return;
        // Turns an empty checksum into "not bound", the form boundMismatch expects.
        const std::optional<std::string> bound =
            patchInfoChecksum_.empty() ? std::nullopt : std::optional<std::string>(patchInfoChecksum_);
        if (std::string mismatch = boundMismatch(*list, bound, "patch_info_checksum"); !mismatch.empty())
            problem(listName, mismatch);
        std::vector<ChecksumLine> entries;
        std::istringstream lines(*list);
        std::string line;
        std::size_t number = 0;
        while (std::getline(lines, line)) {
            ++number;
            // A line that does not parse is reported with its number, counted from 1, and left
            // out, while the lines after it are still read and their files checked.
            Result<ChecksumLine> entry = parseChecksumLine(line, request_.codePage);
            if (entry)
                entries.push_back(std::move(*entry));
            else
                problem(listName, "line " + std::to_string(number) + ": " + entry.failure().message);
        }
        report_.files = entries.size();
        checkCopies(version + "/files/", entries);
        checkChunkData(version, entries);
    }

    void checkCopies(const std::string& files, const std::vector<ChecksumLine>& entries)
    {
        inOrder(entries.size(), [&](std::size_t i) {
            const ChecksumLine& entry = entries[i];
            if (entry.gzipSize == 0)
                return; // no copy: its chunks are checked with the chunk data
            // Two forms of the same path: name keeps the bytes of the list and is encoded for the
            // request, shown is the readable form used in the report.
            const std::string name = files + entry.path + ".gz";
            const std::string shown = files + displayPath(entry.path, request_.codePage) + ".gz";
            DiscardBody discard;
            std::string cacheControl;
            // The listed size is passed as the transfer's limit, so a body is not meant to run
            // past what the list promises.
            TransferRequest fetch = quiet(&cacheControl, entry.gzipSize);
            fetch.sha256 = true;
            fetch.observer = &discard;
            const TransferResult result = downloadToObserver(request_.url + "/" + encodeUrlPath(name), fetch,
                                                             transfer_);
            if (!result) {
                problem(shown, "not served as listed (" + failureText(result) + ")");
                return;
            }
            noteCacheControl(Kind::VersionFolder, shown, cacheControl);
            // The digest is compared only when the size fits; a wrong length means a wrong digest
            // as well, and one problem per copy is enough.
            if (result.bodyBytes != entry.gzipSize)
                problem(shown, std::to_string(result.bodyBytes) + " bytes, the file list says " +
                                   std::to_string(entry.gzipSize));
            else if (result.sha256 != entry.sha256)
                problem(shown, "SHA-256 " + result.sha256 + " differs from the file list's " + entry.sha256);
        });
    }

    void checkChunkData(const std::string& version, const std::vector<ChecksumLine>& entries)
    {
        const std::string name = version + "/" + std::string(chunks::chunkListName);
        const std::string signature = version + "/" + std::string(chunks::chunkListSignatureName);
        std::vector<Fetched> pair = fetchDocuments({name, signature}, Kind::VersionFolder);
        // Having no chunk list is fine when latest.txt binds none and each file has a gzip copy.
        // When latest.txt does name one, its absence falls through to the problem below.
        if (!pair[0].result && !pair[1].result && !chunkListChecksum_) {
            for (const ChecksumLine& entry : entries)
                if (entry.gzipSize == 0)
                    problem(name, "not served, yet " + displayPath(entry.path, request_.codePage) +
                                      " has no gzip copy: no launcher can install it");
            return;
        }
        if (!pair[0].result) {
            problem(name, "not served (" + failureText(pair[0].result) + ")");
            return;
        }
        if (!pair[1].result)
            problem(signature, "not served (" + failureText(pair[1].result) + ")");
        else if (!signedByAnyKey(pair[0].body, pair[1].body))
            problem(name, "the signature " + signature + " served beside it does not verify it under any given key");
        else
            checkDigestSignature(name, pair[0].body);
        // Done whether or not the signature verified, since a list from another publish can carry
        // a perfectly good signature and is found out only by its digest.
        if (std::string mismatch = boundMismatch(pair[0].body, chunkListChecksum_, "chunk_list_checksum");
            !mismatch.empty())
            problem(name, mismatch);
        // Entries that parsed are still followed to their indexes when other lines of the list
        // have problems.
        chunks::ParsedChunkList list = chunks::parseChunkList(pair[0].body);
        for (const std::string& reason : list.problems)
            problem(name, reason);

        // Every index; of each, the sampled chunks, each fetched once.
        std::vector<std::optional<chunks::ChunkIndex>> indexes(list.entries.size());
        // Each item fills its own element, so the workers need no lock. An index that could not be
        // used stays empty and is passed over below; fetchIndex has reported it.
        inOrder(list.entries.size(), [&](std::size_t i) { indexes[i] = fetchIndex(list.entries[i]); });
        // Keyed by store path, so a chunk that several files share is fetched once. The map's
        // sorted order is also the order in which chunk problems are reported.
        std::map<std::string, chunks::ChunkEntry> sampled;
        for (const std::optional<chunks::ChunkIndex>& index : indexes) {
            if (!index)
                continue;
            const std::size_t count = index->chunks.size();
            const std::size_t taken = request_.allChunks ? count : std::min(count, sampledChunksPerIndex);
            for (std::size_t k = 0; k < taken; ++k) {
                // Spreads the sample evenly from the first chunk to the last: 4 out of 10 gives k
                // * 9 / 3, so chunks 0, 3, 6 and 9. When all are taken this is simply k. The test
                // for fewer than two avoids a division by zero.
                const std::size_t at = taken < 2 ? 0 : k * (count - 1) / (taken - 1);
                const chunks::ChunkEntry& chunk = index->chunks[at];
                sampled.emplace(chunks::chunkStorePath(chunk.digest), chunk);
            }
        }
        // Copied into a vector because inOrder hands out positions, which a map cannot be indexed
        // by. The chunks are fetched below patch_, not tree_, as channels share one store.
        std::vector<std::pair<std::string, chunks::ChunkEntry>> toFetch(sampled.begin(), sampled.end());
        inOrder(toFetch.size(), [&](std::size_t i) { checkChunk(patch_ + "/" + toFetch[i].first, toFetch[i].second); });
    }

    std::optional<chunks::ChunkIndex> fetchIndex(const chunks::ChunkListEntry& entry)
    {
        const std::string name = patch_ + "/" + chunks::indexStorePath(entry.index);
        std::string bytes;
        std::string cacheControl;
        const TransferResult result = getRemoteTextFile(
            urlOf(name), &bytes, quiet(&cacheControl, static_cast<std::int64_t>(entry.indexSize)), transfer_);
        if (!result) {
            problem(name, "not served (" + failureText(result) + "), although the chunk list names it for " +
                              displayPath(entry.path, request_.codePage));
            return std::nullopt;
        }
        noteCacheControl(Kind::ChunkStore, name, cacheControl);
        // An index is stored under its own SHA-256, so the bytes must hash to the name they were
        // fetched by as well as have the listed size.
        if (bytes.size() != entry.indexSize || chunks::sha256Of(bytes.data(), bytes.size()) != entry.index) {
            problem(name, "not the index the chunk list names (" + decimal(bytes.size()) + " bytes, " +
                              decimal(entry.indexSize) + " listed)");
            return std::nullopt;
        }
        chunks::ParsedIndex parsed = chunks::parseIndex(bytes);
        if (!parsed.index) {
            problem(name, parsed.problem);
            return std::nullopt;
        }
        // Reported but not fatal: the index is the one the list names, so its chunks are still
        // sampled.
        if (parsed.index->fileSize != entry.size)
            problem(name, "indexes " + decimal(parsed.index->fileSize) + " bytes, the chunk list says " +
                              decimal(entry.size));
        return std::move(parsed.index);
    }

    void checkChunk(const std::string& name, const chunks::ChunkEntry& entry)
    {
        std::string stored;
        std::string cacheControl;
        const TransferResult result =
            getRemoteTextFile(urlOf(name), &stored, quiet(&cacheControl, entry.compressedSize), transfer_);
        if (!result) {
            problem(name, "not served (" + failureText(result) + ")");
            return;
        }
        noteCacheControl(Kind::ChunkStore, name, cacheControl);
        // openChunk gets the index entry along with the stored bytes and returns either data or
        // the reason there is none; the data itself is not used further.
        const chunks::OpenedChunk opened = chunks::openChunk(stored, entry);
        if (!opened.data)
            problem(name, opened.problem);
    }

    // An empty first means that no mismatch was seen for the kind; more counts those after the
    // first.
    struct CacheNote {
        std::string first;
        std::size_t more = 0;
    };

    const ServedVerifyRequest& request_;
    TransferSession session_;
    TransferOptions transfer_;
    std::string patch_; // "patch": where the chunk store is, whatever the channel
    std::string tree_;  // "patch" or "patch/channels/NAME"
    std::string patchInfoChecksum_;
    std::optional<std::string> chunkListChecksum_;
    // Guards report_ and cacheNotes_ while workers run. The problems of an item need no lock, as
    // they stay in its own list until inOrder merges them.
    std::mutex mutex_;
    VerifyReport report_;
    std::array<CacheNote, kindCount> cacheNotes_;
};

} // namespace

VerifyReport verifyServedTree(const ServedVerifyRequest& request)
{
    // Called before the checker is built, because its constructor already sets up the transfer
    // session.
    initTransfers();
    return ServedChecker(request).run();
}

std::optional<std::string> channelNameProblem(const std::string& name)
{
    // The name becomes part of a directory path and of URLs. With slashes and dots ruled out,
    // something like ../x cannot lead out of the channels folder. A name of 32 characters passes,
    // one of 33 does not.
    if (name.empty() || name.size() > 32 || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") !=
                                                std::string::npos)
        return "'" + name + "' is no channel name (letters a-z, digits and '-', at most 32)";
    return std::nullopt;
}

} // namespace orvendal::publish
