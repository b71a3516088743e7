#include "transfer/gunzip_stream.h"

#include "settings/build_settings.h"
#include "platform/file_system.h"
#include "platform/writeback_pacer.h"

#include <algorithm>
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

constexpr unsigned char gzipMagic[2] = {0x1f, 0x8b};

} // namespace

struct GunzipStream::State {
    // What the bytes seen so far make of the body.
    enum class Mode {
        Deciding,       // fewer than two bytes: gzip or not is still open
        Copying,        // no gzip header: copied as it is
        Inflating,      // inside a member
        BetweenMembers, // a member ended: another one or the end follows
        Ignoring,       // after the last member: the rest does not count
        Failed,
    };

    State(std::FILE* plain, Sink sink, std::int64_t maxPlainBytes, platform::WritebackPacer::Pace pace)
        : plain(plain), sink(std::move(sink)), writeback(plain, pace), maxPlainBytes(maxPlainBytes),
          output(digestBlockSize)
    {
    }
    ~State()
    {
        if (streamStarted)
            inflateEnd(&stream);
    }

    bool fail(UnpackResult why)
    {
        mode = Mode::Failed;
        failure = why;
        return false;
    }

    bool write(const unsigned char* data, std::size_t size)
    {
        // More than the limit cannot be the file that was asked for.
        const auto room = static_cast<std::uint64_t>(maxPlainBytes - written);
        if (maxPlainBytes >= 0 && static_cast<std::uint64_t>(size) > room)
            return fail(UnpackResult::CorruptInput);
        // The unpacked file goes to the disk while it is written: the flush
        // that ends it waits for the last few MiB only.
        const bool taken = sink ? sink(data, size) : std::fwrite(data, 1, size, plain) == size && writeback.wrote(size);
        if (!taken)
            return fail(UnpackResult::WriteFailed);
        written += static_cast<std::int64_t>(size);
        return true;
    }

    // Inflates from `data` until the member ends or the bytes run out;
    // `consumed` says how many it took.
    bool inflateSome(const unsigned char* data, std::size_t size, std::size_t& consumed)
    {
        // zlib counts in 32 bits; a larger piece goes in parts.
        const std::size_t part = std::min<std::size_t>(size, 1u << 30);
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(part);
        for (;;) {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = output.size() - stream.avail_out;
            consumed = part - stream.avail_in;
            if (produced > 0 && !write(output.data(), produced))
                return false;
            if (result == Z_STREAM_END) {
                mode = Mode::BetweenMembers;
                return true;
            }
            // Without input and with nothing left to give, inflate waits.
            if (result == Z_BUF_ERROR && produced == 0 && stream.avail_in == 0)
                return true;
            if (result != Z_OK)
                return fail(UnpackResult::CorruptInput);
            if (stream.avail_in == 0 && stream.avail_out != 0)
                return true;
        }
    }

    // Two bytes decide what follows: another member, or (after a member)
    // the end, or (at the start) a body to copy.
    bool decide()
    {
        const bool member = head[0] == gzipMagic[0] && head[1] == gzipMagic[1];
        if (!member) {
            if (mode == Mode::BetweenMembers) {
                mode = Mode::Ignoring;
                return true;
            }
            mode = Mode::Copying;
            return write(head, 2);
        }
        const bool first = mode == Mode::Deciding;
        if (first ? inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK : inflateReset(&stream) != Z_OK)
            return fail(UnpackResult::CorruptInput);
        streamStarted = true;
        mode = Mode::Inflating;
        std::size_t consumed = 0;
        if (!inflateSome(head, 2, consumed))
            return false;
        // Two bytes cannot hold a whole member.
        return mode == Mode::Inflating || fail(UnpackResult::CorruptInput);
    }

    std::FILE* plain;
    Sink sink;
    platform::WritebackPacer writeback;
    std::int64_t maxPlainBytes;
    std::int64_t written = 0;
    std::vector<unsigned char> output;
    Mode mode = Mode::Deciding;
    UnpackResult failure = UnpackResult::Done;
    unsigned char head[2] = {};
    std::size_t headSize = 0;
    z_stream stream{};
    bool streamStarted = false;
};

// zlib's inflate over the stream, not its gz file interface: the gz interface
// keeps its position in a `long`, which is 32 bits on Windows, and files of
// many GiB must unpack there as well. Behaves as the gz interface reads.
GunzipStream::GunzipStream(std::FILE* plain, std::int64_t maxPlainBytes, platform::WritebackPacer::Pace pace)
    : state_(std::make_unique<State>(plain, nullptr, maxPlainBytes, pace))
{
}

GunzipStream::GunzipStream(Sink sink, std::int64_t maxPlainBytes)
    : state_(std::make_unique<State>(nullptr, std::move(sink), maxPlainBytes, platform::WritebackPacer::Pace::Start))
{
}

GunzipStream::~GunzipStream() = default;

bool GunzipStream::feed(const void* data, std::size_t size)
{
    State& s = *state_;
    auto bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        switch (s.mode) {
        case State::Mode::Failed:
            return false;
        case State::Mode::Ignoring:
            return true;
        case State::Mode::Copying:
            return s.write(bytes, size);
        case State::Mode::Deciding:
        case State::Mode::BetweenMembers:
            s.head[s.headSize++] = *bytes++;
            --size;
            if (s.headSize == 2) {
                s.headSize = 0;
                if (!s.decide())
                    return false;
            }
            break;
        case State::Mode::Inflating: {
            std::size_t consumed = 0;
            if (!s.inflateSome(bytes, size, consumed))
                return false;
            bytes += consumed;
            size -= consumed;
            break;
        }
        }
    }
    return s.mode != State::Mode::Failed;
}

bool GunzipStream::needsMore() const
{
    return state_->mode != State::Mode::Failed && state_->mode != State::Mode::Ignoring;
}

UnpackResult GunzipStream::finish()
{
    State& s = *state_;
    switch (s.mode) {
    case State::Mode::Failed:
        return s.failure;
    case State::Mode::Deciding:
        // Fewer than two bytes are no gzip member: copied as they are.
        if (s.headSize > 0 && !s.write(s.head, s.headSize))
            return s.failure;
        return UnpackResult::Done;
    case State::Mode::Inflating: {
        // What inflate still holds may end the member.
        std::size_t consumed = 0;
        if (!s.inflateSome(nullptr, 0, consumed))
            return s.failure;
        return s.mode == State::Mode::BetweenMembers ? UnpackResult::Done : UnpackResult::CorruptInput;
    }
    case State::Mode::Copying:
    case State::Mode::BetweenMembers: // at most one byte after the last member
    case State::Mode::Ignoring:
        return UnpackResult::Done;
    }
    return UnpackResult::CorruptInput;
}

UnpackResult gunzipInto(std::wstring_view gzipPath, std::FILE* plain)
{
    OpenFile gzip(platform::openFile(gzipPath, "rb"));
    if (!gzip)
        return UnpackResult::UnreadableInput;
    GunzipStream stream(plain);
    std::vector<unsigned char> input(digestBlockSize);
    while (stream.needsMore()) {
        const std::size_t got = std::fread(input.data(), 1, input.size(), gzip.get());
        if (std::ferror(gzip.get()))
            return UnpackResult::UnreadableInput;
        if (got == 0)
            break;
        stream.feed(input.data(), got);
    }
    return stream.finish();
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
