/*
 * Splits a byte stream into content-defined chunks. findCut scans one stretch of memory and
 * returns the length of its first chunk; it keeps no state. Chunker gathers the fed pieces in
 * buffer_ and lets cutWhile call findCut repeatedly, moving start_ past each chunk emitted. feed
 * holds back a tail whose cut could still change with more input, so a stream is complete only
 * after finish has released it.
 */
#include "chunks/chunker.h"

#include <algorithm>

namespace orvendal::chunks {

// Indexed directly by byte value, so both the order and the count of 256 matter. Changing one
// entry moves cut points, and chunks cut from an installed file would then no longer match the
// digests in indexes already published.
const std::array<std::uint64_t, 256> gear{
    0x64010392c4db6363, 0xcf5fef05888f5a86, 0xab246ae3fe05d418, 0xb2e649597620cb90,
    0xd6e10501733f6ac3, 0x64967fe986a0eff0, 0x577775844d5c4941, 0x660d35b3c6389f60,
    0xe8451872004937f2, 0x43b581cee3f32fbe, 0x6f126777a95f4af5, 0x8bd6ce87e696bbb8,
    0x217cdb9e399ba7bc, 0x631782524ff58d0b, 0x84033b400042e1bd, 0x86909b32ee4f8891,
    0xc22ba0e2ed7af255, 0x232e7927c42da6d0, 0x03327bc5a187c016, 0x6541c567aa1d110f,
    0x3181bb4f083d536b, 0x0b1de738b632b73c, 0x96ca7f2606ed5b2e, 0xf0293e2167b37f3c,
    0x03c2f20582b510f7, 0x974d05738f1f7e0d, 0xb5dfa60cd1936bf8, 0x142012aa050c1bd5,
    0x2c5d9950c60c0258, 0xc33184162ccf28a1, 0x1b279ba8f0df6db9, 0xaff4c97fc4c95f2d,
    0xab18c5f5bb26d4c6, 0x3189715aae465c46, 0x74815e1f784f9705, 0x7942fee9ed670511,
    0x1c995de181c81a19, 0xa91bad086c7d5546, 0x1cdf838b76a80e13, 0x38309a7c0938629e,
    0xabeed882b43d6226, 0x67de5aca37d7e06a, 0x3aa9b4f3d95fff27, 0x229e3d166584b80e,
    0xdefd5dc095ab3bb5, 0xe33b459ae565d22a, 0xdeb61281f1187334, 0xf713dda752d824f3,
    0x0b844c5d5db5df33, 0x7598b74b03270951, 0xc53d19305fb4f203, 0xdb678808613f1bae,
    0x9fd803be6155d8f2, 0xb492b5a1e151df6b, 0x95087fa178f789a0, 0x7c0f770f2f016748,
    0x8ebd1c705e84e1de, 0xdeca0f11626b695d, 0x724202b6fb25a713, 0xc8b641b72392507d,
    0x446c32f51f060001, 0x3037cb52315e654c, 0x29c54fbf51d59abe, 0x5aa0edcc7256f9dc,
    0xc4a7c7571ac6218c, 0xe2a2093623a73555, 0xf7c49a7581af0aa5, 0xac8a6c9a2ca2a94d,
    0xa73f94e728f4b99d, 0x1df4bbe922f37e79, 0x8ae38147ed8a6390, 0xdcfa69f2c4f07230,
    0x87c9b10570ce22f2, 0xfc8885d77bea5d46, 0x0ecce83943af5fee, 0x3466460d9b208e00,
    0x41a155b86fac09bf, 0x41938842b97f5da2, 0xa2c5193bbc4b58c6, 0x22d5d8198432eb78,
    0x195caaf4ec15f22d, 0xb76fe43038c1250d, 0x90de01a564c3c44e, 0xc2baceeb8e0f63ba,
    0x7eac331cf05e35eb, 0xe598d5db6cba852b, 0x326a7debc13110d1, 0x4ce7ea42e230bf51,
    0xe77f710004acafa0, 0xdce1d07e50a96ea8, 0x04209e96fdcdecd3, 0xc379b6f3ae422143,
    0x5919cc05a2ec00ed, 0x82024c525b9cb0c1, 0x2bb82073638c118e, 0x3cdfc5e7bf9f9af5,
    0xc72d2c5c8864f591, 0xe06983fce5e22d35, 0x8713a3e1e7655022, 0x4692cbd83035b83c,
    0x2b702d1590e26aff, 0x156d75929af72712, 0x43c0af8ab7164d6a, 0xdc6c6c1788552897,
    0xddd10234d9b5c3a9, 0x6c8b102e64352730, 0xd4f4ec37daf1353f, 0x57f8f27471003182,
    0x8b15241dff88cc77, 0x02f04226104ddfab, 0x72c76313c253874f, 0x322cd04a0cba7c49,
    0xdc57b395bb19182f, 0x757c4093063c5f00, 0x146223ff7568cf3c, 0x5b1889fdb6e93954,
    0x7f9a6ebb8f2eddd9, 0x913ccedf54154651, 0x239db9600da4c297, 0xc8629303c615f24d,
    0x4e4086aae1c6accd, 0x2ee949b8cf1b757d, 0x49bc59938b076d06, 0x416528727804871e,
    0x588a35e734a680d2, 0x10ac8f0bc4af4e51, 0x02076fc09579ecc2, 0xfbcb685081772612,
    0x88badc5197b4e75d, 0x6fc72c9d0daff44d, 0x66976c0c9fe2b062, 0x9e0078cf288c485f,
    0x8777c86ae7021d1f, 0xda2d8eec0051e181, 0x5e43cc44326ad510, 0x2c7eabc9099142dd,
    0xfb6ba1b407d54ab5, 0xd2927b469a0114ab, 0x267ff714b4873ad0, 0x4016325a337a8efe,
    0x48afebe5a9a43160, 0x6ca221fbfcd41210, 0x6edfd337f12747da, 0xc1ef866187488a60,
    0x5f6fbe544b2a6572, 0x0d62b6ef7def4b9b, 0x9bc4918002e6e40e, 0x74bce26daeecc329,
    0x881df6741c532128, 0x783ddd13e1f74a02, 0xd19b618a82d0fd8d, 0x4e004ea2f3f7a777,
    0x8e31fa18bd8bfdec, 0x7e0610d67fd0fddd, 0x3c54cb9a06624a23, 0x24f2eb773642de14,
    0xdedd1cd8819ee862, 0x3aeb94c29f7bc25b, 0xb6beee3004fcc81f, 0x6542dd23255bf0c9,
    0x15f80a90921d4c52, 0x274f6948a388824f, 0xe2827bc599e1e980, 0xc002dcf5e1e48559,
    0xc2b019d94607b4f2, 0x98fb4b1ca93e4127, 0xd06dea8a0ed12e2f, 0xe5910cab72c672b2,
    0xb9b04e8e615035b0, 0xe40fd72d52c3a9be, 0x77f46ac823a5886a, 0x5793cadf9f6f15db,
    0xfa45e6187507f3e0, 0x002208c011d8b507, 0xdc634ad992079981, 0x8d655f2b0f78587c,
    0x01f5bf4910413548, 0x8d12f7278e381837, 0x2dc9dd84f1d01ba8, 0x7d4a259a18672e69,
    0x66492c27dde1bd32, 0xa3ba63d03b74aa97, 0x565141b5f449fc7b, 0x2e13d0213a7bb052,
    0x5c1aad32cc39c857, 0x76ab0eedef151790, 0x32023006d5aad593, 0x8fa55bc474977d7b,
    0x4894e7864305ac3d, 0x6f7f5dec1ea71126, 0x76f7513c3f6bef7d, 0x575b020f376412ab,
    0xf549e3b3b02773ef, 0x6bccf5953c36d5b1, 0x5d1c580166a4fa7e, 0x3f8169ef16c1bf0d,
    0xfd7f80637ff0020e, 0x8f6d1cf4db475459, 0x9e1d9300262c7857, 0x8c1b10388185cf95,
    0x944a8d0d63b2cc77, 0x3b93a64f0c6de3b0, 0xdd2572591b3adca2, 0x4d810c985db54469,
    0xb361cbcbf073a116, 0x61d4968a9ef42718, 0x2c801ad822b582f2, 0x84d116c6aef31f80,
    0x7689d01f6caa6da6, 0xd697077f0853e3f0, 0xdd14b60db39175b2, 0x14e0b459ba2cebf3,
    0x6060128b3453a38c, 0xa01b9efc4ab95e6e, 0x2194682f80db5893, 0xda13be1765b4cb26,
    0x36edec60f3d4282e, 0x9537dde755a8f896, 0xdb2b5dcda4f9b6a3, 0xa275398f85fb544a,
    0xd34ff3601ebfa98e, 0x6fd3dc1b1cca717a, 0xd42af3d506c120cd, 0x6f3e8645ac61d80a,
    0x4225cb7aada5c2e5, 0x5cb6682041cb5890, 0x58c2f320938e6853, 0x021122c1aa0a5441,
    0xc2367e96ec5b7cf2, 0x58d97e664cbb2fd7, 0x83dc8934fe7b91c7, 0xe113dc06803a5036,
    0x45b668645451cdab, 0x785e58bf08aa760e, 0x832c8cc935c59a5e, 0x4459e1ab75b22c59,
    0xea353175054b3d9c, 0x8a5ab040214b1899, 0x28a027102af55f84, 0xef5ba24b82a69c4d,
    0xba64fedca4289041, 0x6fb4740392e771d1, 0xf4856e0dd9d74cd5, 0xbd5e52c899a3587e,
    0xb1c0b6a8a3169590, 0xd9a3abf9c5da0a3d, 0x23f46bb6ab99818e, 0x92c01992dabbb828,
    0xf785c852c1af9ebf, 0x730aa8e20dfb016a, 0xae20519811afab50, 0x40af1050e0943c46,
    0x2531360dfcaae4a4, 0x09725ec863942f48, 0x1678f5149b9309a6, 0xb4ec567dcd76ac62,
};

std::size_t findCut(const unsigned char* data, std::size_t size)
{
    // Bytes beyond the cap have no influence, so a caller may pass its whole buffer and still get
    // the same cut.
    size = std::min<std::size_t>(size, maxChunkSize);
    // A short tail is one chunk, and size 0 gives 0. Callers that loop on the result must
    // therefore stop at an empty buffer.
    if (size <= minChunkSize)
        return size;
    // For a tail below 64 KiB this equals size, which keeps the first loop inside the data and
    // leaves the second nothing to do.
    const std::size_t normal = std::min<std::size_t>(size, normalChunkSize);
    // Hashing starts at offset 16384 with a fresh value. The bytes before it are never read, so
    // changing them without changing their number leaves this chunk's length as it was.
    std::uint64_t hash = 0;
    std::size_t i = minChunkSize;
    for (; i < normal; ++i) {
        // Each shift pushes older bytes upwards, and after 64 more steps a byte has left the
        // 64-bit value. The hash thus depends on the last 64 bytes at most, which lets cuts fall
        // into step again after an edit. Unsigned wrap-around is part of the computation.
        hash = (hash << 1) + gear[data[i]];
        // The byte tested belongs to the chunk, hence i + 1: a hit on the first byte tested, i =
        // 16384, gives a length of 16385.
        if ((hash & smallMask) == 0)
            return i + 1;
    }
    // Both i and hash carry over; resetting either would move the cuts. Over random bytes a
    // position now passes once in 8192 instead of once in 131072.
    for (; i < size; ++i) {
        hash = (hash << 1) + gear[data[i]];
        if ((hash & largeMask) == 0)
            return i + 1;
    }
    // No position matched, so the chunk ends at the cap of 262144 bytes or at the end of the data.
    return size;
}

// Emits chunks while more than `keep` bytes are buffered: with keep =
// maxChunkSize - 1 every cut is final, because findCut sees all it may use.
void Chunker::cutWhile(std::size_t keep, const Emit& emit)
{
    // The subtraction cannot wrap, because findCut never returns more than it was given. Example
    // with keep = 262143 and 600000 buffered bytes without a match: two chunks of 262144 go out
    // and 75712 bytes stay.
    while (buffer_.size() - start_ > keep) {
        std::size_t length = findCut(buffer_.data() + start_, buffer_.size() - start_);
        // The span points into buffer_, so emit must not call feed or finish on this object.
        // start_ moves only afterwards: if emit throws, the chunk is still buffered.
        emit(std::span<const unsigned char>(buffer_.data() + start_, length));
        start_ += length;
    }
}

void Chunker::feed(const void* data, std::size_t size, const Emit& emit)
{
    // Drop what was emitted before growing, so the buffer stays near one
    // chunk plus the piece fed.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    // The erase moved the unemitted bytes to the front; an old offset would skip some of them.
    start_ = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The bytes are copied, so the caller may reuse its block as soon as feed returns.
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    cutWhile(maxChunkSize - 1, emit);
}

void Chunker::finish(const Emit& emit)
{
    // With nothing more to come, the end of the buffer is a valid end of chunk. The tail of up to
    // 262143 bytes may still hold several cuts.
    cutWhile(0, emit);
    // Leaves the object ready for another stream.
    buffer_.clear();
    start_ = 0;
}

} // namespace orvendal::chunks
