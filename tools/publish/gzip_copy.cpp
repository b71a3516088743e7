/*
 * Compresses a file block by block and joins the results into one gzip file on disk.
 * deflateGzipBlock shares no state, so blocks can be made in parallel; GzipCopyWriter takes them
 * through add(), and blocks_ passes them to write() in number order. The calls run create(), add()
 * for the blocks, then finish() once the adds have returned, since finish() reads written_ and
 * sha_ without a lock. The first failure is kept in problem_ under mutex_ and turns later writes
 * into drops.
 */
#include "gzip_copy.h"

#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace orvendal::publish {
namespace fs = std::filesystem;

std::optional<std::string> deflateGzipBlock(std::span<const unsigned char> block,
                                            std::span<const unsigned char> dictionary, bool first, bool last,
                                            int level)
{
    // windowBits 15 + 16 asks for zlib's gzip wrapper, whose header has time
    // stamp 0, no name and no comment; later blocks are raw deflate, and the
    // trailer is written once the whole input is known.
    z_stream stream{};
    // Only the first block may carry the gzip wrapper: zlib refuses a preset dictionary for a gzip
    // stream, so `dictionary` must be empty when `first` is true.
    if (deflateInit2(&stream, level, Z_DEFLATED, first ? 15 + 16 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    bool ok = dictionary.empty() ||
              deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK;
    // Room for incompressible input, the header and the flush marker at once.
    std::string out(deflateBound(&stream, static_cast<uLong>(block.size())) + 64, '\0');
    stream.next_in = const_cast<unsigned char*>(block.data());
    stream.avail_in = static_cast<uInt>(block.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    while (ok) {
        // next_out is worked out again on each pass because resize() may move the buffer;
        // total_out is what earlier passes have produced.
        stream.next_out = reinterpret_cast<unsigned char*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        const int result = deflate(&stream, flush);
        // A sync flush is complete only when deflate leaves output space over; Z_OK with avail_out
        // 0 means bytes may still be pending, so the buffer is doubled and the same flush
        // repeated.
        if (result == Z_STREAM_END || (!last && result == Z_OK && stream.avail_out != 0))
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            ok = false;
        else
            out.resize(out.size() * 2);
    }
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (!ok)
        return std::nullopt;
    out.resize(produced);
    if (first && last)
        out.resize(out.size() - 8); // zlib's own trailer; finish() writes the same
    return out;
}

GzipCopyWriter::GzipCopyWriter(fs::path destination, std::function<void(std::uint64_t)> freed)
    : destination_(std::move(destination)), freed_(std::move(freed)), blocks_([this](Block& block) { write(block); })
{
}

GzipCopyWriter::~GzipCopyWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    // A failed create() leaves fd_ at -1 and problem_ unset, so a file that was there before is
    // not unlinked.
    if (fd_ >= 0 || (!finished_ && problem_))
        ::unlink(destination_.c_str());
}

Status GzipCopyWriter::create()
{
    fd_ = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return Failure{ExitCode::OutputProblem, fileError(destination_, "cannot create", errno)};
    return std::nullopt;
}

void GzipCopyWriter::add(std::size_t number, std::optional<std::string> bytes, std::uint64_t held)
{
    blocks_.hand(number, {std::move(bytes), held});
}

void GzipCopyWriter::write(Block& block)
{
    if (!block.bytes)
        fail({ExitCode::OutputProblem, destination_.string() + ": compression failed"});
    else if (!failed()) {
        if (Status problem = writeAll(fd_, block.bytes->data(), block.bytes->size(), destination_))
            fail(std::move(*problem));
        else if (!sha_.update(block.bytes->data(), block.bytes->size()))
            fail({ExitCode::OutputProblem, destination_.string() + ": cannot compute its SHA-256"});
        written_ += block.bytes->size();
    }
    block.bytes.reset();
    // Runs for dropped blocks too, so the bytes counted as held are given back whatever became of
    // the block.
    freed_(block.held);
}

void GzipCopyWriter::fail(Failure failure)
{
    std::lock_guard lock(mutex_);
    if (!problem_)
        problem_ = std::move(failure);
}

bool GzipCopyWriter::failed()
{
    std::lock_guard lock(mutex_);
    return problem_.has_value();
}

Result<std::pair<std::uint64_t, std::string>> GzipCopyWriter::finish(std::size_t blocks, std::uint32_t crc32,
                                                                     std::uint64_t size)
{
    if (blocks_.taken() != blocks && !failed())
        fail({ExitCode::OutputProblem, destination_.string() + ": a block of the copy is missing"});
    if (failed())
        return *problem_;
    // RFC 1952: CRC-32 and the input size modulo 2^32, little-endian.
    unsigned char trailer[8];
    for (int i = 0; i < 4; ++i) {
        // Shifting by 8 * i puts the lowest byte first: a size of 0x01020304 is stored as 04 03 02
        // 01, and bits of `size` above the low 32 drop out.
        trailer[i] = static_cast<unsigned char>(crc32 >> (8 * i));
        trailer[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    }
    if (Status problem = writeAll(fd_, trailer, sizeof trailer, destination_)) {
        fail(*problem);
        return *problem;
    }
    sha_.update(trailer, sizeof trailer);
    written_ += sizeof trailer;
    const int fd = fd_;
    // fd_ is cleared before close() so that the destructor does not close the number a second
    // time; after a failing close() it is problem_ that triggers the unlink.
    fd_ = -1;
    if (::close(fd) != 0) {
        fail({ExitCode::OutputProblem, fileError(destination_, "write failed", errno)});
        return *problem_;
    }
    std::string sha = sha_.finishHex();
    if (sha.empty()) {
        fail({ExitCode::OutputProblem, destination_.string() + ": cannot compute its SHA-256"});
        return *problem_;
    }
    finished_ = true;
    return std::pair{written_, std::move(sha)};
}

} // namespace orvendal::publish
