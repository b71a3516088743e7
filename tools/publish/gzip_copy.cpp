/*
 * Compresses one file to a new gzip file in a single read pass, computing the CRC-32 of the plain
 * bytes and the SHA-256 of the compressed ones on the way. Each block read updates the size, CRC
 * and shared progress counter, goes to the optional observer, and then passes through zlib to the
 * hash and the output file. The source must yield exactly `expectedSize` bytes. Once the
 * destination has been created, a failure removes it again.
 */
#include "gzip_copy.h"

#include "file_io.h"
#include "sha256.h"
#include "transfer/digests.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t blockSize = 1u << 20;

// Owns a file descriptor and closes it on scope exit, which covers the early returns. A negative
// number from a failed open is accepted and never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now so that a failing close can be reported.
    int close()
    {
        int rc = ::close(fd_);
        // Cleared even when close failed, so the destructor cannot close a number that another
        // thread may have been given since.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// Owns a zlib stream. It cannot be copied because zlib's internal state points back to the
// z_stream it was set up with, so the stream must stay at one address.
class Deflater {
public:
    explicit Deflater(int level)
    {
        // windowBits 15 + 16 asks for a gzip wrapper; zlib writes its default
        // header: time stamp 0, no name, no comment.
        ok_ = deflateInit2(&stream_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ok_)
            deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

} // namespace

Result<GzipCopy> writeGzipCopy(const fs::path& source, std::uint64_t expectedSize, const fs::path& destination,
                               int level, std::atomic<std::uint64_t>& bytesRead, const ReadObserver& alsoRead)
{
    // O_NOFOLLOW: a name that was a regular file when the directory was
    // scanned and has become a symlink since is refused, not followed.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.get() < 0)
        return Failure{ExitCode::InputProblem, fileError(source, "cannot open", errno)};
    struct stat info {};
    // Checks the opened descriptor, not the path, so the file examined is the one that is read.
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Failure{ExitCode::InputProblem, source.string() + ": no longer a regular file"};

    // O_EXCL refuses an existing destination. That return comes before `fail` is defined, so a
    // file this call did not create is not removed.
    Descriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return Failure{ExitCode::OutputProblem, fileError(destination, "cannot create", errno)};
    auto fail = [&](Failure failure) -> Result<GzipCopy> {
        ::unlink(destination.c_str());
        return failure;
    };

    Deflater deflater(level);
    if (!deflater.ok())
        return fail({ExitCode::OutputProblem, destination.string() + ": cannot start compression"});
    Sha256 sha;

    std::vector<unsigned char> input(blockSize);
    std::vector<unsigned char> output(blockSize);
    GzipCopy copy;
    z_stream& zs = deflater.stream();
    int flush = Z_NO_FLUSH;
    // A read of 0 bytes still runs the body once, with Z_FINISH. A file of 2.5 blocks, read in
    // full blocks, takes four rounds: 1, 1, 0.5 and 0. An empty file takes one, which still writes
    // a valid gzip header and trailer.
    while (flush != Z_FINISH) {
        ssize_t got = ::read(in.get(), input.data(), input.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail({ExitCode::InputProblem, fileError(source, "read failed", errno)});
        copy.size += static_cast<std::uint64_t>(got);
        // Checked for each block, so a file that keeps growing is stopped early. Too few bytes can
        // be told only at the end, after the loop.
        if (copy.size > expectedSize)
            return fail({ExitCode::InputProblem, source.string() + ": grew while it was being published"});
        copy.crc32 = crc32Update(copy.crc32, input.data(), static_cast<std::size_t>(got));
        bytesRead += static_cast<std::uint64_t>(got);
        // The observer sees the plain bytes in file order and is not called for the end of the
        // file. Its failure is returned unchanged.
        if (alsoRead && got > 0) {
            if (Status problem = alsoRead({input.data(), static_cast<std::size_t>(got)}))
                return fail(*problem);
        }
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean that zlib holds more, so deflate is called until it leaves
        // room. If the output ended exactly at the buffer's edge, the extra call returns
        // Z_BUF_ERROR and produces nothing, which is harmless; hence only Z_STREAM_ERROR counts as
        // a failure.
        do {
            zs.next_out = output.data();
            zs.avail_out = static_cast<uInt>(output.size());
            if (deflate(&zs, flush) == Z_STREAM_ERROR)
                return fail({ExitCode::OutputProblem, destination.string() + ": compression failed"});
            std::size_t produced = output.size() - zs.avail_out;
            sha.update(output.data(), produced);
            if (Status problem = writeAll(out.get(), output.data(), produced, destination))
                return fail(*problem);
            copy.gzipSize += produced;
        } while (zs.avail_out == 0);
    }
    if (copy.size != expectedSize)
        return fail({ExitCode::InputProblem, source.string() + ": shrank while it was being published"});
    // Closed explicitly because the destructor ignores the result, and an error reported only at
    // close would otherwise pass as a finished copy.
    if (out.close() != 0)
        return fail({ExitCode::OutputProblem, fileError(destination, "write failed", errno)});

    copy.sha256 = sha.finishHex();
    // An empty string from finishHex is treated as a failed hash, so no copy is returned without
    // its digest.
    if (copy.sha256.empty())
        return fail({ExitCode::OutputProblem, destination.string() + ": cannot compute its SHA-256"});
    return copy;
}

} // namespace orvendal::publish
