/*
 * Pins the three chunk formats: the binary index, the deflated chunk and the text list. Sound data
 * is encoded and read back, and damaged data must be refused. The index and chunk readers return a
 * result or a problem text, while the list reader keeps the good lines and collects problems for
 * the bad ones. The refusal tables search that text for a fragment, which shows which check fired.
 */
#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvendal::chunks {
namespace {

using namespace std::string_literals;

Digest digestOf(const std::string& text)
{
    return *sha256Of(text.data(), text.size());
}

// A sound index of three chunks: 20,000 + 16,385 + 7 bytes.
ChunkIndex threeChunks()
{
    ChunkIndex index;
    // An inner chunk under the minimum is refused, but the last may be shorter, like the 7 bytes
    // here. Two compressed sizes exceed the raw ones (16,400 for 16,385 and 9 for 7), which is
    // valid.
    index.chunks = {{digestOf("a"), 20000, 900}, {digestOf("b"), 16385, 16400}, {digestOf("c"), 7, 9}};
    index.fileSize = 20000 + 16385 + 7;
    return index;
}

// Overwrites four bytes in place, low byte first: 8192 becomes 00 20 00 00. The string must
// already hold at + 4 bytes, as operator[] does not grow it.
void putLittle32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The layout other tools write by hand: pinned byte for byte.
TEST(ChunkIndex, LayoutIsLittleEndianWithTheDocumentedHeader)
{
    ChunkIndex index;
    index.chunks = {{digestOf("x"), 5, 7}};
    index.fileSize = 5;
    const std::string bytes = encodeIndex(index);
    // The s suffix keeps the zero bytes, where a plain C string would end at the first one. After
    // the 8-byte magic come the chunk sizes 16,384, 65,536 and 262,144, the count at offset 20 and
    // the 64-bit file size at offset 24.
    const std::string header = "ORVCIDX1"s + "\x00\x40\x00\x00"s + "\x00\x00\x01\x00"s + "\x00\x00\x04\x00"s +
                               "\x01\x00\x00\x00"s + "\x05\x00\x00\x00\x00\x00\x00\x00"s;
    ASSERT_EQ(bytes.size(), indexHeaderSize + indexEntrySize);
    EXPECT_EQ(bytes.substr(0, indexHeaderSize), header);
    EXPECT_EQ(bytes.substr(32, 32), std::string(reinterpret_cast<const char*>(digestOf("x").data()), 32));
    EXPECT_EQ(bytes.substr(64), "\x05\x00\x00\x00\x07\x00\x00\x00"s);
}

TEST(ChunkIndex, SoundIndexesReadBackAsWritten)
{
    for (const ChunkIndex& index : {threeChunks(), ChunkIndex{}}) {
        ParsedIndex parsed = parseIndex(encodeIndex(index));
        ASSERT_TRUE(parsed.index) << parsed.problem;
        EXPECT_EQ(parsed.index->fileSize, index.fileSize);
        ASSERT_EQ(parsed.index->chunks.size(), index.chunks.size());
        for (std::size_t i = 0; i < index.chunks.size(); ++i) {
            EXPECT_EQ(parsed.index->chunks[i].digest, index.chunks[i].digest);
            EXPECT_EQ(parsed.index->chunks[i].size, index.chunks[i].size);
            EXPECT_EQ(parsed.index->chunks[i].compressedSize, index.chunks[i].compressedSize);
        }
    }
}

// Corrupt and truncated indexes, each made from the sound one by one change.
TEST(ChunkIndex, CorruptTruncatedAndOverCapIndexesAreRefused)
{
    const std::string sound = encodeIndex(threeChunks());
    // With a 32-byte header and 40-byte entries these are 32, 72 and 112, and the whole index is
    // 152 bytes. Adding 32 to an entry's offset reaches its size, adding 36 its compressed size.
    constexpr std::size_t first = indexHeaderSize;              // entry 0
    constexpr std::size_t second = first + indexEntrySize;      // entry 1
    constexpr std::size_t last = second + indexEntrySize;       // entry 2
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem; // a part of the reason given
    };
    auto changed = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = sound;
        putLittle32(bytes, at, value);
        return bytes;
    };
    // Some rows also fix the order of the checks. A count over the cap comes with bytes for just
    // three entries, yet the reason must be the cap, not truncation; the oversized block of zeros
    // must be refused for its length, not its magic. Setting the high word at 28 makes the file
    // size 2^32 + 36,392, which a sum compared in 32 bits would let through.
    const Case cases[] = {
        {"empty", "", "truncated"},
        {"header cut", sound.substr(0, 31), "truncated"},
        {"entry cut", sound.substr(0, sound.size() - 1), "truncated"},
        {"last entry missing", sound.substr(0, last), "truncated"},
        {"a byte after the entries", sound + "x", "trailing bytes"},
        {"wrong magic", "ORVCIDX2" + sound.substr(8), "wrong magic"},
        {"other minimum", changed(8, 8192), "other chunk sizes"},
        {"other normal size", changed(12, 32768), "other chunk sizes"},
        {"other maximum", changed(16, 1u << 20), "other chunk sizes"},
        {"count over the cap", changed(20, maxIndexChunks + 1), "over the cap"},
        {"count beyond the bytes", changed(20, 4), "truncated"},
        {"count short of the bytes", changed(20, 2), "trailing bytes"},
        {"empty chunk", changed(last + 32, 0), "outside 1 to"},
        {"chunk over the maximum", changed(first + 32, maxChunkSize + 1), "outside"},
        {"inner chunk under the minimum", changed(second + 32, minChunkSize - 1), "outside"},
        {"compressed size zero", changed(first + 36, 0), "compressed size 0"},
        {"compressed size over the cap", changed(second + 36, maxCompressedChunkSize + 1), "compressed size"},
        {"file size not the sum", changed(24, 36391), "add up to 36392"},
        {"file size high word", changed(28, 1), "add up to"},
        {"over the byte cap", std::string(maxIndexBytes + 1, '\0'), "over the cap"},
    };
    for (const Case& c : cases) {
        ParsedIndex parsed = parseIndex(c.bytes);
        EXPECT_FALSE(parsed.index) << c.name;
        EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << c.name << ": " << parsed.problem;
    }
}

