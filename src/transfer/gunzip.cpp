#include "transfer/digests.h"

#include "settings/build_settings.h"
#include "platform/file_system.h"
#include "platform/writeback_pacer.h"

#include <cstdio>
#include <memory>
#include <vector>
#include <zlib.h>

namespace orvendal {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

bool startsGzipMember(const unsigned char* data, std::size_t size)
{
    return size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

bool writeAll(std::FILE* file, platform::WritebackPacer& writeback, const unsigned char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size && writeback.wrote(size);
}

// Reads what fits into the free end of `input` (its data starts at `start`),
// moving the unread bytes to the front first. False on a read error.
bool refill(std::FILE* file, std::vector<unsigned char>& input, std::size_t& start, std::size_t& size)
{
    if (start > 0 && size > 0)
        std::copy(input.begin() + static_cast<std::ptrdiff_t>(start),
                  input.begin() + static_cast<std::ptrdiff_t>(start + size), input.begin());
    start = 0;
    size += std::fread(input.data() + size, 1, input.size() - size, file);
    return std::ferror(file) == 0;
}

} // namespace

// zlib's inflate over the stream, not its gz file interface: the gz interface
// keeps its position in a `long`, which is 32 bits on Windows, and files of
// many GiB must unpack there as well. Behaves as the gz interface reads: gzip
// members one after another, anything after the last member that is no gzip
// member ignored, and a file without a gzip header copied unchanged.
UnpackResult gunzipInto(std::wstring_view gzipPath, std::FILE* plain)
{
    OpenFile gzip(platform::openFile(gzipPath, "rb"));
    if (!gzip)
        return UnpackResult::UnreadableInput;

    // The unpacked file goes to the disk while it is written: the flush that
    // ends it waits for the last few MiB only.
    platform::WritebackPacer writeback(plain);
    std::vector<unsigned char> input(digestBlockSize);
    std::vector<unsigned char> output(digestBlockSize);
    std::size_t start = 0;
    std::size_t size = 0;
    if (!refill(gzip.get(), input, start, size))
        return UnpackResult::UnreadableInput;

    if (!startsGzipMember(input.data(), size)) {
        // Not gzip at all: the file as it is.
        while (size > 0) {
            if (!writeAll(plain, writeback, input.data(), size))
                return UnpackResult::WriteFailed;
            size = 0;
            if (!refill(gzip.get(), input, start, size))
                return UnpackResult::UnreadableInput;
        }
        return UnpackResult::Done;
    }

    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return UnpackResult::CorruptInput;
    struct End {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};
    for (;;) {
        if (size == 0 && !std::feof(gzip.get()) && !refill(gzip.get(), input, start, size))
            return UnpackResult::UnreadableInput;
        if (size == 0)
            return UnpackResult::CorruptInput; // the member ends early
        stream.next_in = input.data() + start;
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t consumed = size - stream.avail_in;
        start += consumed;
        size -= consumed;
        const std::size_t produced = output.size() - stream.avail_out;
        if (produced > 0 && !writeAll(plain, writeback, output.data(), produced))
            return UnpackResult::WriteFailed;
        if (result == Z_STREAM_END) {
            // Another member may follow; at least its magic must be read.
            if (size < 2 && !std::feof(gzip.get()) && !refill(gzip.get(), input, start, size))
                return UnpackResult::UnreadableInput;
            if (!startsGzipMember(input.data() + start, size))
                return UnpackResult::Done;
            inflateReset(&stream);
        } else if (result != Z_OK) {
            return UnpackResult::CorruptInput;
        }
    }
}

bool gunzipFile(std::wstring_view gzipPath, std::wstring_view plainPath)
{
    OpenFile plain(platform::openFile(plainPath, "wb"));
    if (!plain)
        return false;
    bool ok = gunzipInto(gzipPath, plain.get()) == UnpackResult::Done;
    // Buffered data reaches the disk only now, so a full disk may show here.
    if (std::fflush(plain.get()) != 0)
        ok = false;
    if (std::fclose(plain.release()) != 0)
        ok = false;
    return ok;
}

} // namespace orvendal
