#pragma once
// SHA-256 of data fed in pieces, on the system's own cryptography (OpenSSL
// on Linux, BCrypt on Windows). One object per digest; any thread.

#include <cstddef>
#include <memory>
#include <string>

namespace orvendal {

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // False when the system could not hash; the digest is then unusable.
    bool update(const void* data, std::size_t size);
    // 64 lower-case hex digits of everything fed; empty after any failure.
    // Once only.
    std::string finishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// SHA-256 of bytes held in memory as 64 lower-case hex digits; empty when the
// system could not hash.
inline std::string sha256Hex(const void* data, std::size_t size)
{
    Sha256Stream stream;
    stream.update(data, size);
    return stream.finishHex();
}

} // namespace orvendal
