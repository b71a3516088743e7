#pragma once
// A gzip body unpacked piece by piece, in the order its bytes come, into an
// open file: the same result as gunzipInto (digests.h) over the whole body
// at once, which is built on it. gzip members one after another; anything
// after the last member that is no gzip member ignored; a body without a
// gzip header copied unchanged. One object per body, used by one thread at
// a time.

#include "platform/writeback_pacer.h"
#include "transfer/digests.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

namespace orvendal {

class GunzipStream {
public:
    // Writes into `plain`, which it does not close, moving what it wrote to
    // the disk at `pace`. More than `maxPlainBytes` unpacked bytes make the
    // body corrupt (negative: no limit).
    explicit GunzipStream(std::FILE* plain, std::int64_t maxPlainBytes = -1,
                          platform::WritebackPacer::Pace pace = platform::WritebackPacer::Pace::Start);
    // Hands what it unpacks to `sink` instead, in order (a reader that only
    // looks at the content, such as the publisher's check of a copy); a
    // false from the sink fails the body as a failed write does.
    using Sink = std::function<bool(const unsigned char* data, std::size_t size)>;
    explicit GunzipStream(Sink sink, std::int64_t maxPlainBytes = -1);
    ~GunzipStream();
    GunzipStream(const GunzipStream&) = delete;
    GunzipStream& operator=(const GunzipStream&) = delete;

    // The body's next `size` bytes. False once it has failed (corrupt, over
    // the limit, or a write failed with errno set); later calls do nothing.
    bool feed(const void* data, std::size_t size);
    // False once nothing more can change the result: it failed, or what
    // follows the last member is ignored.
    bool needsMore() const;
    // After the body's last byte: Done when the whole body was unpacked,
    // CorruptInput when it ends inside a member, or the earlier failure.
    UnpackResult finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvendal
