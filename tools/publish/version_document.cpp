/*
 * Checks what a version document is about to promise, and writes that document with its signature
 * and launcher copy. One check verifies a released version's lists and returns the digests that
 * tie them to the document; another confirms that a launcher already in the tree still matches its
 * published entries and the version marker inside it. Publishing opens the launcher source first,
 * copies it into the channel directory, fills in digest and size from that copy, and signs the
 * formatted text last. A Status that holds a value is a failure throughout; nullopt means success.
 */
#include "version_document.h"

#include "channel_tree.h"
#include "settings/build_settings.h"
#include "settings/launcher_version_marker.h"
#include "chunks/chunk_list.h"
#include "config/plain_fields.h"
#include "file_io.h"
#include "launcher_system.h"
#include "platform/file_system.h"
#include "signed_document.h"
#include "transfer/digests.h"
#include "transfer/sha256_stream.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// The launcher to publish, opened before anything is written to the tree.
class LauncherSource {
public:
    // The type and size are taken from the open descriptor, not the path, so they describe the
    // very file that copyTo reads later, even if the path is replaced in between.
    static Result<std::unique_ptr<LauncherSource>> open(const fs::path& path)
    {
        // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test then
        // turns such a file away.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Failure{ExitCode::InputProblem, fileError(path, "cannot open", errno)};
        // The object owns the descriptor from here on, so the failure return below closes it
        // through the destructor.
        auto source = std::make_unique<LauncherSource>(path, fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX)
            return Failure{ExitCode::InputProblem, path.string() + ": not a regular file below 2 GiB"};
        return source;
    }
    LauncherSource(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~LauncherSource() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    LauncherSource(const LauncherSource&) = delete;
    LauncherSource& operator=(const LauncherSource&) = delete;

    // Copies the whole file to `fd`; the number of bytes copied.
    Result<std::int32_t> copyTo(int fd, const fs::path& tempPath) const
    {
        // Reading starts at the descriptor's current offset and nothing rewinds it, so one object
        // serves for one copy; a second call would find the end at once and return 0.
        std::uint64_t copied = 0;
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Failure{ExitCode::InputProblem, fileError(path_, "read failed", errno)};
            if (got == 0)
                return static_cast<std::int32_t>(copied);
            copied += static_cast<std::uint64_t>(got);
            // The file can grow after open checked its size. Testing the running total before each
            // write keeps the cast to int32_t at the end of the file in range.
            if (copied > INT32_MAX)
                return Failure{ExitCode::InputProblem, path_.string() + ": grew past 2 GiB while it was copied"};
            if (Status problem = writeAll(fd, buffer, static_cast<std::size_t>(got), tempPath))
                return *problem;
        }
    }

private:
    fs::path path_;
    int fd_;
};

} // namespace

// Goes through the file list first, then the chunk list, and stops at the first failure. The
// digests are set only after the matching signature has verified, so a caller can put them into a
// version document as they are. The messages quote what launchers would report, to tie the failure
// to what players would see.
Result<ReleasedLists> checkReleasedLists(const fs::path& channelDirectory, std::int32_t gameVersion,
                                         const std::vector<TrustedKey>& trusted)
{
    const fs::path version = channelDirectory / std::to_string(gameVersion);
    const fs::path list = version / std::string(fileListName.substr(1));
    const fs::path signature = version / std::string(fileListSignatureName.substr(1));
    std::error_code ec;
    if (!fs::is_regular_file(list, ec))
        return Failure{ExitCode::InputProblem, list.string() + ": missing; release version " +
                                                   std::to_string(gameVersion) +
                                                   " first (launchers would fail with \"Loading patch info failed!\")"};
    Result<std::string> text = readWholeFile(list, maxDocumentBytes);
    if (!text)
        return text.failure();
    Result<std::string> signatureBytes = readWholeFile(signature, 1u << 20);
    if (!signatureBytes)
        return Failure{ExitCode::InputProblem,
                       signatureBytes.failure().message +
                           " (launchers would fail with \"Loading patch info certificate failed!\")"};
    if (!verifiesUnderAny(*text, *signatureBytes, trusted))
        return Failure{ExitCode::InputProblem,
                       signature.string() +
                           ": no trusted key verifies it (launchers would fail with \"Patch info certificate "
                           "verification failed!\"); release the version again with the deployment's key"};
    ReleasedLists lists;
    // Hashes the text in memory that was just verified rather than reading the file again, so the
    // digest and the signature cover the same bytes.
    lists.patchInfoChecksum = sha256Hex(text->data(), text->size());
    if (lists.patchInfoChecksum.empty())
        return Failure{ExitCode::SigningFailed, list.string() + ": OpenSSL could not compute its SHA-256"};
    // Counts lines of five tab-separated fields whose third, the gzip size, is exactly "0"; lines
    // of another shape are passed over, not refused. The min calls cover a last line without a
    // line feed: with 5 characters left and none found, end is 5 and min(6, 5) removes just those
    // 5.
    for (std::string_view rest = *text; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::vector<std::string_view> fields = splitTabsKeepingEmpty(rest.substr(0, end));
        if (fields.size() == 5 && fields[2] == "0")
            ++lists.chunksOnlyFiles;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }

    // Launchers that find a chunk list they cannot trust fetch whole gzip
    // copies instead: the version would work, only never as a delta update.
    const fs::path chunkList = version / std::string(chunks::chunkListName);
    const fs::path chunkSignature = version / std::string(chunks::chunkListSignatureName);
    // symlink_status does not follow links, so a dangling link counts as present and fails in the
    // read below instead of passing for a version without chunk data. Both names must be absent;
    // one file without the other is a failure too.
    if (fs::symlink_status(chunkList, ec).type() == fs::file_type::not_found &&
        fs::symlink_status(chunkSignature, ec).type() == fs::file_type::not_found) {
        if (lists.chunksOnlyFiles > 0)
            return Failure{ExitCode::InputProblem, chunkList.string() + ": missing, although " + list.string() +
                                                       " lists " + std::to_string(lists.chunksOnlyFiles) +
                                                       " file(s) without a gzip copy: launchers could not install "
                                                       "them; release the version again"};
        return lists;
    }
    Result<std::string> chunkText = readWholeFile(chunkList, maxDocumentBytes);
    if (!chunkText)
        return chunkText.failure();
    Result<std::string> chunkSignatureBytes = readWholeFile(chunkSignature, 1u << 20);
    if (!chunkSignatureBytes)
        return Failure{ExitCode::InputProblem, chunkSignatureBytes.failure().message +
                                                   " (launchers would fetch whole gzip copies instead of chunks)"};
    if (!verifiesUnderAny(*chunkText, *chunkSignatureBytes, trusted))
        return Failure{ExitCode::InputProblem,
                       chunkSignature.string() +
                           ": no trusted key verifies it (launchers would fetch whole gzip copies instead of "
                           "chunks); release the version again with the deployment's key"};
    lists.chunkListChecksum = sha256Hex(chunkText->data(), chunkText->size());
    if (lists.chunkListChecksum->empty())
        return Failure{ExitCode::SigningFailed, chunkList.string() + ": OpenSSL could not compute its SHA-256"};
    return lists;
}