// A linear congruential generator with a fixed seed, so the bytes are the same on each run. The
// top byte is taken because the low bits of such a generator repeat after short periods, which
// deflate could exploit.
std::string incompressible(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

ChunkEntry entryFor(const std::string& data, const std::string& stored)
{
    return {digestOf(data), static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(stored.size())};
}

// The data may be at most maxChunkSize bytes: deflateChunk gives no result beyond that, and the
// dereference needs one.
std::string deflated(const std::string& data, int level = 6)
{
    return *deflateChunk({reinterpret_cast<const unsigned char*>(data.data()), data.size()}, level);
}

TEST(StoredChunk, DeflatedChunksOpenToTheirBytes)
{
    // One byte, the largest chunk of equal bytes, and the largest chunk of noise. The last one
    // tests the compressed cap, since deflate adds its own framing to data it cannot shrink.
    for (const std::string& data : {"x"s, std::string(maxChunkSize, 'a'), incompressible(maxChunkSize)}) {
        for (int level : {1, 9}) {
            const std::string stored = deflated(data, level);
            EXPECT_LE(stored.size(), maxCompressedChunkSize);
            OpenedChunk opened = openChunk(stored, entryFor(data, stored));
            ASSERT_TRUE(opened.data) << opened.problem;
            EXPECT_EQ(*opened.data, data);
        }
    }
    EXPECT_FALSE(deflateChunk({reinterpret_cast<const unsigned char*>(incompressible(maxChunkSize + 1).data()),
                               maxChunkSize + 1},
                              6));
}

// What a hostile or broken server may send for a chunk: each is refused, and
// a stream that unpacks to more never produces more than one byte over.
TEST(StoredChunk, WrongCorruptCutAndEndlessChunksAreRefused)
{
    const std::string data = incompressible(40000) + std::string(30000, 'z');
    const std::string stored = deflated(data);
    const ChunkEntry entry = entryFor(data, stored);
    const std::string bomb = deflated(std::string(maxChunkSize, '\0'));

    std::string flipped = stored;
    flipped[stored.size() / 2] = static_cast<char>(flipped[stored.size() / 2] ^ 0x55);
    ChunkEntry shorter = entry;
    shorter.size = 1000;
    ChunkEntry longer = entry;
    longer.size += 1;
    ChunkEntry otherName = entry;
    otherName.digest = digestOf("another chunk");
    // The digest is that of 1,000 zeros, exactly what the first 1,000 unpacked bytes are. An
    // opener that stopped there would find the digest right, so it must notice that the stream
    // goes on.
    ChunkEntry bombEntry{digestOf(std::string(1000, '\0')), 1000, static_cast<std::uint32_t>(bomb.size())};
    // Used twice: with the unchanged bytes the stored size disagrees with the index; with one byte
    // added the sizes agree, so the refusal has to come from the end of the stream.
    ChunkEntry withTrailing = entry;
    withTrailing.compressedSize += 1;
    // Lowered along with the bytes, so the size check passes and the unpacking itself has to find
    // the missing end.
    ChunkEntry cut = entry;
    cut.compressedSize -= 10;

    struct Case {
        const char* name;
        std::string stored;
        ChunkEntry entry;
        const char* problem;
    };
    const Case cases[] = {
        {"content not matching its name", stored, otherName, "differs from its name"},
        {"other size than the index says", stored, withTrailing, "the index says"},
        {"bytes after the stream", stored + "x", withTrailing, "bytes after"},
        {"stream cut short", stored.substr(0, stored.size() - 10), cut, "cut short"},
        {"unpacks to less", stored, longer, "unpacks to 70000 bytes"},
        {"unpacks to more", stored, shorter, "more than the 1000 bytes"},
        {"endless chunk", bomb, bombEntry, "more than the 1000 bytes"},
        {"not deflate", std::string(stored.size(), '\xFF'), entry, "not a deflate stream"},
    };
    for (const Case& c : cases) {
        OpenedChunk opened = openChunk(c.stored, c.entry);
        EXPECT_FALSE(opened.data) << c.name;
        EXPECT_NE(opened.problem.find(c.problem), std::string::npos) << c.name << ": " << opened.problem;
    }
    // A flipped byte is caught one way or another, never accepted.
    EXPECT_FALSE(openChunk(flipped, entry).data);
}

TEST(ChunkList, StorePathsAndListTextAreTheDocumentedOnes)
{
    const Digest digest = digestOf("abc");
    // The well-known SHA-256 of "abc", in lower case. Chunks are spread over folders named by the
    // first two digits, here ba, while indexes share one folder.
    const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(indexStorePath(digest), "chunks/index/" + hex + ".index");
    EXPECT_EQ(chunkStorePath(digest), "chunks/ba/" + hex + ".chunk");

    // The second path has a byte that is not valid UTF-8 on its own and must pass unchanged. Its
    // size is above 2^32: cut to 32 bits, 5,000,000,000 would come back as 705,032,704.
    std::vector<ChunkListEntry> entries{{"big/a.pak", 1048576, digest, digestOf("i"), 72},
                                        {"m\xE9nu.dat", 5000000000, digestOf("f"), digest, 112}};
    const std::string text = formatChunkList(entries);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "big/a.pak\t1048576\t" + hex + "\t" + digestHex(digestOf("i")) + "\t72\n");
    ParsedChunkList parsed = parseChunkList(text);
    EXPECT_TRUE(parsed.problems.empty());
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[1].path, "m\xE9nu.dat");
    EXPECT_EQ(parsed.entries[1].size, 5000000000u);
    EXPECT_EQ(parsed.entries[1].sha256, digestOf("f"));
    EXPECT_EQ(parsed.entries[1].index, digest);
    EXPECT_EQ(parsed.entries[1].indexSize, 112u);
}

