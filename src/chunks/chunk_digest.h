#pragma once
// SHA-256 digests as the chunk format names things by them: 32 raw bytes in
// an index, 64 lower-case hex digits in file names and the signed list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal::chunks {

using Digest = std::array<std::uint8_t, 32>;

// 64 lower-case hex digits.
std::string digestHex(const Digest& digest);

// The digest written as exactly 64 lower-case hex digits; nullopt otherwise.
std::optional<Digest> parseDigestHex(std::string_view text);

// SHA-256 of `data`; nullopt when the system could not hash. Any thread.
std::optional<Digest> sha256Of(const void* data, std::size_t size);

} // namespace orvendal::chunks
