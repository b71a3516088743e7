// Unpacking a gzip body in pieces as it arrives: the same result as unpacking
// the whole copy, whatever the pieces; and the unpacking beside a download,
// which counts only for a body it saw whole and in order.

#include "transfer/gunzip_stream.h"
#include "transfer/unpack_on_arrival.h"

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "transfer/digest_cases.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace orvendal {
namespace {

using test::gzipCase;
using test::gzippedByTool;
using test::TempDir;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// `content` as one gzip member, packed by zlib at `level`.
std::string gzipped(const std::string& content, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

struct Unpacked {
    UnpackResult result;
    std::string plain;
};

// What a file written by `write` holds afterwards.
template <typename Write>
Unpacked unpackInto(TempDir& dir, Write write)
{
    OpenFile plain(platform::openFile(dir.wide() + L"/plain", "w+b"));
    EXPECT_TRUE(plain);
    const UnpackResult result = write(plain.get());
    EXPECT_EQ(std::fflush(plain.get()), 0);
    plain.reset();
    return {result, dir.read("plain")};
}

// Every kind of body the whole-copy unpacking knows: gzip members (one, two,
// empty), bodies that are no gzip at all, bytes after the last member, and
// members cut short or damaged.
std::vector<std::pair<std::string, std::string>> bodies()
{
    const std::string member = gzippedByTool("two-blocks-mixed");
    std::string damaged = gzippedByTool("to-corrupt");
    damaged[damaged.size() / 2] ^= 0x55;
    return {
        {"empty body", ""},
        {"one byte, no gzip", "\x1f"},
        {"no gzip header", "\x8b\x1f plain text"},
        {"empty member", gzippedByTool("empty")},
        {"one member", member},
        {"large member", gzippedByTool("large-mixed")},
        {"two members", gzippedByTool("first-member") + gzippedByTool("second-member")},
        {"one byte after the member", member + "\x1f"},
        {"bytes after the member", member + "trailing bytes"},
        {"magic only", member.substr(0, 2)},
        {"member cut at half", member.substr(0, member.size() / 2)},
        {"trailer cut", member.substr(0, member.size() - 1)},
        {"second member cut", member + member.substr(0, 20)},
        {"damaged member", damaged},
    };
}

TEST(GunzipStream, AnySplitOfTheBodyUnpacksAsTheWholeCopyDoes)
{
    TempDir dir;
    for (const auto& [what, body] : bodies()) {
        dir.write("body.gz", body);
        const Unpacked whole =
            unpackInto(dir, [&](std::FILE* plain) { return gunzipInto(dir.wide() + L"/body.gz", plain); });
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                        std::size_t{4096}, std::size_t{65537}}) {
            const Unpacked split = unpackInto(dir, [&](std::FILE* plain) {
                GunzipStream stream(plain);
                for (std::size_t at = 0; at < body.size(); at += piece)
                    stream.feed(body.data() + at, std::min(piece, body.size() - at));
                return stream.finish();
            });
            EXPECT_EQ(split.result, whole.result) << what << ", pieces of " << piece;
            EXPECT_TRUE(split.plain == whole.plain) << what << ", pieces of " << piece;
        }
    }
    // The whole copy's own results, so that the comparison above means something.
    const std::string member = gzippedByTool("two-blocks-mixed");
    dir.write("body.gz", member + "trailing bytes");
    EXPECT_EQ(unpackInto(dir, [&](std::FILE* plain) { return gunzipInto(dir.wide() + L"/body.gz", plain); }).plain,
              gzipCase("two-blocks-mixed"));
    dir.write("body.gz", member.substr(0, member.size() - 1));
    EXPECT_EQ(unpackInto(dir, [&](std::FILE* plain) { return gunzipInto(dir.wide() + L"/body.gz", plain); }).result,
              UnpackResult::CorruptInput);
}

TEST(GunzipStream, MoreThanTheLimitIsACorruptBody)
{
    TempDir dir;
    const std::string content = gzipCase("two-blocks-mixed");
    const std::string body = gzippedByTool("two-blocks-mixed");
    const std::string raw = "no gzip at all";
    struct Case {
        const char* what;
        const std::string& body;
        std::int64_t limit;
        UnpackResult expected;
    };
    const Case cases[] = {
        {"exactly the limit", body, static_cast<std::int64_t>(content.size()), UnpackResult::Done},
        {"one byte over", body, static_cast<std::int64_t>(content.size()) - 1, UnpackResult::CorruptInput},
        {"no limit", body, -1, UnpackResult::Done},
        {"a plain body over it", raw, static_cast<std::int64_t>(raw.size()) - 1, UnpackResult::CorruptInput},
    };
    for (const Case& c : cases) {
        const Unpacked unpacked = unpackInto(dir, [&](std::FILE* plain) {
            GunzipStream stream(plain, c.limit);
            stream.feed(c.body.data(), c.body.size());
            return stream.finish();
        });
        EXPECT_EQ(unpacked.result, c.expected) << c.what;
        if (c.limit >= 0) {
            EXPECT_LE(static_cast<std::int64_t>(unpacked.plain.size()), c.limit) << c.what;
        }
    }
}

