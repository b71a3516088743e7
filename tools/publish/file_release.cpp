/*
 * Reads a game file once and produces from that single pass its CRC-32, its gzip copy and, for
 * large files, its chunks and their index. The calling thread reads the blocks in order, keeps the
 * running checksums and cuts the chunks, while compressing and storing go to the work queue as
 * tasks. Tasks report back through SharedState and the copy's writer, and the first recorded
 * failure makes the reading stop and later tasks skip their work. The results are put together
 * only after the whole group has finished.
 */
#include "file_release.h"

#include "chunks/chunker.h"
#include "file_io.h"
#include "transfer/digests.h"
#include "transfer/sha256_stream.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

using Block = std::vector<unsigned char>;

// Closes the descriptor on every way out of releaseFile. Copying is deleted because two owners
// would close the same number twice, the second time perhaps hitting a file opened since.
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

private:
    int fd_;
};

// Reads until `size` bytes are in or the file ends: the copy's blocks are
// cut at fixed offsets, whatever sizes the system's reads come in.
Result<std::size_t> readFull(int fd, unsigned char* data, std::size_t size, const fs::path& path)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure{ExitCode::InputProblem, fileError(path, "read failed", errno)};
        // The end of the file is no failure here: the caller gets a count below size and decides
        // what a short block means.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// What the file's tasks share with the job: the first failure, the chunks'
// places in the index, the blocks to read into again.
class SharedState {
public:
    void fail(Failure failure)
    {
        std::lock_guard lock(mutex_);
        // Later failures are dropped, so the message reported is the one recorded first and not
        // one that followed from it.
        if (!problem_)
            problem_ = std::move(failure);
    }
    bool failed()
    {
        std::lock_guard lock(mutex_);
        return problem_.has_value();
    }
    Status problem()
    {
        std::lock_guard lock(mutex_);
        return problem_;
    }

    std::unique_ptr<Block> spareBlock()
    {
        std::lock_guard lock(mutex_);
        // A new block is allocated only when none is spare, so the number of blocks follows how
        // many are in use at once, not the length of the file.
        if (spare_.empty())
            return std::make_unique<Block>(gzipBlockSize);
        std::unique_ptr<Block> block = std::move(spare_.back());
        spare_.pop_back();
        return block;
    }
    void returnBlock(std::unique_ptr<Block> block)
    {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(block));
    }

    // One per chunk in file order; a deque keeps every element where it is
    // while the job appends and tasks fill earlier ones.
    std::deque<StoredChunk> chunks;

private:
    // Guards problem_ and spare_ but not chunks: the job alone appends there, each task writes
    // only its own element, and the job reads the elements after waiting for the tasks.
    std::mutex mutex_;
    Status problem_;
    std::vector<std::unique_ptr<Block>> spare_;
};

} // namespace

std::uint64_t releaseMemoryBudget(std::size_t threads)
{
    // The shift by 20 turns MiB into bytes: 2 threads get the minimum of 16 MiB, 8 threads get 32
    // MiB.
    return std::max<std::uint64_t>(16, 4 * threads) << 20;
}

