#pragma once
// Incremental SHA-256 over bytes held in memory (OpenSSL EVP). One object
// per thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace orvendal::publish {

class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    // The digest of everything fed so far as 64 lower-case hex digits; empty
    // text if OpenSSL failed at any point. Call once.
    std::string finishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
    bool ok_;
};

// The digest of `bytes` as 64 lower-case hex digits; empty text if OpenSSL
// failed.
std::string sha256Hex(std::string_view bytes);

} // namespace orvendal::publish