// The order in which a transfer may hand a body over, and whether the file
// unpacked beside it may stand for the body afterwards. A body that starts
// again is unpacked again from its start, over whatever came before.
TEST(UnpackOnArrival, CountsOnlyABodySeenWholeAndInOrder)
{
    TempDir dir;
    // More than the unpacking holds in memory at once, so that the download
    // waits for it on the way; incompressible, so that the copy is as large.
    const std::string content = test::randomBytes(40u << 20, 11);
    const std::string body = gzipped(content, 1);
    const std::string half = body.substr(0, body.size() / 2);
    const std::string other = gzipped(test::randomBytes(1000, 12));
    const auto total = static_cast<std::int64_t>(body.size());
    const auto size = static_cast<std::int64_t>(content.size());

    struct Piece {
        std::int64_t offset;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::int64_t bodyBytes; // as the transfer reports it
        std::int64_t limit;
        bool counts;
        std::string unpacked = {}; // when it counts; empty: `content`
    };
    const std::string otherContent = test::randomBytes(1000, 12);
    const std::string corruptStart = body.substr(0, 10) + std::string(5000, 'x');
    const std::vector<Case> cases = {
        {"whole, in order", {{0, half}, {static_cast<std::int64_t>(half.size()), body.substr(half.size())}}, total,
         size, true},
        {"continues a copy kept from earlier", {{static_cast<std::int64_t>(half.size()), body.substr(half.size())}},
         total, size, false},
        {"starts again after a part", {{0, half}, {0, body}}, total, size, true},
        {"starts again as a shorter body", {{0, half}, {0, other}}, static_cast<std::int64_t>(other.size()), size, true,
         otherContent},
        {"starts again after bytes that do not unpack", {{0, corruptStart}, {0, body}}, total, size, true},
        {"a gap", {{0, half}, {static_cast<std::int64_t>(half.size()) + 1, body.substr(half.size() + 1)}}, total,
         size, false},
        {"the transfer took more than was seen", {{0, half}}, total, size, false},
        {"unpacks to more than listed", {{0, body}}, total, size - 1, false},
        {"ends inside its member", {{0, half}}, static_cast<std::int64_t>(half.size()), size, false},
        {"another body, whole", {{0, other}}, static_cast<std::int64_t>(other.size()), size, true, otherContent},
    };
    for (const Case& c : cases) {
        OpenFile plain(platform::openFile(dir.wide() + L"/plain", "w+b"));
        ASSERT_TRUE(plain);
        bool counts = false;
        {
            UnpackOnArrival unpack(plain.get(), c.limit);
            // Handed over in the pieces a transfer writes.
            for (const Piece& piece : c.pieces)
                for (std::size_t at = 0; at < piece.bytes.size(); at += 16384)
                    unpack.bodyBytes(piece.offset + static_cast<std::int64_t>(at), piece.bytes.data() + at,
                                     std::min<std::size_t>(16384, piece.bytes.size() - at));
            counts = unpack.finished(c.bodyBytes);
        }
        EXPECT_EQ(counts, c.counts) << c.what;
        ASSERT_EQ(std::fflush(plain.get()), 0);
        plain.reset();
        if (c.counts) {
            EXPECT_TRUE(dir.read("plain") == (c.unpacked.empty() ? content : c.unpacked)) << c.what;
        }
    }
}

// A download that ends badly (refused, stopped, cut) never asks for the
// result: the unpacking stops with the object, however far behind it is.
TEST(UnpackOnArrival, EndsWithoutBeingAskedForItsResult)
{
    TempDir dir;
    const std::string content = test::randomBytes(40u << 20, 13);
    const std::string body = gzipped(content, 1);
    OpenFile plain(platform::openFile(dir.wide() + L"/plain", "w+b"));
    ASSERT_TRUE(plain);
    {
        UnpackOnArrival unpack(plain.get(), -1);
        for (std::size_t at = 0; at < body.size(); at += 16384)
            unpack.bodyBytes(static_cast<std::int64_t>(at), body.data() + at,
                             std::min<std::size_t>(16384, body.size() - at));
    }
    // Whatever it got to is the start of the file, nothing else.
    ASSERT_EQ(std::fflush(plain.get()), 0);
    plain.reset();
    const std::string unpacked = dir.read("plain");
    EXPECT_TRUE(content.compare(0, unpacked.size(), unpacked) == 0) << unpacked.size();
}

} // namespace
} // namespace orvendal