Result<FileRelease> releaseFile(WorkQueue& queue, const GameFile& file, const fs::path& copyPath,
                                const FileReleaseOptions& options, std::atomic<std::uint64_t>& bytesRead)
{
    const fs::path& source = file.source;
    // O_NOFOLLOW: a name that was a regular file when the directory was
    // scanned and has become a symlink since is refused, not followed.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.get() < 0)
        return Failure{ExitCode::InputProblem, fileError(source, "cannot open", errno)};
    struct stat info {};
    // The check is made on the open descriptor, so it holds for the very file that is read.
    // O_NONBLOCK kept the open from waiting on a FIFO, which is refused here.
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Failure{ExitCode::InputProblem, source.string() + ": no longer a regular file"};
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const bool chunked = options.chunks && file.size >= chunkedFileMinimum;
    // A file too small for chunks gets its gzip copy even with chunksOnly, as nothing else would
    // hold its content.
    const bool copied = !(chunked && options.chunksOnly);
    // A file of one block compresses on the job's own thread: handing it out
    // would only add the handing.
    const bool inline_ = !chunked && file.size <= gzipBlockSize;

    // Tasks hold references to shared, writer and other locals, so once a task has been submitted
    // the function must not return before queue.wait(group).
    SharedState shared;
    WorkQueue::Group group;
    std::optional<GzipCopyWriter> writer;
    if (copied) {
        writer.emplace(copyPath, [&queue](std::uint64_t bytes) {
            if (bytes > 0)
                queue.giveBack(bytes);
        });
        if (Status problem = writer->create())
            return *problem;
    }
    auto hand = [&](std::uint64_t bytes, std::function<void()> task) {
        if (inline_)
            task();
        else
            queue.submit(group, bytes, std::move(task));
    };

    FileRelease release;
    Sha256Stream fileSha;
    chunks::Chunker chunker;
    bool overCap = false;
    auto storeChunk = [&](std::span<const unsigned char> chunk) {
        // Past the cap, chunks are dropped but reading goes on, because the CRC and the gzip copy
        // still need the rest of the file.
        if (overCap || shared.failed())
            return;
        if (shared.chunks.size() == chunks::maxIndexChunks) {
            overCap = true;
            return;
        }
        StoredChunk& slot = shared.chunks.emplace_back();
        // The task may run after this call has returned and the block has been reused, so it owns
        // a copy of the chunk's bytes.
        auto bytes = std::make_shared<std::string>(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        hand(bytes->size(), [&shared, &queue, &options, bytes, slot = &slot] {
            if (!shared.failed()) {
                Result<StoredChunk> stored = publish::storeChunk(
                    options.patchDirectory,
                    {reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()}, options.level);
                if (stored)
                    *slot = *stored;
                else
                    shared.fail(stored.failure());
            }
            // The size is noted before clearing, and the memory is freed before its bytes go back
            // to the queue, so the budget does not count memory as free while it is still held.
            const std::uint64_t held = bytes->size();
            bytes->clear();
            bytes->shrink_to_fit();
            queue.giveBack(held);
        });
    };

    std::string dictionary; // the input before the next block, up to the window
    std::size_t blocks = 0;
    std::uint64_t size = 0;
    for (bool last = false; !last && !shared.failed() && !(writer && writer->failed());) {
        std::unique_ptr<Block> block = shared.spareBlock();
        Result<std::size_t> got = readFull(in.get(), block->data(), gzipBlockSize, source);
        if (!got) {
            shared.fail(got.failure());
            break;
        }
        size += *got;
        if (size > file.size) {
            shared.fail({ExitCode::InputProblem, source.string() + ": grew while it was being published"});
            break;
        }
        // readFull returns less than a block only at the end of the file, so a short block before
        // the listed size is reached means the file has shrunk.
        if (*got < gzipBlockSize && size < file.size) {
            shared.fail({ExitCode::InputProblem, source.string() + ": shrank while it was being published"});
            break;
        }
        last = size == file.size;
        // A short last block has already met the end of the file. A full one has not, so one more
        // byte is asked for to notice a file that has grown.
        if (last && *got == gzipBlockSize) {
            // The listed size must be all there is.
            unsigned char more = 0;
            Result<std::size_t> beyond = readFull(in.get(), &more, 1, source);
            if (!beyond || *beyond > 0) {
                shared.fail(beyond ? Failure{ExitCode::InputProblem, source.string() + ": grew while it was being published"}
                                   : beyond.failure());
                break;
            }
        }
        const std::span<const unsigned char> data(block->data(), *got);
        // The checksum depends on the order of the bytes, so it is updated here on the reading
        // thread and not in the tasks, which may finish in any order.
        release.crc32 = crc32Update(release.crc32, data.data(), data.size());
        bytesRead += data.size();
        if (chunked) {
            fileSha.update(data.data(), data.size());
            chunker.feed(data.data(), data.size(), storeChunk);
            if (last)
                chunker.finish(storeChunk);
        }
        // An empty file still passes here once, with no data and blocks at 0, so that its copy
        // gets one block that is both first and last.
        if (copied && (*got > 0 || blocks == 0)) {
            // Taking the previous block's tail from the input lets blocks compress in parallel, as
            // none has to wait for another's output. The assign below relies on gzipBlockSize
            // being at least deflateWindowSize.
            std::string before = std::move(dictionary);
            // Every block but the last is whole: the next one is primed with
            // the end of this one.
            if (!last)
                dictionary.assign(reinterpret_cast<const char*>(data.data() + data.size() - deflateWindowSize),
                                  deflateWindowSize);
            const std::size_t number = blocks++;
            // The extra eighth allows for the compressed output beside the input block. A task run
            // inline never took anything from the queue's budget, so it holds 0 and the writer's
            // callback gives nothing back.
            const std::uint64_t held = inline_ ? 0 : data.size() + data.size() / 8;
            // std::function needs a callable that can be copied, which a captured unique_ptr would
            // prevent; the shared_ptr around it makes the capture copyable.
            auto owned = std::make_shared<std::unique_ptr<Block>>(std::move(block));
            const std::size_t length = data.size();
            hand(held, [&shared, &writer, &options, &copyPath, owned, before = std::move(before), number, length, last, held] {
                std::optional<std::string> compressed;
                if (!shared.failed()) {
                    compressed = deflateGzipBlock({(*owned)->data(), length},
                                                  {reinterpret_cast<const unsigned char*>(before.data()), before.size()},
                                                  number == 0, last, options.level);
                    if (!compressed)
                        shared.fail({ExitCode::OutputProblem, copyPath.string() + ": compression failed"});
                }
                // The block is free for the next read as soon as it is compressed. The writer is
                // called after a failure too, then without data, so that it still receives held.
                shared.returnBlock(std::move(*owned));
                writer->add(number, std::move(compressed), held);
            });
        } else {
            shared.returnBlock(std::move(block));
        }
    }
    // Reached after a break as well. Only from here on may problem(), the chunk entries and the
    // writer be taken as final.
    queue.wait(group);
    if (Status problem = shared.problem())
        return *problem;
    release.size = size;

    if (copied) {
        Result<std::pair<std::uint64_t, std::string>> written = writer->finish(blocks, release.crc32, size);
        if (!written)
            return written.failure();
        release.copy = GzipCopy{size, written->first, release.crc32, std::move(written->second)};
    }
    if (chunked) {
        chunks::ChunkIndex index;
        index.fileSize = overCap ? 0 : size;
        std::size_t added = 0;
        std::uint64_t bytesAdded = 0;
        for (const StoredChunk& chunk : shared.chunks) {
            index.chunks.push_back(chunk.entry);
            // A chunk that occurs twice in the file has two entries in the index, but at most one
            // of them is marked as added, so its stored bytes count once.
            added += chunk.added ? 1 : 0;
            bytesAdded += chunk.added ? chunk.entry.compressedSize : 0;
        }
        StoredFile stored;
        if (overCap) {
            // No index is stored in this case: indexed stays false, and only the number of chunks
            // kept up to the cap is reported.
            stored.chunks = index.chunks.size();
        } else {
            std::optional<chunks::Digest> sha = chunks::parseDigestHex(fileSha.finishHex());
            if (!sha)
                return Failure{ExitCode::OutputProblem, source.string() + ": cannot compute its SHA-256"};
            Result<StoredFile> indexed = storeIndex(options.patchDirectory, index, *sha);
            if (!indexed)
                return indexed.failure();
            stored = std::move(*indexed);
        }
        stored.chunksAdded = added;
        // Added to, not assigned, since storeIndex has already counted the index there when it was
        // new.
        stored.bytesAdded += bytesAdded;
        release.stored = std::move(stored);
        // Chunks that an index cannot hold leave the file to its gzip copy.
        if (overCap && !copied) {
            // With chunks off, the second pass is neither chunked nor able to reach this branch
            // again, so the recursion ends after one step. It reads the file anew and counts into
            // again, which keeps bytesRead from counting the same file twice.
            FileReleaseOptions copyOnly = options;
            copyOnly.chunks = false;
            std::error_code ec;
            fs::create_directories(copyPath.parent_path(), ec);
            std::atomic<std::uint64_t> again{0};
            Result<FileRelease> whole = releaseFile(queue, file, copyPath, copyOnly, again);
            if (!whole)
                return whole.failure();
            release.copy = std::move(whole->copy);
        }
    }
    return release;
}

} // namespace orvendal::publish