TEST(ChunkList, MalformedLinesAreNamedAndLeftOut)
{
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    auto line = [&](std::string path, std::string size, std::string sha, std::string index, std::string indexSize) {
        return path + "\t" + size + "\t" + sha + "\t" + index + "\t" + indexSize;
    };
    struct Case {
        const char* name;
        std::string line;
        const char* problem;
    };
    // A size is plain digits, without sign or leading zero, and below 2^63. An index size cannot
    // be under 32, the length of the header. A carriage return stays in the last field, so Windows
    // line ends are refused.
    const Case cases[] = {
        {"four fields", "p\t1\t" + a + "\t" + b, "not five"},
        {"six fields", line("p", "1", a, b, "72") + "\tx", "not five"},
        {"empty field", line("p", "", a, b, "72"), "not five"},
        {"control character in the path", line("p\x01q", "1", a, b, "72"), "control"},
        {"signed size", line("p", "+1", a, b, "72"), "size is not"},
        {"leading zero", line("p", "01", a, b, "72"), "size is not"},
        {"size over 2^63", line("p", "9223372036854775808", a, b, "72"), "size is not"},
        {"upper-case digest", line("p", "1", std::string(64, 'A'), b, "72"), "SHA-256 is not"},
        {"short index digest", line("p", "1", a, b.substr(1), "72"), "index digest"},
        {"index shorter than its header", line("p", "1", a, b, "31"), "index size"},
        {"index over the cap", line("p", "1", a, b, std::to_string(maxIndexBytes + 1)), "index size"},
        {"carriage return", line("p", "1", a, b, "72\r"), "index size"},
    };
    for (const Case& c : cases) {
        // The bad line sits between two sound ones: the reported number must be 2, and the third
        // line must still be read.
        ParsedChunkList parsed =
            parseChunkList(line("first", "1", a, b, "72") + "\n" + c.line + "\n" + line("third", "1", a, b, "72") + "\n");
        ASSERT_EQ(parsed.problems.size(), 1u) << c.name;
        EXPECT_EQ(parsed.entries.size(), 2u) << c.name;
        EXPECT_NE(parsed.problems[0].find("line 2: "), std::string::npos) << c.name;
        EXPECT_NE(parsed.problems[0].find(c.problem), std::string::npos) << c.name << ": " << parsed.problems[0];
    }
    ParsedChunkList twice = parseChunkList(line("p", "1", a, b, "72") + "\n" + line("p", "2", a, b, "72") + "\n");
    EXPECT_EQ(twice.entries.size(), 1u);
    EXPECT_EQ(twice.problems, std::vector<std::string>{"line 2: the path is listed twice"});
    // A list cut in the middle of its last line: 72 has become 7, which is below the 32-byte
    // header, so the shortened line does not pass as an entry.
    ParsedChunkList cut = parseChunkList(line("p", "1", a, b, "72") + "\n" + line("q", "1", a, b, "7"));
    EXPECT_EQ(cut.entries.size(), 1u);
    EXPECT_EQ(cut.problems.size(), 1u);
}

} // namespace
} // namespace orvendal::chunks