// The marker is compared before the digest, so a launcher of another version is reported with both
// version numbers rather than as a bare mismatch. The executable kind is looked at only when a
// system was asked for.
Status checkKeptLauncher(const fs::path& channelDirectory, const PublishedVersion& published,
                         std::int32_t launcherVersion, std::optional<platform::ExecutableKind> system)
{
    const fs::path file = channelDirectory / std::string(launcherDownloadName.substr(1));
    const std::string giveIt = "; give the launcher to publish with --launcher";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return Failure{ExitCode::InputProblem, file.string() + ": missing, although latest.txt publishes a launcher "
                                                   "with launcher version " +
                                                   std::to_string(published.launcherVersion) + giveIt};
    Result<std::int32_t> builtIn = builtInLauncherVersion(file);
    if (!builtIn)
        return builtIn.failure();
    if (*builtIn != launcherVersion)
        return Failure{ExitCode::InputProblem, file.string() + ": built as launcher version " +
                                                   std::to_string(*builtIn) + ", not " +
                                                   std::to_string(launcherVersion) + giveIt};
    // On an error file_size returns the largest uintmax_t, which no published size from 0 up can
    // equal, so the unread error code still ends in a refusal.
    if (fileSha256Hex(platform::widePath(file.string())) != published.launcherChecksum ||
        fs::file_size(file, ec) != static_cast<std::uintmax_t>(published.launcherSize))
        return Failure{ExitCode::InputProblem, file.string() + ": not the launcher latest.txt publishes (its "
                                                   "SHA-256 or size differs from launcher_checksum and "
                                                   "launcher_size)" +
                                                   giveIt};
    if (system) {
        Result<platform::ExecutableKind> kind = executableKindOf(file);
        if (!kind)
            return kind.failure();
        if (*kind != *system)
            return Failure{ExitCode::InputProblem, file.string() + ": a launcher for " +
                                                       platform::executableKindName(*kind) + ", but --system says " +
                                                       platform::executableKindName(*system)};
    }
    return std::nullopt;
}

// Loads the whole file and looks at every place the marker prefix occurs, because the prefix alone
// proves nothing: a program that searches for it, as this one does, holds it as a plain string.
// Places without a well-formed number are skipped, and it is a failure if none is left.
Result<std::int32_t> builtInLauncherVersion(const fs::path& file)
{
    Result<std::string> bytes = readWholeFile(file, INT32_MAX);
    if (!bytes)
        return bytes.failure();
    const std::string_view prefix = ORVENDAL_LAUNCHER_VERSION_MARKER_PREFIX;
    std::optional<std::int32_t> found;
    for (std::size_t at = bytes->find(prefix); at != std::string::npos; at = bytes->find(prefix, at + 1)) {
        const std::size_t digits = at + prefix.size();
        const std::size_t end = bytes->find(ORVENDAL_LAUNCHER_VERSION_MARKER_END, digits);
        // INT32_MAX, 2147483647, has ten digits, so a longer run cannot be a version; the limit
        // also keeps stoll from throwing. The exact bound is tested after the digits are known to
        // be digits.
        if (end == std::string::npos || end == digits || end - digits > 10)
            continue;
        const std::string number = bytes->substr(digits, end - digits);
        if (number.find_first_not_of("0123456789") != std::string::npos || std::stoll(number) > INT32_MAX)
            continue;
        const auto version = static_cast<std::int32_t>(std::stoll(number));
        // The same number may occur repeatedly: 104 twice gives 104, while 104 and 105 are
        // refused.
        if (found && *found != version)
            return Failure{ExitCode::InputProblem, file.string() + ": holds two launcher versions (" +
                                                       std::to_string(*found) + " and " + std::to_string(version) +
                                                       "); which one it is cannot be told"};
        found = version;
    }
    if (!found)
        return Failure{ExitCode::InputProblem,
                       file.string() + ": holds no launcher version (" + std::string(prefix) +
                           "N;), so it is no launcher of this project"};
    return *found;
}

// The first five keys are written even when their values are empty or zero, so a document without
// a launcher digest still has the line "launcher_checksum=". Later keys appear only when set,
// except that a rollout always brings its version, percent and file list digest together. Values
// go in unescaped, so the caller must keep line ends and comment characters out.
std::string formatVersionDocument(const VersionDocument& document)
{
    std::string text = "game_version=" + std::to_string(document.gameVersion) + "\n" +
                       "launcher_version=" + std::to_string(document.launcherVersion) + "\n" +
                       "launcher_checksum=" + document.launcherChecksum + "\n" +
                       "launcher_size=" + std::to_string(document.launcherSize) + "\n" +
                       "update_servers=" + std::to_string(document.updateServers) + "\n";
    if (!document.patchInfoChecksum.empty())
        text += "patch_info_checksum=" + document.patchInfoChecksum + "\n";
    if (document.chunkListChecksum)
        text += "chunk_list_checksum=" + *document.chunkListChecksum + "\n";
    if (const std::optional<VersionDocument::Rollout>& rollout = document.rollout) {
        text += "rollout_version=" + std::to_string(rollout->version) + "\n" +
                "rollout_percent=" + std::to_string(rollout->percent) + "\n" +
                "rollout_patch_info_checksum=" + rollout->patchInfoChecksum + "\n";
        if (rollout->chunkListChecksum)
            text += "rollout_chunk_list_checksum=" + *rollout->chunkListChecksum + "\n";
    }
    if (document.expires)
        text += "expires=" + *document.expires + "\n";
    return text;
}

Result<VersionDocument> publishVersion(const VersionRequest& request, const SigningKey& key)
{
    // Opening the source before create_directories means a wrong launcher path fails with the tree
    // untouched.
    std::unique_ptr<LauncherSource> launcher;
    if (request.launcher) {
        Result<std::unique_ptr<LauncherSource>> opened = LauncherSource::open(*request.launcher);
        if (!opened)
            return opened.failure();
        launcher = std::move(*opened);
    }
    fs::path patchDirectory = channelDirectory(request.tree, request.channel);
    std::error_code ec;
    fs::create_directories(patchDirectory, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, patchDirectory.string() + ": cannot create: " + ec.message()};

    // The request is const, so the measured and overriding values go into a copy, which is also
    // what the caller gets back.
    VersionDocument document = request.document;
    if (launcher) {
        fs::path target = patchDirectory / std::string(launcherDownloadName.substr(1));
        std::int32_t size = 0;
        // The callback fills the temporary file, and its failure is passed on through copied. The
        // size leaves by reference because the callback can return only a Status.
        Status copied = writeFileAtomically(target, 0644, Existing::Replace, [&](int fd, const fs::path& tempPath) -> Status {
            Result<std::int32_t> result = launcher->copyTo(fd, tempPath);
            if (!result)
                return result.failure();
            size = *result;
            return std::nullopt;
        });
        if (copied)
            return *copied;
        // The digest is taken of the copy the host serves, with the same
        // function the launcher checks it with.
        std::string digest = fileSha256Hex(platform::widePath(target.string()));
        // A SHA-256 in hex is 64 characters, so any other length means the digest could not be
        // taken.
        if (digest.size() != 64)
            return Failure{ExitCode::OutputProblem, target.string() + ": cannot be read back for its SHA-256"};
        document.launcherChecksum = digest;
        document.launcherSize = size;
    }
    // Applied after the copy, so an override wins over the measured value; it also applies when no
    // launcher was given, replacing what the request's document held.
    if (request.checksumOverride)
        document.launcherChecksum = *request.checksumOverride;
    if (request.sizeOverride)
        document.launcherSize = *request.sizeOverride;

    // Comes last because the text names the digest and size settled above, and the signature must
    // cover that final text.
    if (Status problem = writeSignedDocument(patchDirectory / std::string(versionFileName.substr(1)),
                                             patchDirectory / std::string(versionSignatureName.substr(1)),
                                             formatVersionDocument(document), key, digestSignaturesOf(patchDirectory)))
        return *problem;
    return document;
}

} // namespace orvendal::publish
